// The driver's looks across archives: diff, grep and overlay, their lines and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "cli_runner.h"
#include "refpack.h"

namespace quarnel {
namespace {

using testing::BuildArchive;
using testing::Cli;
using testing::CliRun;
using testing::Member;
using testing::WriteWholeFile;

// Runs diff, grep and overlay on small archives and compares their output and exit status. The
// tests start from this one set of members, three plain and one compressed, and set variants of it
// against the base. The statuses follow the custom of diff and grep: 0 for the same or found, 1
// for different or not found, 2 for trouble.
const std::vector<Member> kBase = {{"data\\a.ini", "A=1"},
                                   {"data\\b.ini", "B=2"},
                                   {"art\\c.tga", "tga bytes"},
                                   {"maps\\m.map", EncodeRefPack("CkMp map one")}};

TEST(CompareCommands, DiffTellsWhatChangedInTheOrderOfB) {
  testing::TempDir dir;
  WriteWholeFile(dir / "a.big", BuildArchive(kBase));
  // out is the whole of standard output, so an extra line fails the case. Additions come first, in
  // the order of b, then what is left over from a. A member that is compressed differently still
  // counts as changed, and equal bytes under a new name give one moved line.
  struct Case {
    const char* what;
    std::vector<Member> b;
    int status;
    std::string out;
  } cases[] = {
      {"the same, one name in other case and with /",
       {{"DATA/A.INI", "A=1"}, kBase[1], kBase[2], kBase[3]},
       0,
       ""},
      {"one added, one removed",
       {kBase[0], kBase[2], kBase[3], {"data\\new.ini", "N=1"}},
       1,
       "only in B: data\\new.ini\nonly in A: data\\b.ini\n"},
      {"one changed, a compressed one decoded the same and another not",
       {{"data\\a.ini", "A=9"},
        kBase[1],
        kBase[2],
        {"maps\\m.map", EncodeRefPack("CkMp map one", {0x90, false})}},
       1,
       "changed: data\\a.ini\nchanged: maps\\m.map  (RefPack; the decoded bytes are the same)\n"},
      {"one moved",
       {kBase[0], kBase[1], {"art\\new\\c.tga", "tga bytes"}, kBase[3]},
       1,
       "moved: art\\c.tga -> art\\new\\c.tga\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites b.big, and the JSON and names-only runs after the loop read what the
    // last one left. The moved case must therefore stay last.
    WriteWholeFile(dir / "b.big", BuildArchive(c.b));
    const CliRun run = Cli({"diff", dir / "a.big", dir / "b.big"});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
  const CliRun json = Cli({"diff", "--json", dir / "a.big", dir / "b.big"});
  EXPECT_EQ(
      json.out,
      "{\"changes\": [\n  {\"change\": \"moved\", \"name\": \"art\\\\new\\\\c.tga\", \"from\": "
      "\"art\\\\c.tga\"}\n]}\n");
  EXPECT_EQ(Cli({"diff", "--names-only", dir / "a.big", dir / "b.big"}).out, "art\\new\\c.tga\n");

  // A folder is read as create packs it; trouble is never "different".
  ASSERT_EQ(Cli({"extract", dir / "a.big", "-C", dir / "tree"}).status, 0);
  // The extracted tree has its own separators and listing order, yet it must compare equal to the
  // archive it came from.
  EXPECT_EQ(Cli({"diff", dir / "tree", dir / "a.big"}).status, 0);
  WriteWholeFile(dir / "bad.big", "BIGF");
  const CliRun bad = Cli({"diff", dir / "a.big", dir / "bad.big"});
  // The archive ends right after its tag and cannot be read; status 1 would pass that off as a
  // mere difference.
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find(dir / "bad.big"), std::string::npos) << bad.err;
  EXPECT_EQ(Cli({"diff", dir / "a.big"}).status, 2);
}

TEST(CompareCommands, GrepFindsTheTextInMembersDecodedAndOverlayTellsWhichCopyIsRead) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "game");
  WriteWholeFile(dir / "game/base.big", BuildArchive(kBase));
  // "!" sorts before "b", so this archive comes ahead of base.big, both in the lines of grep and
  // as the copy that overlay says is read.
  WriteWholeFile(dir / "game/!!!_mod.big",
                 BuildArchive({{"data/b.ini", "B=3\r\nName=Tank\r\n"},
                               {"bin\\x.dat", std::string("\0\0Tank", 6)}}));
  WriteWholeFile(dir / "game/notes.txt", "Tank, not an archive");
  // Files found by searching a folder are joined to it with the system's own separator, while a
  // path given on the command line is printed as given.
  const std::string base = (dir / "game") + std::string(1, kNativeRules.separator) + "base.big";
  const std::string mod = (dir / "game") + std::string(1, kNativeRules.separator) + "!!!_mod.big";

  CliRun run = Cli({"grep", "map one", dir / "game/base.big"});  // inside a compressed member
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, dir / "game/base.big" + ": maps\\m.map: CkMp map one\n");
  run = Cli({"grep", "-i", "TANK", dir / "game"});
  EXPECT_EQ(run.status, 0);
  // A text member shows the matching line without its line end; x.dat, with its zero bytes, shows
  // where the match begins, after two of them. notes.txt also holds the word but is no archive, so
  // it is passed over.
  EXPECT_EQ(run.out, mod + ": data/b.ini: Name=Tank\n" + mod + ": bin\\x.dat: offset 2\n");
  run = Cli({"grep", "-E", "^[AB]=[0-9]$", dir / "game"});
  // The anchors work line by line, and $ matches before a CR LF too. The base copy of b.ini is
  // searched although the mod overrides it.
  EXPECT_EQ(run.out, mod + ": data/b.ini: B=3\n" + base + ": data\\a.ini: A=1\n" + base +
                         ": data\\b.ini: B=2\n");
  EXPECT_EQ(Cli({"grep", "nowhere", dir / "game"}).status, 1);
  run = Cli({"grep", "-E", "([", dir / "game"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("is no expression"), std::string::npos) << run.err;

  run = Cli({"overlay", dir / "game"});
  EXPECT_EQ(run.status, 0) << run.err;
  // data/b.ini and data\b.ini are one name here, spelled as in the copy that is read. Names held
  // by a single archive are not listed.
  EXPECT_EQ(run.out, "data/b.ini: read from !!!_mod.big; also in base.big\n");
}

}  // namespace
}  // namespace quarnel
