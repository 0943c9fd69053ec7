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

}  // namespace quarnel::testing
