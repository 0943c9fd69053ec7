#include "quarnel/operations.h"
#include "native_disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "allocation_meter.h"
#include "archive_builder.h"
#include "faulty_file_system.h"
#include "quarnel/paths.h"
#include "recording_log.h"
#include "log_texts.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::BuildArchive;
using testing::EntryBytes;
using testing::HeaderBytes;
using testing::Member;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

using testing::kFileSkipped;

class ExtractVivTest : public ::testing::Test {
 protected:
  Outcome Unpack(const std::string& archive, FileSystem& disk = NativeFileSystem()) {
    return ExtractVIV(archive, log, files, disk);
  }
  std::string Archive(const std::string& bytes, const std::string& name = "car.viv") {
    const std::string path = dir / name;
    WriteWholeFile(path, bytes);
    return path;
  }

  testing::TempDir dir;
  testing::RecordingLog log;
  LoggedFiles files;
};

const std::vector<Member> kMembers = {
    {"car.fce", std::string(1000, 'f') + "end"}, {"empty.bin", ""}, {"Dash.tga", "dash-bytes"}};

TEST_F(ExtractVivTest, WritesIndexAndMembersAndLogsEveryStep) {
  const std::string bytes = BuildArchive(kMembers, PackKind::Car);
  const std::string path = Archive(bytes);
  ASSERT_EQ(Unpack(path), Outcome::Completed);

  const std::string out = dir / "car/";
  const std::vector<testing::LoggedLine> expected = {
      {"File: (" + (dir / "") + ") car.viv", 0, true},
      {"Creating output directory: " + out, 0, true},
      {"Generating index file (car.idx) ...", 0, true},
      {"Generating files, extracting ...", 0, true},
      {" 1 Exporting car.fce               1003 bytes", 1, true},
      {" 2 Exporting empty.bin                0 bytes", 2, true},
      {" 3 Exporting Dash.tga                10 bytes", 3, true},
      {testing::kUnpackDone, 0, true},
      {"", 0, false},
      {"", 0, false},
  };
  EXPECT_EQ(log.Differences(expected), "");
  EXPECT_EQ(log.events, 3 + 1);  // where the run may stop: before each member, and at the end
  ASSERT_EQ(files.Count(), 4);
  EXPECT_EQ(files.At(3), out + "Dash.tga");

  const std::int32_t directorySize = LoadField(bytes.data() + 12);
  EXPECT_EQ(ReadWholeFile(out + "car.idx"), "INDX" + bytes.substr(4, directorySize - 4));
  for (const Member& m : kMembers) EXPECT_EQ(ReadWholeFile(out + m.name), m.data) << m.name;
  EXPECT_EQ(testing::NamesIn(out),
            (std::vector<std::string>{"Dash.tga", "car.fce", "car.idx", "empty.bin"}));
}

TEST_F(ExtractVivTest, SecondRunSkipsExistingMembersButRewritesTheIndex) {
  const std::string path = Archive(BuildArchive(kMembers));
  ASSERT_EQ(Unpack(path), Outcome::Completed);
  const std::string out = dir / "car/";
  WriteWholeFile(out + "car.fce", "edited by the user");
  WriteWholeFile(out + "car.idx", "stale");
  log.lines.clear();

  ASSERT_EQ(Unpack(path), Outcome::Completed);
  int skipped = 0;
  for (const auto& line : log.lines) skipped += line.text == kFileSkipped && line.selected;
  EXPECT_EQ(skipped, 3);
  EXPECT_EQ(ReadWholeFile(out + "car.fce"), "edited by the user");
  EXPECT_EQ(ReadWholeFile(out + "car.idx").substr(0, 4), "INDX");
  // Skipped members are still registered, so their lines open the existing files.
  EXPECT_EQ(files.Count(), 7);
  EXPECT_EQ(files.At(4), out + "car.fce");
}

// The rerun of an interrupted unpack into a folder of many names: the files it holds are known
// by name, and skipped with no lookup; past the names kept by name (70,000 listed first fill
// them), the names it holds are looked up, and the rest still go in batches with no lookup;
// past the names kept at all, every member is looked up. Each way comes to the same result.
TEST_F(ExtractVivTest, AFolderOfManyNamesKeepsTheBatchesForNamesItDoesNotHold) {
  std::vector<Member> members;
  for (int i = 0; i < 200; ++i) {
    std::string name = "m000.dat";
    name[1] = static_cast<char>('0' + i / 100);
    name[2] = static_cast<char>('0' + i / 10 % 10);
    name[3] = static_cast<char>('0' + i % 10);
    members.push_back({name, name});
  }
  const std::string path = Archive(BuildArchive(members));
  const std::string out = dir / "car/";
  const auto rerun = [&](std::size_t padding) {
    std::filesystem::remove_all(out);
    EXPECT_EQ(Unpack(path), Outcome::Completed);
    for (int i = 0; i < 200; i += 2) std::filesystem::remove(out + members[i].name);
    log.lines.clear();
    testing::FaultyFileSystem disk;
    disk.PadListings(padding);
    EXPECT_EQ(Unpack(path, disk), Outcome::Completed);
    std::vector<std::string> skipped;
    for (std::size_t i = 1; i < log.lines.size(); ++i) {
      if (log.lines[i].text == kFileSkipped) skipped.push_back(log.lines[i - 1].text.substr(0, 20));
    }
    EXPECT_EQ(skipped.size(), 100u);
    for (const Member& m : members) EXPECT_EQ(ReadWholeFile(out + m.name), m.data) << m.name;
    const std::vector<std::string>& calls = disk.CallNames();
    return std::count(calls.begin(), calls.end(), std::string("Probe"));
  };
  EXPECT_LT(rerun(0), 50);  // none for the hundred there
  const auto pastTheKeptNames = rerun(70000);
  EXPECT_GE(pastTheKeptNames, 100);
  EXPECT_LT(pastTheKeptNames, 150);  // the hundred there, and few besides
  EXPECT_GE(rerun(std::size_t{1} << 20), 200);
}

// A file there under the member's name in other letters shares its hash, and so is looked up:
// a disk that tells the two apart gets the member beside it, one that does not keeps the file.
TEST_F(ExtractVivTest, ANameThereOnlyInOtherLettersIsDecidedByTheDisk) {
  const std::string path = Archive(BuildArchive(kMembers));
  const std::string out = dir / "car/";
  fs::create_directories(out);
  WriteWholeFile(out + "CAR.FCE", "the user's");
  const bool ignoresCase = fs::exists(out + "car.fce");
  ASSERT_EQ(Unpack(path), Outcome::Completed);
  const auto skipped = std::count_if(log.lines.begin(), log.lines.end(),
                                     [](const auto& line) { return line.text == kFileSkipped; });
  EXPECT_EQ(skipped, ignoresCase ? 1 : 0);
  EXPECT_EQ(ReadWholeFile(out + "CAR.FCE"), "the user's");
  if (!ignoresCase) {
    EXPECT_EQ(ReadWholeFile(out + "car.fce"), kMembers[0].data);
  }
}

TEST_F(ExtractVivTest, EmptyAndNegativeCountsGiveNoMembers) {
  for (const std::int32_t count : {0, -1, INT32_MIN}) {
    log.lines.clear();
    const std::string path = Archive(HeaderBytes("BIGF", 16, count, 16), "e.viv");
    ASSERT_EQ(Unpack(path), Outcome::Completed) << count;
    const auto texts = log.Texts();
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[3], "Generating files, extracting ...");
    EXPECT_EQ(texts[4], testing::kUnpackDone);
    EXPECT_EQ(ReadWholeFile(dir / "e/e.idx"), HeaderBytes("INDX", 16, count, 16));
  }
}

TEST_F(ExtractVivTest, MemberNamedLikeTheIndexIsSkipped) {
  const std::string path = Archive(BuildArchive({{"car.idx", "member"}, {"sub", "x"}}));
  ASSERT_EQ(Unpack(path), Outcome::Completed);
  EXPECT_EQ(log.lines[5].text, kFileSkipped);
  EXPECT_EQ(ReadWholeFile(dir / "car/car.idx").substr(0, 4), "INDX");
  EXPECT_EQ(ReadWholeFile(dir / "car/sub"), "x");
}

// In a folder the run made itself, a name that comes twice is still written once and then
// skipped, even where the second entry's data lies outside the archive; the lines and the
// closing remark say so, where a file that was there before is only "already there", and
// counted.
TEST_F(ExtractVivTest, ANameThatComesTwiceIsSkippedTheSecondTimeAndSaidSo) {
  std::string bytes = BuildArchive({{"twice", "first"}, {"twice", "again"}, {"twice", "third"}});
  StoreField(bytes.data() + 16 + 2 * (8 + 6) + 4,
             0x7FFFFFF0);  // the third's size runs past the end
  const std::string path = Archive(bytes);
  ASSERT_EQ(Unpack(path), Outcome::Completed);
  const char* twice =
      "*** WARNING: Named twice in the archive, the file holds the earlier copy; file skipped!";
  EXPECT_EQ(log.lines[6].text, twice);
  EXPECT_EQ(log.lines[8].text, twice);
  EXPECT_EQ(log.remarks,
            std::vector<std::string>{"the archive names 2 files twice; each file holds the "
                                     "earlier copy, where the games read the later one"});
  EXPECT_EQ(ReadWholeFile(dir / "car/twice"), "first");
  EXPECT_EQ(testing::NamesIn(dir / "car"), (std::vector<std::string>{"car.idx", "twice"}));

  log = {};
  ASSERT_EQ(Unpack(path), Outcome::Completed);
  int skipped = 0;
  for (const auto& line : log.lines) skipped += line.text == kFileSkipped;
  EXPECT_EQ(skipped, 3);
  // Counted in one remark, so a rerun's skip lines need not be counted by hand.
  EXPECT_EQ(log.remarks, std::vector<std::string>{"3 members already there were skipped"});
}

TEST_F(ExtractVivTest, NonArchivesAreNotVivFilesAndCreateNothing) {
  const std::string cases[] = {
      "",
      "BI",
      "FGIB" + std::string(12, '\0'),
      HeaderBytes("INDX", 16, 0, 16),
      // Bytes 12 to 15 hold a plausible directory size; the tag still decides.
      "MZ\x90" + std::string(9, 'x') + testing::BigEndian(20) + std::string(20, 'y'),
  };
  for (const std::string& bytes : cases) {
    log.lines.clear();
    const std::string path = Archive(bytes);
    EXPECT_EQ(Unpack(path), Outcome::NotRecognised);
    ASSERT_EQ(log.Texts(),
              (std::vector<std::string>{"File: (" + (dir / "") + ") car.viv", "Not a VIV file"}));
    EXPECT_TRUE(log.lines[1].selected);
    EXPECT_FALSE(fs::exists(dir / "car"));
  }
}

// An archive known by its tag alone, with no name before an extension, gets a folder of its
// own beside it, and an index that packs back into an archive of its name.
TEST_F(ExtractVivTest, AFileNameWithoutAStemGetsAFolderOfItsOwn) {
  struct Case {
    const char* name;
    const char* folder;
    const char* index;
  };
  const Case cases[] = {{"CARVIV", "CARVIV_unpacked", "CARVIV.idx"},
                        {".viv", ".viv_unpacked", ".viv.idx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.lines.clear();
    const std::string path = Archive(BuildArchive(kMembers), c.name);
    ASSERT_EQ(Unpack(path), Outcome::Completed);
    EXPECT_EQ(log.lines[1].text,
              "Creating output directory: " + (dir / c.folder) + kNativeRules.separator);
    EXPECT_EQ(ReadWholeFile(dir / (std::string(c.folder) + "/car.fce")), kMembers[0].data);
    EXPECT_TRUE(fs::exists(dir / (std::string(c.folder) + "/" + c.index)));
  }
}

// Damaged or hostile archives: each ends with the fatal line, writes nothing outside the output
// folder and leaves no file for the bad member.
TEST_F(ExtractVivTest, DamagedArchivesEndWithTheFatalLine) {
  const std::string good = EntryBytes(0, 3, "good");
  auto withEntry = [&](const std::string& bad) {
    const std::string dir2 = good + bad;
    const auto size = static_cast<std::int32_t>(16 + dir2.size());
    std::string bytes = HeaderBytes("BIGF", 0, 2, size) + dir2 + "DATA";
    StoreField(bytes.data() + 16, size);  // "good" points at DATA
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int membersLogged;
  };
  const Case cases[] = {
      {"header cut short", "BIGF" + std::string(8, '\0'), 0},
      {"directory size below 16", HeaderBytes("BIGF", 0, 0, 15), 0},
      {"directory size beyond the file", HeaderBytes("BIGF", 0, 0, 17), 0},
      {"directory size far beyond the file", HeaderBytes("BIGF", 0, 0, 0x7FFFFFFF), 0},
      {"directory size negative", HeaderBytes("BIGF", 0, 0, -16), 0},
      {"count far beyond the directory",
       HeaderBytes("BIGF", 0, 0x7FFFFFFF, 16 + 13) + EntryBytes(16 + 13, 0, "good"), 1},
      {"name without terminator",
       HeaderBytes("BIGF", 0, 1, 16 + 11) + EntryBytes(0, 0, "abc").substr(0, 11), 0},
      {"negative offset", withEntry(EntryBytes(-1, 1, "bad")), 2},
      {"negative size", withEntry(EntryBytes(0, -1, "bad")), 2},
      {"data beyond the end", withEntry(EntryBytes(10, 0x7FFFFFFF, "bad")), 2},
      {"offset plus size past 32 bits", withEntry(EntryBytes(0x7FFFFFFF, 0x7FFFFFFF, "bad")), 2},
      {"parent folder", withEntry(EntryBytes(0, 1, "../bad")), 1},
      {"deep parent", withEntry(EntryBytes(0, 1, "a/../../bad")), 1},
      {"backslash parent", withEntry(EntryBytes(0, 1, "..\\bad")), 1},
      {"backslash deep parent", withEntry(EntryBytes(0, 1, "..\\..\\bad")), 1},
      {"drive and backslash", withEntry(EntryBytes(0, 1, "C:\\bad")), 1},
      {"absolute", withEntry(EntryBytes(0, 1, "/tmp/bad")), 1},
      {"backslash absolute", withEntry(EntryBytes(0, 1, "\\bad")), 1},
      {"drive prefix", withEntry(EntryBytes(0, 1, "C:bad")), 1},
      {"empty name", withEntry(EntryBytes(0, 1, "")), 1},
      {"a folder where a file stands", withEntry(EntryBytes(0, 1, "good/bad")), 2},
      {"a dot part", withEntry(EntryBytes(0, 1, "./bad")), 1},
      {"name too long", withEntry(EntryBytes(0, 1, std::string(300, 'n'))), 2},
  };
  const std::string sentinel = dir / "bad";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ResetPeak();
    const std::size_t before = testing::HeldBytes();
    log.lines.clear();
    WriteWholeFile(sentinel, "sentinel");
    fs::remove_all(dir / "car");
    EXPECT_EQ(Unpack(Archive(c.bytes)), Outcome::Failed);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().text, testing::kUnpackFatal);
    EXPECT_TRUE(log.lines.back().selected);
    int logged = 0;
    for (const auto& line : log.lines) logged += line.link > 0;
    EXPECT_EQ(logged, c.membersLogged);
    EXPECT_EQ(ReadWholeFile(sentinel), "sentinel");
    // No header value, however large, is allocated before it is checked against the file.
    EXPECT_LT(testing::PeakBytes() - before, std::size_t{4} << 20);  // the copy buffer at most
    if (c.membersLogged == 2) {
      EXPECT_EQ(ReadWholeFile(dir / "car/good"), "DAT");
    }
    if (fs::exists(dir / "car")) {
      for (const std::string& name : testing::NamesIn(dir / "car")) {
        EXPECT_TRUE(name == "car.idx" || name == "good") << name;
      }
    }
  }
}

TEST_F(ExtractVivTest, SubfoldersAreUsedOnlyWhenTheyAreRealFolders) {
  QUARNEL_NEEDS_LINKS();
  const std::string archive = Archive(BuildArchive({{"sub\\a", "1"}, {"link/b", "2"}}));
  fs::create_directories(dir / "car/sub");
  fs::create_directories(dir / "outside");
  fs::create_directory_symlink(dir / "outside", dir / "car/link");
  EXPECT_EQ(Unpack(archive), Outcome::Failed);
  EXPECT_EQ(ReadWholeFile(dir / "car/sub/a"), "1");
  EXPECT_EQ(files.At(1), dir / "car/sub/a");
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
  EXPECT_EQ(log.lines.back().text, testing::kUnpackFatal);
}

TEST_F(ExtractVivTest, LinksAtMemberPathsCountAsExistingAndAreNotFollowed) {
  QUARNEL_NEEDS_LINKS();
  const std::string archive =
      Archive(BuildArchive({{"dangling", "1"}, {"pointing", "2"}, {"folder", "3"}}));
  fs::create_directories(dir / "car");
  fs::create_directories(dir / "outside");
  fs::create_directory_symlink(dir / "outside", dir / "car/folder");
  fs::create_symlink(dir / "nowhere", dir / "car/dangling");
  WriteWholeFile(dir / "target", "mine");
  fs::create_symlink(dir / "target", dir / "car/pointing");
  EXPECT_EQ(Unpack(archive), Outcome::Completed);
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_EQ(ReadWholeFile(dir / "target"), "mine");
  EXPECT_EQ(log.lines[5].text, kFileSkipped);
  EXPECT_EQ(log.lines[7].text, kFileSkipped);
  EXPECT_EQ(log.lines[9].text, kFileSkipped);
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
}

TEST_F(ExtractVivTest, AFolderThatCannotBeMadeShowsWhenTheIndexIsWritten) {
  const std::string archive = Archive(BuildArchive(kMembers));
  WriteWholeFile(dir / "car", "a file where the folder would go");
  EXPECT_EQ(Unpack(archive), Outcome::Failed);
  const auto texts = log.Texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[1], "Creating output directory: " + (dir / "car/"));
  EXPECT_EQ(texts[2], "Generating index file (car.idx) ...");
  EXPECT_EQ(texts[3], testing::kUnpackFatal);
  EXPECT_EQ(ReadWholeFile(dir / "car"), "a file where the folder would go");
}

// The reason is the failure of making the folder, not that it is missing afterwards; the lines
// stay as they are.
TEST_F(ExtractVivTest, AnOutputFolderThatCannotBeMadeIsReportedByItsOwnError) {
  testing::FaultyFileSystem disk(1);
  disk.OnlyCalls("MakeFolder");
  EXPECT_EQ(Unpack(Archive(BuildArchive(kMembers)), disk), Outcome::Failed);
  const std::vector<std::string> texts = log.Texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[1], "Creating output directory: " + (dir / "car/"));
  EXPECT_EQ(texts[3], testing::kUnpackFatal);
  ASSERT_EQ(log.reasons.size(), 1u);
  EXPECT_EQ(log.reasons[0], "injected failure of MakeFolder a test: Input/output error");
}

// Another program cuts the archive short, or writes another archive of the same size over it,
// while small members are written many at a time: at any step of a batch, no member gets its
// name unless it holds the archive's own bytes, and the run ends with the fatal line and why; the
// same where a crew of threads shares each batch, reading each member as it writes it.
TEST_F(ExtractVivTest, AnArchiveChangedDuringABatchNamesNoMemberItDoesNotHoldWhole) {
  const std::vector<Member> members = testing::GenerateMembers(5, 700, 1000, 1000);
  const std::string bytes = BuildArchive(members);
  std::vector<Member> others = members;
  for (Member& m : others) std::fill(m.data.begin(), m.data.end(), 'X');
  const std::string otherBytes = BuildArchive(others);
  const std::int64_t cut = testing::DirectoryOf(Archive(bytes))[59].Offset + 500;
  struct Change {
    const char* what;
    const char* reason;
  };
  for (const Change change :
       {Change{"cut", "cut short"}, Change{"overwritten", "the archive changed"}}) {
    for (const unsigned crew : {0u, 3u}) {
      for (const char* when : {"start", "read", "written"}) {
        SCOPED_TRACE(std::string(change.what) + " at " + when + " with a crew of " +
                     std::to_string(crew));
        fs::remove_all(dir / "car");
        const std::string path = Archive(bytes);
        // A time of its own, so the overwrite moves it however coarse the file system's clock.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
        log = {};
        bool changed = false;
        BatchHooks hooks;
        hooks.crewSize = crew;
        hooks.step = [&](const char* step) {
          if (changed || std::string(step) != when) return;
          if (std::string(change.what) == "cut") {
            fs::resize_file(path, static_cast<std::uintmax_t>(cut));
          } else {
            WriteWholeFile(path, otherBytes);
          }
          changed = true;
        };
        const auto disk = MakeNativeFileSystem({}, hooks);
        const Outcome outcome = Unpack(path, *disk);
        if (!changed) GTEST_SKIP() << "this system writes no batches";
        EXPECT_EQ(outcome, Outcome::Failed);
        EXPECT_EQ(log.lines.back().text, testing::kUnpackFatal);
        ASSERT_EQ(log.reasons.size(), 1u);
        EXPECT_NE(log.reasons[0].find(change.reason), std::string::npos) << log.reasons[0];
        std::size_t named = 0;
        for (const Member& m : members) {
          if (!fs::exists(dir / ("car/" + m.name))) continue;
          ++named;
          EXPECT_EQ(ReadWholeFile(dir / ("car/" + m.name)), m.data) << m.name;
        }
        // Changed before the batch's bytes are known to be the archive's, it names none of them,
        // nor any member after: the archive is no longer the one the run began with. Changed once
        // they are written and named, the next batch (a batch is up to 512 members) stops.
        EXPECT_EQ(named, std::string(when) == "written" ? 512u : 0u);
      }
    }
  }
}

// The same through the disk layer that writes one file after another: the archive is replaced
// in place between two batches, and the second names nothing.
TEST_F(ExtractVivTest, AnArchiveReplacedBetweenTwoBatchesStopsTheRun) {
  const std::vector<Member> members = testing::GenerateMembers(6, 700, 100, 100);
  std::vector<Member> others = members;
  for (Member& m : others) std::fill(m.data.begin(), m.data.end(), 'X');
  const std::string path = Archive(BuildArchive(members));
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
  testing::FaultyFileSystem disk;
  int named = 0;  // the index, then the members of the first batch of 512
  disk.onCall = [&](const char* call) {
    if (std::string(call) == "NameUnnamed" && ++named == 1 + 512)
      WriteWholeFile(path, BuildArchive(others));
  };
  EXPECT_EQ(Unpack(path, disk), Outcome::Failed);
  EXPECT_EQ(log.lines.back().text, testing::kUnpackFatal);
  ASSERT_EQ(log.reasons.size(), 1u);
  EXPECT_NE(log.reasons[0].find(path + ": the archive changed while it was read"),
            std::string::npos)
      << log.reasons[0];
  std::size_t whole = 0;
  for (const Member& m : members) {
    if (!fs::exists(dir / ("car/" + m.name))) continue;
    EXPECT_EQ(ReadWholeFile(dir / ("car/" + m.name)), m.data) << m.name;
    ++whole;
  }
  EXPECT_EQ(whole, 512u);
}

// A copy that fails part way leaves no member file, with unnamed files and without them.
TEST_F(ExtractVivTest, FailedCopyLeavesNoPartialMember) {
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links);
    fs::remove_all(dir / "car");
    log.lines.clear();
    testing::FaultyFileSystem disk(3);  // the index, car.fce, then empty.bin
    disk.OnlyCalls("CopyRange");
    if (!links) disk.WithoutLinks();
    EXPECT_EQ(Unpack(Archive(BuildArchive(kMembers)), disk), Outcome::Failed);
    EXPECT_EQ(log.lines.back().text, testing::kUnpackFatal);
    // Small members are written several at a time, but the log still ends at the one that
    // failed, as if they went one by one.
    ASSERT_GE(log.lines.size(), 3u);
    EXPECT_NE(log.lines[log.lines.size() - 2].text.find("Exporting empty.bin"), std::string::npos);
    EXPECT_NE(log.lines[log.lines.size() - 3].text.find("Exporting car.fce"), std::string::npos);
    EXPECT_EQ(testing::NamesIn(dir / "car"), (std::vector<std::string>{"car.fce", "car.idx"}));
  }
}

// A link standing where the output folder goes is refused, dangling or not, and nothing is
// written anywhere.
TEST_F(ExtractVivTest, ALinkAtTheOutputFolderIsRefusedAndNothingIsWritten) {
  QUARNEL_NEEDS_LINKS();
  const std::string archive = Archive(BuildArchive(kMembers));
  fs::create_directories(dir / "outside");
  struct Case {
    const char* what;
    void (*make)(const std::string& at, const std::string& outside);
  };
  const Case cases[] = {
      {"link to a folder",
       [](const std::string& at, const std::string& outside) {
         fs::create_directory_symlink(outside, at);
       }},
      {"dangling link",
       [](const std::string& at, const std::string& outside) {
         fs::create_symlink(outside + "/nowhere", at);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log = {};
    fs::remove(dir / "car");
    c.make(dir / "car", dir / "outside");
    EXPECT_EQ(Unpack(archive), Outcome::Failed);
    EXPECT_EQ(log.lines.back().text, testing::kUnpackFatal);
    EXPECT_EQ(log.reasons, std::vector<std::string>{"cannot open the folder " + (dir / "car") +
                                                    ": a link, which is not followed"});
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    EXPECT_TRUE(fs::is_symlink(dir / "car"));
  }
}

// Two archives never mix in one folder: "car.1.viv" and "car.2.viv" both unpack into "car/",
// and the second stops before writing anything where the first's index lists other members.
// The same members in another layout (the folder packed again, unchanged) are the same archive.
TEST_F(ExtractVivTest, AFolderHoldingAnotherArchivesIndexIsLeftAsItIs) {
  const std::string first = Archive(BuildArchive({{"a", "one"}, {"b", "two"}}), "car.1.viv");
  ASSERT_EQ(Unpack(first), Outcome::Completed);
  const std::string index = ReadWholeFile(dir / "car/car.idx");
  struct Case {
    const char* what;
    std::string bytes;
    bool refused;
  };
  const Case cases[] = {
      {"another archive", BuildArchive({{"a", "ONE!"}, {"c", "three"}}), true},
      {"the same members, another size", BuildArchive({{"a", "one"}, {"b", "two!"}}), true},
      {"the same archive", BuildArchive({{"a", "one"}, {"b", "two"}}), false},
      {"the same members in another layout",
       BuildArchive({{"b", "two"}, {"a", "one"}}, PackKind::Car), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log = {};
    EXPECT_EQ(Unpack(Archive(c.bytes, "car.2.viv")),
              c.refused ? Outcome::Failed : Outcome::Completed);
    EXPECT_EQ(testing::NamesIn(dir / "car"), (std::vector<std::string>{"a", "b", "car.idx"}));
    EXPECT_EQ(ReadWholeFile(dir / "car/a"), "one");
    if (!c.refused) continue;
    EXPECT_EQ(log.lines.back().text, testing::kUnpackFatal);
    ASSERT_EQ(log.reasons.size(), 1u);
    EXPECT_EQ(
        log.reasons[0].rfind((dir / "car/car.idx") + " lists the members of another archive", 0),
        0u)
        << log.reasons[0];
    EXPECT_EQ(ReadWholeFile(dir / "car/car.idx"), index);
  }
}

// Each failure says what really happened, and to which file.
TEST_F(ExtractVivTest, ReasonsNameWhatHappenedAndWhere) {
  {
    SCOPED_TRACE("a link where a member's folder goes");
    QUARNEL_NEEDS_LINKS();
    fs::create_directories(dir / "car");
    fs::create_directories(dir / "outside");
    fs::create_directory_symlink(dir / "outside", dir / "car/link");
    EXPECT_EQ(Unpack(Archive(BuildArchive({{"link/b", "2"}}))), Outcome::Failed);
    EXPECT_EQ(log.reasons, std::vector<std::string>{"cannot open the folder " + (dir / "car/link") +
                                                    ": a link, which is not followed"});
  }
  {
    SCOPED_TRACE("an index that cannot be written");
    fs::remove_all(dir / "car");
    log = {};
    testing::FaultyFileSystem disk(1);
    disk.OnlyCalls("CopyRange");
    EXPECT_EQ(Unpack(Archive(BuildArchive(kMembers)), disk), Outcome::Failed);
    ASSERT_EQ(log.reasons.size(), 1u);
    EXPECT_NE(log.reasons[0].find(dir / "car/car.idx"), std::string::npos) << log.reasons[0];
  }
  {
    SCOPED_TRACE("the output folder removed while the run held it");
    fs::remove_all(dir / "car");
    log = {};
    log.onEvents = [&](int) { fs::remove_all(dir / "car"); };
    EXPECT_EQ(Unpack(Archive(BuildArchive({{"big", std::string(100000, 'b')}}))), Outcome::Failed);
    ASSERT_EQ(log.reasons.size(), 1u);
    EXPECT_NE(log.reasons[0].find(": the folder was removed"), std::string::npos) << log.reasons[0];
  }
  {
    SCOPED_TRACE("a FIFO at a member's name");
    fs::remove_all(dir / "car");
    fs::create_directories(dir / "car");
    if (!testing::MakeFifo(dir / "car/a")) GTEST_SKIP() << "this system has no FIFOs";
    log = {};
    EXPECT_EQ(Unpack(Archive(BuildArchive({{"a", "1"}, {"b", "2"}}))), Outcome::Completed);
    EXPECT_EQ(log.lines[5].text, "*** WARNING: Not a regular file there, file skipped!");
    EXPECT_EQ(ReadWholeFile(dir / "car/b"), "2");
  }
}

// Swapping the output folder or a member's subfolder for a link at any disk call of a run
// never puts a byte outside: the run goes on in the folder it holds, or ends with the fatal
// line.
TEST_F(ExtractVivTest, FoldersSwappedForLinksDuringARunKeepEveryByteInside) {
  QUARNEL_NEEDS_LINKS();
  std::vector<Member> members;
  for (int i = 0; i < 6; ++i) {
    const std::string number = std::to_string(i);
    members.push_back({std::string("m").append(number), "top"});
    members.push_back({std::string("sub/s").append(number), "deep"});
  }
  const std::string archive = Archive(BuildArchive(members));
  int total = 0;
  {
    testing::FaultyFileSystem counter;
    fs::create_directories(dir / "car/sub");
    ASSERT_EQ(Unpack(archive, counter), Outcome::Completed);
    total = counter.Calls();
  }
  for (const char* swapped : {"car", "car/sub"}) {
    for (int k = 1; k <= total; ++k) {
      SCOPED_TRACE(::testing::Message() << swapped << " swapped before call " << k);
      fs::remove_all(dir / "car");
      fs::remove_all(dir / "moved");
      fs::remove_all(dir / "outside");
      fs::create_directories(dir / "car/sub");
      fs::create_directories(dir / "outside/sub");
      testing::FaultyFileSystem disk;
      disk.onCall = [&](const char*) {
        if (disk.Calls() != k) return;
        fs::rename(dir / swapped, dir / "moved");
        fs::create_directory_symlink(dir / "outside", dir / swapped);
      };
      log.lines.clear();
      const Outcome outcome = Unpack(archive, disk);
      EXPECT_TRUE(fs::is_empty(dir / "outside/sub"));
      EXPECT_EQ(testing::NamesIn(dir / "outside"), std::vector<std::string>{"sub"});
      if (outcome != Outcome::Completed) {
        EXPECT_EQ(log.lines.back().text, testing::kUnpackFatal);
      }
    }
  }
}

TEST_F(ExtractVivTest, TheIndexReplacesALinkAtItsNameAndNeverWritesThroughIt) {
  const std::string bytes = BuildArchive(kMembers);
  const std::string archive = Archive(bytes);
  fs::create_directories(dir / "car");
  WriteWholeFile(dir / "precious", "keep me");
  fs::create_hard_link(dir / "precious", dir / "car/car.idx");
  ASSERT_EQ(Unpack(archive), Outcome::Completed);
  fs::remove_all(dir / "car");
  fs::create_directories(dir / "car");
  QUARNEL_NEEDS_LINKS();
  fs::create_symlink(dir / "precious", dir / "car/car.idx");
  ASSERT_EQ(Unpack(archive), Outcome::Completed);
  EXPECT_EQ(ReadWholeFile(dir / "precious"), "keep me");
  EXPECT_FALSE(fs::is_symlink(dir / "car/car.idx"));
  const std::int32_t directorySize = LoadField(bytes.data() + 12);
  EXPECT_EQ(ReadWholeFile(dir / "car/car.idx"), "INDX" + bytes.substr(4, directorySize - 4));
}

// Paths are taken as given once "." parts and repeated separators are gone; a relative path
// is refused with a line of its own.
TEST_F(ExtractVivTest, PathsAreNormalisedAtTheDoorAndRelativeOnesRefused) {
  const std::string archive = Archive(BuildArchive(kMembers));
  for (const std::string& given : {dir.Path() + "/./car.viv", dir.Path() + "//car.viv"}) {
    SCOPED_TRACE(given);
    log.lines.clear();
    fs::remove_all(dir / "car");
    ASSERT_EQ(Unpack(given), Outcome::Completed);
    EXPECT_EQ(log.lines[0].text, "File: (" + (dir / "") + ") car.viv");
    EXPECT_EQ(log.lines[1].text, "Creating output directory: " + (dir / "car/"));
    EXPECT_EQ(ReadWholeFile(dir / "car/Dash.tga"), "dash-bytes");
  }
  for (const char* given : {"car.viv", "./car.viv", "../car.viv", ""}) {
    log.lines.clear();
    EXPECT_EQ(Unpack(given), Outcome::Failed) << given;
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, std::string("*** ERROR: Not a full path, nothing done: ") + given);
  }
}

// A refused name is logged, without a link, before the fatal line that ends the run, and the
// reason is given.
TEST_F(ExtractVivTest, ARefusedNameIsLoggedBeforeTheFatalLineThatNamesIt) {
  const std::string archive = Archive(BuildArchive({{"good", "1"}, {"../evil", "2"}}));
  EXPECT_EQ(Unpack(archive), Outcome::Failed);
  const auto texts = log.Texts();
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_EQ(texts[5], " 2 Exporting ../evil                  1 bytes");
  EXPECT_EQ(log.lines[5].link, 0);
  EXPECT_EQ(texts[6], testing::kUnpackFatal);
  ASSERT_EQ(log.reasons.size(), 1u);
  EXPECT_NE(log.reasons[0].find("../evil"), std::string::npos) << log.reasons[0];
  EXPECT_FALSE(fs::exists(dir / "evil"));
}

// A name's control bytes are shown as escapes. Where such a name can stand (POSIX) the file
// keeps its real name; under the Windows rules it is refused.
TEST_F(ExtractVivTest, NamesAreShownPrintable) {
  const std::string forged = "x\nAll files processed.\x1b[2J";
  const std::string archive = Archive(BuildArchive({{forged, "1"}}));
  const Outcome outcome = Unpack(archive);
  const auto texts = log.Texts();
  ASSERT_GE(texts.size(), 6u);
  EXPECT_EQ(texts[4], " 1 Exporting x\\nAll files processed.\\x1b[2J         1 bytes");
  if (kNativeRules.driveColon) {
    EXPECT_EQ(outcome, Outcome::Failed);
    EXPECT_EQ(texts[5], testing::kUnpackFatal);
    EXPECT_EQ(testing::NamesIn(dir / "car"), std::vector<std::string>{"car.idx"});
  } else {
    EXPECT_EQ(outcome, Outcome::Completed);
    EXPECT_EQ(ReadWholeFile(dir / ("car/" + forged)), "1");
  }
}

// Names Windows would alias or treat as a device: refused there, with nothing written and
// nothing outside touched; ordinary files elsewhere.
TEST_F(ExtractVivTest, WindowsDeviceAndAliasNamesFollowTheNativeRules) {
  const std::string sentinel = dir / "sentinel";
  for (const char* name : {"NUL", "con.txt", "COM1.dat", "sub./x", "ab:c", "dot."}) {
    SCOPED_TRACE(name);
    log.lines.clear();
    fs::remove_all(dir / "car");
    fs::create_directories(dir / "car/sub.");
    WriteWholeFile(sentinel, "sentinel");
    const Outcome outcome = Unpack(Archive(BuildArchive({{name, "data"}})));
    EXPECT_EQ(ReadWholeFile(sentinel), "sentinel");
    if (kNativeRules.driveColon) {
      EXPECT_EQ(outcome, Outcome::Failed);
      EXPECT_EQ(log.lines.back().text, testing::kUnpackFatal);
      EXPECT_EQ(log.lines.back().link, 0);
    } else {
      EXPECT_EQ(outcome, Outcome::Completed);
      EXPECT_EQ(ReadWholeFile(dir / ("car/" + std::string(name))), "data");
    }
  }
}

// Cancelled between members, batched or one by one: every file in the folder is a whole member
// with its line, nothing past the line where the run stopped is there, and the last line says so.
TEST_F(ExtractVivTest, ACancelledRunLeavesOnlyWholeLoggedMembers) {
  struct Case {
    const char* what;
    int count;
    std::int64_t largest;
    int stopAfter;
  };
  // A batch is up to 512 small members: the batched run needs more than one.
  for (const Case c :
       {Case{"small, batched", 1200, 3000, 150}, Case{"large, one by one", 300, 200000, 3},
        Case{"before the first member", 300, 3000, 0}}) {
    SCOPED_TRACE(c.what);
    testing::TempDir here;
    const std::vector<Member> members =
        testing::GenerateMembers(11, c.count, c.largest / 2, c.largest);
    const std::string path = here / "car.viv";
    WriteWholeFile(path, BuildArchive(members));
    testing::RecordingLog cancelling;
    cancelling.cancelWhen = [&](const testing::RecordingLog& l) {
      return std::count_if(l.lines.begin(), l.lines.end(),
                           [](const auto& line) { return line.link > 0; }) >= c.stopAfter;
    };
    LoggedFiles registry;
    EXPECT_EQ(ExtractVIV(path, cancelling, registry), Outcome::Cancelled);
    EXPECT_EQ(cancelling.lines.back().text,
              "*** CANCELLED: stopped by the user; the files written so far are whole.");
    EXPECT_TRUE(cancelling.lines.back().selected);
    const auto logged =
        static_cast<std::size_t>(std::count_if(cancelling.lines.begin(), cancelling.lines.end(),
                                               [](const auto& line) { return line.link > 0; }));
    std::vector<std::string> written = testing::NamesIn(here / "car");
    std::erase(written, "car.idx");
    EXPECT_EQ(written.size(), logged);
    EXPECT_GE(logged, static_cast<std::size_t>(c.stopAfter));
    EXPECT_LT(logged, members.size());
    for (std::size_t i = 0; i < logged; ++i) {
      EXPECT_EQ(ReadWholeFile(here / "car/" + members[i].name), members[i].data);
    }
    ASSERT_FALSE(cancelling.progress.empty());
    EXPECT_EQ(cancelling.progress.back(),
              (std::pair<std::int64_t, std::int64_t>(static_cast<std::int64_t>(logged), c.count)));
  }
}

}  // namespace
}  // namespace quarnel
