// The driver's commands on one archive's members: what each prints and leaves on disk, and
// how it fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "cli_runner.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::BuildArchive;
using testing::Cli;
using testing::CliRun;
using testing::Member;
using testing::NamesIn;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

// The length of 5 is passed because a plain C string would end at the leading NUL. With a byte
// above 127, both line-ending bytes and 0x1a in it, the value comes back altered from any step
// that treats member data as text.
const std::string kBinary("\0\xff\n\r\x1a", 5);
// The last two names differ only in the case of their ASCII letters, so the fourth member repeats
// the name of the third. Their data differ in text and length (5 and 6 bytes), which lets a test
// tell which one it got.
const std::vector<Member> kMembers = {{"car.fce", "fce"},
                                      {"data\\bin.dat", kBinary},
                                      {"caf\xe9 \"q\".txt", "first"},
                                      {"CAF\xe9 \"q\".txt", "second"}};

// GoogleTest builds a new fixture for each test, so each starts from its own folder holding the
// four-member archive and one loose file.
class MemberCommandsTest : public ::testing::Test {
 protected:
  // The members below are initialised before this body runs, so both paths are ready to be written
  // to.
  MemberCommandsTest() {
    WriteWholeFile(archive, BuildArchive(kMembers, PackKind::Car));
    WriteWholeFile(file, "new bytes");
  }
  // Must stay declared before the two paths: members are initialised in declaration order, and
  // both are built from this folder.
  testing::TempDir dir;
  std::string archive = dir / "car.viv";
  std::string file = dir / "new.ini";
};

TEST_F(MemberCommandsTest, ListsShowTheLayoutAndNamesAsBytes) {
  const CliRun json = Cli({"list", "--json", archive});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"tag\": \"BIGF\", \"byteOrder\": \"big-endian\""), std::string::npos)
      << json.out;
  // 128 is the boundary the Car layout puts members on; the long listing below has to tell the
  // same number.
  EXPECT_NE(json.out.find("\"alignment\": 128"), std::string::npos);
  // Four backslashes in this literal are two in the output, which JSON reads as the single one
  // stored in the name.
  EXPECT_NE(json.out.find("{\"name\": \"data\\\\bin.dat\", \"offset\": "), std::string::npos);
  // The repeated name, its byte above 127 and its quotes escaped, and which one it repeats.
  EXPECT_NE(json.out.find("{\"name\": \"CAF\\u00e9 \\\"q\\\".txt\", \"offset\": "),
            std::string::npos);
  // Size 6 is the length of "second", and nameOf counts members from 1, so 3 is the entry at index
  // 2 of kMembers.
  EXPECT_NE(json.out.find(", \"size\": 6, \"nameOf\": 3}"), std::string::npos);

  const CliRun longer = Cli({"list", "--long", archive});
  ASSERT_EQ(longer.status, 0) << longer.err;
  EXPECT_NE(longer.out.find("Members aligned to 128 bytes"), std::string::npos) << longer.out;
  EXPECT_NE(longer.out.find("  (the name of 3 again)\n"), std::string::npos);
  // The two forms of listing exclude each other. Status 2 is the answer to a command line that is
  // wrong in itself, status 1 to a command that was understood and failed.
  EXPECT_EQ(Cli({"list", "--long", "--json", archive}).status, 2);
}

TEST_F(MemberCommandsTest, CatWritesOneMembersBytesAndExtractTheChosenOnes) {
  std::FILE* out = testing::CaughtIn(dir, "cat");
  // The member is stored as data\bin.dat, so this finds it only if the lookup ignores case and
  // takes a slash for a backslash.
  EXPECT_EQ(Cli({"cat", archive, "DATA/BIN.DAT"}, out).status, 0);
  EXPECT_EQ(testing::Drain(out), kBinary);
  // A name held twice gives the later member, the one the games read.
  EXPECT_EQ(Cli({"cat", archive, "caf\xe9 \"q\".txt"}).out, "second");
  const CliRun missing = Cli({"cat", archive, "nope"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("holds no member named \"nope\""), std::string::npos) << missing.err;

  // The star has to reach across the folder separator, since the pattern is matched against the
  // whole name data\bin.dat.
  const CliRun extract = Cli({"extract", archive, "*.dat", "-C", dir / "out"});
  ASSERT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(ReadWholeFile(dir / "out/data/bin.dat"), kBinary);
  EXPECT_EQ(NamesIn(dir / "out"), std::vector<std::string>{"data"});
  const CliRun none = Cli({"extract", archive, "*.dds"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no member of the archive matches \"*.dds\""), std::string::npos);
  // An extract that matches nothing must not leave an empty folder named after the archive.
  EXPECT_FALSE(fs::exists(dir / "car"));
}

TEST_F(MemberCommandsTest, EachEditSavesTheArchiveAndKeepsTheEarlierOne) {
  // One command line and the members the archive must hold afterwards, in order.
  struct Case {
    std::vector<std::string> args;
    std::vector<Member> after;
  };
  // An added member goes last, with slashes in its name turned to backslashes. A replaced one
  // keeps its place and its stored spelling, car.fce, though it was asked for as Car.FCE. The bare
  // "--" ends the options, so that -car.fce is taken as a name.
  const Case cases[] = {
      {{"add", archive, file},
       {kMembers[0], kMembers[1], kMembers[2], kMembers[3], {"new.ini", "new bytes"}}},
      {{"add", archive, file, "--as", "data/x.ini"},
       {kMembers[0], kMembers[1], kMembers[2], kMembers[3], {"data\\x.ini", "new bytes"}}},
      {{"replace", archive, "Car.FCE", file},
       {{"car.fce", "new bytes"}, kMembers[1], kMembers[2], kMembers[3]}},
      {{"delete", archive, "*.txt"}, {kMembers[0], kMembers[1]}},
      {{"rename", archive, "car.fce", "--", "-car.fce"},
       {{"-car.fce", "fce"}, kMembers[1], kMembers[2], kMembers[3]}},
  };
  const std::string before = BuildArchive(kMembers, PackKind::Car);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    // Each case starts from the same archive with the earlier backup gone; otherwise the edits
    // would pile up and the backup would not be found under number 0001.
    WriteWholeFile(archive, before);
    fs::remove(dir / "car_0001.viv");
    const CliRun run = Cli(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole file is compared with one built afresh, so offsets, sizes and fill must be right
    // as well as names and data.
    EXPECT_EQ(ReadWholeFile(archive), BuildArchive(c.after, PackKind::Car));
    EXPECT_EQ(ReadWholeFile(dir / "car_0001.viv"), before);
    EXPECT_NE(run.out.find("All changes written to disk."), std::string::npos) << run.out;
  }
  // The loop leaves the last edit's archive and backup behind; both are reset so that a backup
  // found below could come only from the next run.
  WriteWholeFile(archive, before);
  fs::remove(dir / "car_0001.viv");
  ASSERT_EQ(Cli({"delete", "--no-backup", archive, "car.fce"}).status, 0);
  EXPECT_FALSE(fs::exists(dir / "car_0001.viv"));
  EXPECT_EQ(ReadWholeFile(archive),
            BuildArchive({kMembers[1], kMembers[2], kMembers[3]}, PackKind::Car));
}

TEST_F(MemberCommandsTest, AnEditThatCannotBeMadeWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* said;
  };
  // Status 2 stands for words the command cannot take, 1 for an edit that was understood and could
  // not be made. The last case uses a plain text file as the archive.
  const Case cases[] = {
      {{"replace", archive, "car.fce"}, 2, "replace: not the words it takes"},
      {{"add", archive, file, file, "--as", "x"}, 2, "add: --as names one file, and 2 were given"},
      {{"delete", archive}, 2, "See \"quarnel-cli delete --help\"."},
      {{"rename", "--force", archive, "a", "b"}, 2, "rename: unknown option \"--force\""},
      {{"delete", archive, "nope.ini"}, 1, "holds no member named \"nope.ini\"; nothing was"},
      {{"replace", archive, "car.fce", dir / "gone"}, 1, "gone: no such file"},
      {{"add", archive, dir.Path()}, 1, ": is a folder"},
      {{"rename", archive, "car.fce", "../up.fce"}, 1, "no name an unpack"},
      {{"add", dir / "new.ini", file}, 1, "not a VIV file"},
  };
  const std::string before = ReadWholeFile(archive);
  // Comparing the folder's names as well as the archive's bytes catches a backup or half-written
  // file that a refused edit left behind.
  const std::vector<std::string> names = NamesIn(dir.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(archive), before);
    EXPECT_EQ(NamesIn(dir.Path()), names);
  }
}

// create makes an archive of a folder tree, says what it left out, and refuses what is not a
// folder to pack or an archive to take the layout of.
TEST_F(MemberCommandsTest, CreateMakesAnArchiveOfAFolderTree) {
  // Two levels of folders and a file at the top show that names are kept relative to the tree,
  // without the tree's own name.
  fs::create_directories(dir / "tree/data/ini");
  WriteWholeFile(dir / "tree/data/ini/x.ini", "x");
  WriteWholeFile(dir / "tree/top.txt", "t");
  const CliRun made = Cli({"create", "--tag", "BIG4", dir / "mod.big", dir / "tree"});
  ASSERT_EQ(made.status, 0) << made.err;
  // Nothing stood at mod.big before, so there was no file to set aside and no line may tell of
  // one.
  EXPECT_EQ(made.out.find("Renaming original file"), std::string::npos) << made.out;
  EXPECT_EQ(ReadWholeFile(dir / "mod.big"),
            BuildArchive({{"data\\ini\\x.ini", "x"}, {"top.txt", "t"}}, PackKind::Other,
                         {"BIG4", true, "", std::string()}));
  struct Refused {
    std::vector<std::string> args;
    int status;
    const char* reason;
  };
  // The first two cases are wrong command lines. The other three fail on what they find on disk,
  // and they aim at two.big because mod.big already exists from the run above.
  const Refused cases[] = {
      {{"create", dir / "mod.big"}, 2, "not the words it takes"},
      {{"create", "--tag", "BIGX", dir / "mod.big", dir / "tree"}, 2, "--tag takes BIGF or BIG4"},
      {{"create", dir / "two.big", dir / "gone"}, 1, "no such folder"},
      {{"create", dir / "two.big", dir / "tree/top.txt"}, 1, "is not a folder"},
      {{"create", "--like", dir / "tree/top.txt", dir / "two.big", dir / "tree"},
       1,
       "is no archive of the family"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.reason);
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "two.big"));
  }
}

}  // namespace
}  // namespace quarnel
