// Verify: faults fail the run, remarks do not, and with an index every member is compared
// with its file; nothing is ever written.
#include "quarnel/operations.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "archive_builder.h"
#include "quarnel/operations.h"
#include "quarnel/paths.h"
#include "recording_log.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::BuildArchive;
using testing::Member;
using testing::WriteWholeFile;

// The lines that begin with `kind`, without it.
std::vector<std::string> Findings(const testing::RecordingLog& log, const std::string& kind) {
  // Matches keep the order of the log, and the tests compare whole vectors, so a finding that is
  // extra, absent or out of order fails them.
  std::vector<std::string> found;
  for (const auto& line : log.lines) {
    // With a start position of 0, rfind can match only at the beginning of the line, so a kind
    // quoted further in is passed over.
    if (line.text.rfind(kind, 0) == 0) found.push_back(line.text.substr(kind.size()));
  }
  return found;
}

// GoogleTest builds a fresh fixture for each test, so every test starts with its own empty folder
// and an empty log.
class VerifyTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::RecordingLog log;
  LoggedFiles files;
};

// The messages below rest on this layout: the directory takes 16 + 14 + 18 = 48 bytes, a.txt lies
// at 48, 11 bytes of fill bring b.bin to 64, and the file ends at 3064. Less the fill that is
// 3053. Changing a name or a size here moves all of these numbers.
const std::vector<Member> kSound = {{"a.txt", "alpha"}, {"sub\\b.bin", std::string(3000, 'b')}};

TEST_F(VerifyTest, FaultsFailTheRunAndRemarksDoNot) {
  std::string beyond = BuildArchive(kSound);
  // One patched field brings two faults, because the sizes now add up to 48 + 1048576 + 3000 =
  // 1051624 while the size field still says 3053.
  StoreField(beyond.data() + 16 + 4, 1 << 20);  // a.txt's size runs past the end
  // The entries of a and A take 10 bytes each, so the third entry starts at 16 + 2 * 10 = 36, with
  // its offset there and its size 4 bytes later.
  std::string repeated = BuildArchive({{"a", "1"}, {"A", "2"}, {"c\x1b", "3"}});
  StoreField(repeated.data() + 16 + 2 * 10, LoadField(repeated.data() + 16));  // c over a's bytes
  StoreField(repeated.data() + 16 + 2 * 10 + 4, 1);
  // Moving an offset leaves the sum of the sizes alone, so the size field still adds up and only
  // the position is at fault.
  std::string overDirectory = BuildArchive(kSound);
  StoreField(overDirectory.data() + 16, 4);  // a.txt's bytes at 4, inside the header
  std::string badSize = BuildArchive(kSound);
  StoreField(badSize.data() + 4, 7);
  // Faults and remarks are listed in the order they are logged, without their prefix. Only faults
  // decide the outcome: the repeated archive has four remarks and still completes.
  struct Case {
    const char* what;
    std::string bytes;
    Outcome outcome;
    std::vector<std::string> faults;
    std::vector<std::string> remarks;
  };
  // The cut case keeps 30 bytes of an archive whose directory claims 48, so the header alone ends
  // the run and no member is looked at.
  const Case cases[] = {
      {"a sound archive", BuildArchive(kSound, PackKind::Car), Outcome::Completed, {}, {}},
      {"a sound archive of the strategy games",
       BuildArchive(kSound, PackKind::Other, {"BIG4", true, "L253"}),
       Outcome::Completed,
       {},
       {}},
      {"a range outside the file",
       beyond,
       Outcome::Failed,
       {"member 1 (a.txt): its data, 1048576 bytes at 48, lies outside the archive of 3064 bytes",
        "the header's size field (3053 read big-endian) is neither the archive's length (3064) nor "
        "its "
        "length without fill (1051624), in either byte order"},
       {}},
      {"a name twice, shared bytes, a control character",
       repeated,
       Outcome::Completed,
       {},
       {"member 3 (c\\x1b): Windows refuses this name, so an unpack there does",
        "member 3 (c\\x1b): the name holds control characters",
        "member 2 (A) has the name of member 1; the games read the later one, an unpack writes the "
        "earlier",
        "member 3 (c\\x1b) shares bytes with member 1"}},
      {"a size field that adds up to nothing",
       badSize,
       Outcome::Failed,
       {"the header's size field (7 read big-endian) is neither the archive's length (3064) nor "
        "its length "
        "without fill (3053), in either byte order"},
       {}},
      {"a file and a folder of one name, a part too long, a separator of each kind",
       BuildArchive(
           {{"a", "1"}, {"A/b", "2"}, {std::string(256, 'n'), "3"}, {"d/x", "4"}, {"D\\X", "5"}}),
       Outcome::Failed,
       {"member 3 (" + std::string(256, 'n') + "): an unpack refuses this name",
        "member 2 (A/b) lies in a folder of the name of member 1 (a), a file: an unpack refuses "
        "it"},
       {"member 5 (D\\X) has the name of member 4; the games read the later one, an unpack "
        "writes the earlier"}},
      {"a member over the directory",
       overDirectory,
       Outcome::Failed,
       {"member 1 (a.txt): its data lies over the header or the directory"},
       {}},
      {"a file cut inside its directory",
       BuildArchive(kSound).substr(0, 30),
       Outcome::Failed,
       {"the header does not add up: the directory size does not fit the archive"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // On Windows a name with a control character is one an unpack refuses: a fault.
    if (kNativeRules.driveColon && c.bytes == repeated) continue;
    // The fixture lives through all cases, so without this the findings of earlier cases would be
    // counted again.
    log = {};
    WriteWholeFile(dir / "x.viv", c.bytes);
    EXPECT_EQ(VerifyVIV(dir / "x.viv", log, files), c.outcome);
    EXPECT_EQ(Findings(log, "*** FAULT: "), c.faults);
    EXPECT_EQ(Findings(log, "*** REMARK: "), c.remarks);
    // The archive must still be the folder's only entry, which shows that the run left no file
    // behind.
    EXPECT_EQ(testing::NamesIn(dir.Path()), std::vector<std::string>{"x.viv"});
  }
}

TEST_F(VerifyTest, WithAnIndexEveryMemberIsComparedWithItsFile) {
  WriteWholeFile(
      dir / "car.viv",
      BuildArchive({{"a", "alpha"}, {"b", "beta"}, {"c", "gamma"}, {"sub\\d", "delta"}}));
  // The unpack has to come first: it writes the folder car and the index car.idx that the
  // comparison starts from.
  ASSERT_EQ(ExtractVIV(dir / "car.viv", log, files), Outcome::Completed);
  // Drops the unpack's lines, so that the positions in the log used below count the verify run
  // alone.
  log = {};
  EXPECT_EQ(VerifyVIVAgainst(dir / "car.viv", dir / "car/car.idx", log, files), Outcome::Completed);
  EXPECT_EQ(log.lines[log.lines.size() - 3].text,
            "Verified 4 members: 0 faults, 0 remarks. The folder: 0 differ, 0 missing, 0 added.");

  // Same length as the archive's "alpha", so only a comparison of the bytes can tell the two
  // apart.
  WriteWholeFile(dir / "car/a", "ALPHA");
  // Here the lengths differ, 12 against 4, and the message gives both instead of speaking of other
  // bytes.
  WriteWholeFile(dir / "car/b", "beta, longer");
  fs::remove(dir / "car/sub/d");
  WriteWholeFile(dir / "car/new", "added");
  log = {};
  EXPECT_EQ(VerifyVIVAgainst(dir / "car.viv", dir / "car/car.idx", log, files), Outcome::Failed);
  EXPECT_EQ(Findings(log, "*** DIFFERS: "),
            (std::vector<std::string>{"a (other bytes in the folder)",
                                      "b (12 bytes in the folder, 4 in the archive)"}));
  // A missing member is reported under its name in the archive, with the backslash, whatever
  // separator the disk uses.
  EXPECT_EQ(Findings(log, "*** MISSING: "),
            std::vector<std::string>{"sub\\d (no such file in the folder)"});
  EXPECT_EQ(Findings(log, "*** ADDED: "),
            std::vector<std::string>{(dir / "car/new") + " (a pack would add it)"});
  // The link stored with a line is resolved through the same LoggedFiles that was handed to the
  // run.
  EXPECT_EQ(files.At(log.lines[3].link), dir / "car/a");  // the line opens the file that differs
}

}  // namespace
}  // namespace quarnel
