// The folders the robustness tests start from, and what may be left of them after any
// failure or crash.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "disk_helpers.h"
#include "archive_builder.h"
#include "log_texts.h"
#include "quarnel/archive_file.h"
#include "quarnel/paths.h"

namespace quarnel::testing {

namespace fs = std::filesystem;

inline const std::vector<Member> kArchiveMembers = {{"car.fce", std::string(3000, 'c')},
                                                    {"user.txt", "from the archive"},
                                                    {"sub/part.bin", "in a subfolder"},
                                                    {"empty", ""},
                                                    {"dash.tga", std::string(70000, 'd')}};

struct UnpackScene {
  TempDir dir;
  std::string archive = dir / "car.viv";
  UnpackScene() {
    WriteWholeFile(archive, BuildArchive(kArchiveMembers));
    fs::create_directories(dir / "car/sub");
    WriteWholeFile(dir / "car/user.txt", "edited by the user");
    WriteWholeFile(dir / "sentinel", "sentinel");
  }
  void CheckAftermath() const {
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"car", "car.viv", "sentinel"}));
    EXPECT_EQ(ReadWholeFile(dir / "sentinel"), "sentinel");
    EXPECT_EQ(ReadWholeFile(archive), BuildArchive(kArchiveMembers));
    EXPECT_EQ(ReadWholeFile(dir / "car/user.txt"), "edited by the user");
    // Whatever member file is there is whole.
    for (const Member& m : kArchiveMembers) {
      const std::string path = dir / ("car/" + m.name);
      if (m.name != "user.txt" && fs::exists(path)) {
        EXPECT_EQ(ReadWholeFile(path), m.data) << m.name;
      }
    }
  }
};

inline const std::vector<Member> kFolderMembers = {
    {"a.fce", std::string(5000, 'a')}, {"b.tga", std::string(1, 'b')}, {"c", ""}};

struct PackScene {
  TempDir dir;
  std::string index = dir / "CAR/CAR.idx";
  std::string expected;  // the new archive, its members in the order of their names
  PackScene() {
    fs::create_directory(dir / "CAR");
    for (const Member& m : kFolderMembers) WriteWholeFile(dir / ("CAR/" + m.name), m.data);
    WriteWholeFile(index, "index");
    WriteWholeFile(dir / "CAR.viv", "the earlier archive");
    WriteWholeFile(dir / "CAR_0001.viv", "an earlier backup");
    std::vector<Member> listed;
    for (const ListedEntry& e : Listing(dir / "CAR/")) {
      if (e.name != "CAR.idx") listed.push_back({e.name, ReadWholeFile(dir / ("CAR/" + e.name))});
    }
    SortAsPacked(listed);
    expected = BuildArchive(listed, PackKind::Car);
  }
  // What may stand beside the folder after any failure or crash: the temporary archive only
  // where the log says the new archive was left there, a hidden staging file only where a kill
  // or a failed removal left it.
  void CheckAftermath(bool tempAllowed, bool hiddenAllowed) const {
    const std::set<std::string> allowed = {"CAR", "CAR.viv", "CAR_0001.viv", "CAR_0002.viv"};
    bool earlierSeen = false;
    for (const std::string& name : NamesIn(dir.Path())) {
      if (name == "_TEMPVIV.$$$") {
        EXPECT_TRUE(tempAllowed);
        continue;
      }
      if (IsStagingName(name)) {
        EXPECT_TRUE(hiddenAllowed) << name;
        continue;
      }
      EXPECT_EQ(allowed.count(name), 1u) << name;
    }
    EXPECT_EQ(ReadWholeFile(dir / "CAR_0001.viv"), "an earlier backup");
    for (const char* name : {"CAR.viv", "CAR_0002.viv"}) {
      if (!fs::exists(dir / name)) continue;
      const std::string bytes = ReadWholeFile(dir / name);
      earlierSeen |= bytes == "the earlier archive";
      // The archive's name never holds a partial archive.
      if (bytes != "the earlier archive") {
        EXPECT_EQ(bytes, expected) << name;
      }
    }
    EXPECT_TRUE(earlierSeen);
    for (const Member& m : kFolderMembers)
      EXPECT_EQ(ReadWholeFile(dir / ("CAR/" + m.name)), m.data);
  }
};

// An archive edited where it stands: a member replaced, one added, one deleted and one renamed,
// beside a backup of its name that is the user's own.
struct EditScene {
  TempDir dir;
  std::string archive = dir / "car.viv";
  std::string before = BuildArchive(kArchiveMembers);
  std::string expected = BuildArchive({kArchiveMembers[0],
                                       {"user.txt", "the new text"},
                                       {"sub/renamed.bin", kArchiveMembers[2].data},
                                       kArchiveMembers[3],
                                       {"data/added.ini", "the new text"}});
  EditScene() {
    WriteWholeFile(archive, before);
    WriteWholeFile(dir / "car_0001.viv", "an earlier backup");
    WriteWholeFile(dir / "new.txt", "the new text");
  }
  // The four edits and their save, as an operation: a failure to open or edit ends in the
  // save's own fatal line.
  static Outcome Edit(const std::string& path, OperationLog& log, LoggedFiles&, FileSystem& fs) {
    try {
      ArchiveFile opened(path, fs);
      const std::string file = FolderOf(path) + "new.txt";
      opened.Replace("user.txt", file);
      opened.Add("data/added.ini", file);
      opened.Delete("dash.tga");
      opened.Rename("sub/part.bin", "sub/renamed.bin");
      return opened.Save(log);
    } catch (const std::exception& error) {
      log.AppendLine(kSaveFatal);
      log.ExplainLastLine(error.what());
      return Outcome::Failed;
    }
  }
  // The earlier archive is at its name or at its backup's; its name holds it or the edited
  // one, never a part of either; the temporary archive stays only where the log says so.
  void CheckAftermath(bool tempAllowed, bool hiddenAllowed) const {
    const std::set<std::string> allowed = {"car.viv", "car_0001.viv", "car_0002.viv", "new.txt"};
    for (const std::string& name : NamesIn(dir.Path())) {
      if (name == "_TEMPVIV.$$$") {
        EXPECT_TRUE(tempAllowed);
        EXPECT_EQ(ReadWholeFile(dir / name), expected);
      } else if (IsStagingName(name)) {
        EXPECT_TRUE(hiddenAllowed) << name;
      } else {
        EXPECT_EQ(allowed.count(name), 1u) << name;
      }
    }
    EXPECT_EQ(ReadWholeFile(dir / "car_0001.viv"), "an earlier backup");
    EXPECT_EQ(ReadWholeFile(dir / "new.txt"), "the new text");
    // The archive's name never stands empty, with links or without.
    ASSERT_TRUE(fs::exists(archive));
    const std::string now = ReadWholeFile(archive);
    EXPECT_TRUE(now == before || now == expected);
    if (now == expected) {
      EXPECT_EQ(ReadWholeFile(dir / "car_0002.viv"), before);
    } else if (fs::exists(dir / "car_0002.viv")) {
      EXPECT_EQ(ReadWholeFile(dir / "car_0002.viv"), before);  // a second link to it
    }
  }
};

}  // namespace quarnel::testing
