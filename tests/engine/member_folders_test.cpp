// Archives whose member names hold folders: unpacked into those folders, packed back with the
// same names and bytes, and what a pack leaves out or misses said beside the log.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

#include "archive_builder.h"
#include "quarnel/operations.h"
#include "quarnel/operations.h"
#include "recording_log.h"
#include "log_texts.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::BuildArchive;
using testing::Member;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

class MemberFoldersTest : public ::testing::Test {
 protected:
  Outcome Unpack(const std::vector<Member>& members) {
    WriteWholeFile(dir / "car.viv", BuildArchive(members));
    return ExtractVIV(dir / "car.viv", log, files, NativeFileSystem());
  }
  Outcome Pack() { return PackVIV(dir / "car/car.idx", log, files, NativeFileSystem()); }
  // The archive's members by name.
  static std::map<std::string, std::string> MembersOf(const std::string& archive) {
    const std::string bytes = ReadWholeFile(archive);
    std::map<std::string, std::string> members;
    for (const VivEntry& e : testing::DirectoryOf(archive)) {
      members[e.Name] =
          bytes.substr(static_cast<std::size_t>(e.Offset), static_cast<std::size_t>(e.Size));
    }
    return members;
  }
  static std::map<std::string, std::string> MapOf(const std::vector<Member>& members) {
    std::map<std::string, std::string> map;
    for (const Member& m : members) map[m.name] = m.data;
    return map;
  }

  testing::TempDir dir;
  testing::RecordingLog log;
  LoggedFiles files;
};

TEST_F(MemberFoldersTest, UnpackMakesTheFoldersAndPackGivesBackTheSameNamesAndBytes) {
  struct Case {
    const char* what;
    std::vector<Member> members;
  };
  const Case cases[] = {
      {"backslashes, three levels",
       {{"data\\ini\\object\\hero.ini", "hero"},
        {"data\\ini\\b.ini", "b"},
        {"data\\art\\c.tga", std::string(70000, 'c')},
        {"top.txt", "top"}}},
      {"slashes, two levels", {{"a/b/d.bin", "d"}, {"a/x.bin", ""}, {"y", "y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "car");
    fs::remove(dir / "car_0001.viv");
    ASSERT_EQ(Unpack(c.members), Outcome::Completed);
    for (const Member& m : c.members) {
      std::string path = m.name;
      std::replace(path.begin(), path.end(), '\\', '/');
      EXPECT_EQ(ReadWholeFile(dir / ("car/" + path)), m.data) << m.name;
    }
    ASSERT_EQ(Pack(), Outcome::Completed);
    EXPECT_EQ(MembersOf(dir / "car.viv"), MapOf(c.members));
    EXPECT_TRUE(log.remarks.empty()) << log.remarks[0];
  }
}

// Whatever bytes a name holds (ASCII, an old 8-bit code page, UTF-8), unpacking then packing
// writes the same bytes back, though Windows shows the 8-bit one in UTF-8.
TEST_F(MemberFoldersTest, ANamesBytesSurviveUnpackThenPack) {
  const std::vector<Member> members = {{"\xe9t\xe9.dat", "8-bit"},
                                       {"caf\xc3\xa9.tga", "utf-8"},
                                       {"plain.bin", "ascii"},
                                       {"sub\\\xe9.ini", "deep"}};
  ASSERT_EQ(Unpack(members), Outcome::Completed);
  ASSERT_EQ(Pack(), Outcome::Completed);
  EXPECT_EQ(MembersOf(dir / "car.viv"), MapOf(members));
}

// A name that is a file for one member and a folder for another fails at the later one, with
// a reason; a ".." part is refused before anything is written for it.
TEST_F(MemberFoldersTest, NamesThatCannotAllStandEndTheRunWithAReason) {
  struct Case {
    const char* what;
    std::vector<Member> members;
    const char* reason;
    const char* written;
  };
  const Case cases[] = {
      {"a file, then a folder of its name", {{"a", "1"}, {"a\\b", "2"}}, "needs the folder", "a"},
      {"a folder, then a file of its name",
       {{"a\\b", "1"}, {"a", "2"}},
       "names a folder that earlier members",
       "a/b"},
      {"a parent part", {{"x\\..\\..\\y", "1"}}, "is not a plain file name", nullptr},
  };
  WriteWholeFile(dir / "y", "sentinel");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "car");
    log = {};
    EXPECT_EQ(Unpack(c.members), Outcome::Failed);
    EXPECT_EQ(log.lines.back().text, testing::kUnpackFatal);
    ASSERT_EQ(log.reasons.size(), 1u);
    EXPECT_NE(log.reasons[0].find(c.reason), std::string::npos) << log.reasons[0];
    // The earlier member stays, whole; nothing else is there.
    if (c.written != nullptr) {
      EXPECT_EQ(ReadWholeFile(dir / (std::string("car/") + c.written)), "1");
    }
    EXPECT_EQ(testing::NamesIn(dir / "car"), c.written ? (std::vector<std::string>{"a", "car.idx"})
                                                       : (std::vector<std::string>{"car.idx"}));
  }
  EXPECT_EQ(ReadWholeFile(dir / "y"), "sentinel");
}

// What the user changed in the folder: a file added in a member folder goes in, a subfolder
// the index names nothing in stays out, a member gone is named; none of it changes the log.
TEST_F(MemberFoldersTest, APackSaysWhatItLeftOutAndWhatIsMissing) {
  const std::vector<Member> members = {{"data\\a.ini", "a"}, {"data\\b.ini", "b"}, {"top", "t"}};
  ASSERT_EQ(Unpack(members), Outcome::Completed);
  WriteWholeFile(dir / "car/data/new.ini", "added");
  fs::create_directories(dir / "car/extra");
  WriteWholeFile(dir / "car/extra/x", "x");
  fs::remove(dir / "car/data/b.ini");
  log = {};
  ASSERT_EQ(Pack(), Outcome::Completed);
  EXPECT_EQ(MembersOf(dir / "car.viv"),
            (std::map<std::string, std::string>{
                {"data\\a.ini", "a"}, {"data\\new.ini", "added"}, {"top", "t"}}));
  ASSERT_EQ(log.remarks.size(), 1u);
  EXPECT_NE(log.remarks[0].find("left out 1 subfolder"), std::string::npos) << log.remarks[0];
  EXPECT_NE(log.remarks[0].find("the index lists 1 member the folder no longer holds: data\\b.ini"),
            std::string::npos)
      << log.remarks[0];
  EXPECT_EQ(log.lines[log.lines.size() - 3].text, testing::kPackDone);
}

// A folder that lost every member its index lists would be packed into an empty archive in
// place of the user's: the run fails and the earlier archive stays.
TEST_F(MemberFoldersTest, AFolderWithNoneOfItsMembersDoesNotReplaceTheArchive) {
  ASSERT_EQ(Unpack({{"data\\a.ini", "a"}, {"b", "b"}}), Outcome::Completed);
  const std::string earlier = ReadWholeFile(dir / "car.viv");
  fs::remove_all(dir / "car/data");
  fs::remove(dir / "car/b");
  log = {};
  EXPECT_EQ(Pack(), Outcome::Failed);
  EXPECT_EQ(log.lines.back().text, testing::kPackFatal);
  ASSERT_EQ(log.reasons.size(), 1u);
  EXPECT_NE(log.reasons[0].find("none of the 2 members"), std::string::npos) << log.reasons[0];
  EXPECT_EQ(ReadWholeFile(dir / "car.viv"), earlier);
  EXPECT_EQ(testing::NamesIn(dir.Path()), (std::vector<std::string>{"car", "car.viv"}));
}

}  // namespace
}  // namespace quarnel
