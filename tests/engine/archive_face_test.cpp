// The engine's face of an archive: each failure is a Result of the right kind whose reason
// names the file, and a call that fails changes nothing.
#include "quarnel/archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_builder.h"
#include "recording_log.h"

namespace quarnel {
namespace {

using testing::BuildArchive;
using testing::WriteWholeFile;

// The second member is long enough that dropping the file's last 100 bytes cuts into its data and
// leaves the directory and a.txt whole.
const std::vector<testing::Member> kMembers = {{"a.txt", "one"}, {"b.txt", std::string(200, 'b')}};

TEST(ArchiveFace, AnArchiveThatCannotBeOpenedSaysWhyAndOfWhichFile) {
  testing::TempDir dir;
  const std::string whole = BuildArchive(kMembers);
  WriteWholeFile(dir / "text.viv", "hello, this is no archive");
  WriteWholeFile(dir / "cut.viv", whole.substr(0, whole.size() - 100));
  WriteWholeFile(dir / "good.viv", whole);
  struct Case {
    const char* name;
    Outcome outcome;
    // An empty text is found at position 0 of any string, so for the missing file just the outcome
    // and the path in the reason are tested.
    const char* said;
  } cases[] = {
      {"missing.viv", Outcome::Failed, ""},  // in the system's own words
      {"text.viv", Outcome::NotRecognised, "not a VIV file"},
      {"cut.viv", Outcome::Failed, "b.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Archive archive;
    // Opening a good archive first gives the object a state to lose, which the check of Path at
    // the end of each round relies on.
    ASSERT_TRUE(archive.Open(dir / "good.viv"));
    const Result opened = archive.Open(dir / c.name);
    EXPECT_EQ(opened.outcome, c.outcome);
    EXPECT_NE(opened.reason.find(dir / c.name), std::string::npos) << opened.reason;
    EXPECT_NE(opened.reason.find(c.said), std::string::npos) << opened.reason;
    // The archive open before stays open.
    EXPECT_EQ(archive.Path(), dir / "good.viv");
  }
}

TEST(ArchiveFace, AnEditThatCannotBeMadeIsRefusedAndAReadOfAChangedArchiveFails) {
  testing::TempDir dir;
  const std::string path = dir / "car.viv";
  WriteWholeFile(path, BuildArchive(kMembers));
  Archive archive;
  ASSERT_TRUE(archive.Open(path));
  EXPECT_EQ(archive.Shape().tag, kArchiveTag);

  // The folder itself is offered as the file to put in, a path that exists and still has no bytes
  // to copy.
  const Result folder = archive.Replace("a.txt", dir.Path());
  EXPECT_FALSE(folder);
  EXPECT_NE(folder.reason.find(dir.Path()), std::string::npos) << folder.reason;
  const Result missing = archive.Delete("nope");
  EXPECT_NE(missing.reason.find("no member named \"nope\""), std::string::npos) << missing.reason;
  // Asked after both refusals, so neither may have left a half-made edit waiting for a save.
  EXPECT_FALSE(archive.Edited());

  char buffer[16];
  // Starts at a value the read cannot give, since the buffer holds 16 bytes; a call that forgot to
  // set it would show in the next check.
  std::size_t got = 99;
  ASSERT_TRUE(archive.Read(0, 0, buffer, sizeof buffer, got));
  EXPECT_EQ(std::string(buffer, got), "one");
  // The old bytes are all still where they were, with four more after them, so the read below must
  // fail because the file changed and not because its range is gone.
  WriteWholeFile(path, BuildArchive(kMembers) + "more");
  const Result changed = archive.Read(0, 0, buffer, sizeof buffer, got);
  EXPECT_FALSE(changed);
  // The earlier read left 3 here, so a failing read has to clear the count itself; a caller then
  // cannot take stale buffer bytes for new ones.
  EXPECT_EQ(got, 0u);
  EXPECT_NE(changed.reason.find(path), std::string::npos) << changed.reason;
}

TEST(ArchiveFace, AnOpenStoppedWhileItWaitsForAnotherEditIsCancelled) {
  testing::TempDir dir;
  const std::string path = dir / "car.viv";
  WriteWholeFile(path, BuildArchive(kMembers));
  testing::RecordingLog first;
  // Must stay open until the second Open returns, as it is what makes that one wait.
  Archive holding;
  ASSERT_TRUE(holding.Open(path, first));
  testing::RecordingLog second;
  // Asks for the stop from the start. Without it the wait would have nothing to end it, since the
  // first archive is released only when the test ends.
  second.cancelWhen = [](const testing::RecordingLog&) { return true; };
  Archive waiting;
  const Result stopped = waiting.Open(path, second);
  EXPECT_EQ(stopped.outcome, Outcome::Cancelled) << stopped.reason;
  EXPECT_FALSE(waiting.IsOpen());
}

TEST(ArchiveFace, AListingGivesTheMembersBeforeTheDamageThenSaysWhatItIs) {
  testing::TempDir dir;
  const std::string whole = BuildArchive(kMembers);
  WriteWholeFile(dir / "cut.viv", whole.substr(0, whole.size() - 100));
  std::vector<std::string> seen;
  // The callback has run for a.txt by the time the damage in b.txt is known, so a caller must look
  // at the Result before it takes the names seen as the full list.
  const Result listed = ListArchive(
      dir / "cut.viv", [&](const ArchiveMember& m, std::int32_t) { seen.push_back(m.name); });
  EXPECT_EQ(seen, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(listed.outcome, Outcome::Failed);
  EXPECT_NE(listed.reason.find("damaged archive"), std::string::npos) << listed.reason;
  // A missing file gives the same outcome as a damaged one; the two differ in the reason.
  EXPECT_EQ(ListArchive(dir / "none.viv", [](const ArchiveMember&, std::int32_t) {}).outcome,
            Outcome::Failed);
}

}  // namespace
}  // namespace quarnel
