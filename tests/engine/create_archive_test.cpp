// A new archive made from any folder tree: every regular file at any depth, in the order
// Windows lists the tree, in the layout of the archive's games or of one named; what an edit
// would refuse ends it before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "disk_helpers.h"
#include "quarnel/operations.h"
#include "recording_log.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveDifferences;
using testing::ArchiveShape;
using testing::BuildArchive;
using testing::Member;
using testing::NamesIn;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

// In the order a pack lists them: folder by folder, a folder by its own name.
const std::vector<Member> kTree = {{".hidden\\h.txt", "h"},
                                   {"data\\ini\\object\\LuaScriptRunner.ini", "lua"},
                                   {"data\\ini\\objectcreationlist.ini", "ocl"},
                                   {"readme.txt", "top"}};

class CreateArchiveTest : public ::testing::Test {
 protected:
  CreateArchiveTest() {
    for (const Member& m : kTree) {
      std::string path = m.name;
      std::replace(path.begin(), path.end(), '\\', '/');
      fs::create_directories(fs::path(dir / ("tree/" + path)).parent_path());
      WriteWholeFile(dir / ("tree/" + path), m.data);
    }
  }
  Outcome Create(const std::string& name, const CreateOptions& options = {}) {
    return CreateArchive(dir / name, dir / "tree", options, log, files);
  }
  testing::TempDir dir;
  testing::RecordingLog log;
  LoggedFiles files;
};

TEST_F(CreateArchiveTest, EachKindGetsItsGamesLayoutOrTheOneNamed) {
  const ArchiveShape strategy{"BIGF", true, "", std::string()};
  const ArchiveShape marked{"BIG4", true, std::string("L225\0\0\0", 7), std::string(1, '\0')};
  WriteWholeFile(dir / "like.big", BuildArchive({{"x", "1"}, {"y", "2"}}, PackKind::Other, marked));
  CreateOptions tagged;
  tagged.tag = kBig4Tag;
  CreateOptions like;
  like.like = dir / "like.big";
  struct Case {
    const char* what;
    const char* name;
    CreateOptions options;
    std::string expected;
  };
  const Case cases[] = {
      {"a .big: the strategy games' layout", "mod.big", CreateOptions(),
       BuildArchive(kTree, PackKind::Other, strategy)},
      {"a .viv: the racing games'", "car.viv", CreateOptions(), BuildArchive(kTree)},
      {"a tag asked for", "four.big", tagged,
       BuildArchive(kTree, PackKind::Other, {"BIG4", true, "", std::string()})},
      {"the layout of an archive named, its mark and gap", "like2.big", like,
       BuildArchive(kTree, PackKind::Other, marked)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Create(c.name, c.options), Outcome::Completed) << log.Texts().back();
    EXPECT_EQ(ArchiveDifferences(ReadWholeFile(dir / c.name), c.expected), "");
  }
  // No index is written, and a regular file at the name is kept under its backup name.
  WriteWholeFile(dir / "mod.big", "the user's");
  ASSERT_EQ(Create("mod.big"), Outcome::Completed);
  EXPECT_EQ(ReadWholeFile(dir / "mod_0001.big"), "the user's");
  EXPECT_EQ(NamesIn(dir.Path()),
            (std::vector<std::string>{"car.viv", "four.big", "like.big", "like2.big", "mod.big",
                                      "mod_0001.big", "tree"}));
}

// A link is never followed, and each one left out is named.
TEST_F(CreateArchiveTest, LinksAreLeftOutAndNamed) {
  QUARNEL_NEEDS_LINKS();
  WriteWholeFile(dir / "secret.txt", "not the tree's");
  fs::create_symlink(dir / "secret.txt", dir / "tree/data/link.txt");
  ASSERT_EQ(Create("mod.big"), Outcome::Completed);
  EXPECT_EQ(ArchiveDifferences(ReadWholeFile(dir / "mod.big"),
                               BuildArchive(kTree, PackKind::Other, {"BIGF", true, "", ""})),
            "");
  ASSERT_EQ(log.remarks.size(), 1u);
  EXPECT_NE(log.remarks[0].find("link.txt"), std::string::npos) << log.remarks[0];
}

#ifndef _WIN32
// Names Windows would not write, or two alike but for case: the run ends naming them, and
// nothing is left behind.
TEST_F(CreateArchiveTest, ANameAnEditWouldRefuseEndsItBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> files;
    const char* named;
  };
  const Case cases[] = {
      {{"data/CON.ini"}, "CON.ini"},       {{"data/a:b.ini"}, "a:b.ini"},
      {{"data/trailing. "}, "trailing. "}, {{"Readme.TXT"}, "Readme.TXT"},  // beside readme.txt
      {{"DATA/other.ini"}, "DATA"},                                         // a folder beside data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    for (const std::string& file : c.files) {
      fs::create_directories(fs::path(dir / ("tree/" + file)).parent_path());
      WriteWholeFile(dir / ("tree/" + file), "x");
    }
    log = {};
    EXPECT_EQ(Create("mod.big"), Outcome::Failed);
    const std::vector<std::string> texts = log.Texts();
    std::string said;
    for (const std::string& line : texts) said += line + "\n";
    for (const std::string& reason : log.reasons) said += reason + "\n";
    EXPECT_NE(said.find(c.named), std::string::npos) << said;
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"tree"});
    for (const std::string& file : c.files)
      fs::remove_all(dir / ("tree/" + file.substr(0, file.find('/'))));
    fs::create_directories(dir / "tree/data/ini/object");
    WriteWholeFile(dir / "tree/data/ini/object/LuaScriptRunner.ini", "lua");
    WriteWholeFile(dir / "tree/data/ini/objectcreationlist.ini", "ocl");
  }
}
#endif

}  // namespace
}  // namespace quarnel
