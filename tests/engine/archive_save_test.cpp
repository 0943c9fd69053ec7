// The save as two runs, a stop and the disk put it to the test: no run's change is lost, the
// archive's name never stands empty, the archive keeps its mode, and a stop is told truly.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive_builder.h"
#include "faulty_file_system.h"
#include "gate.h"
#include "native_disk.h"
#include "quarnel/archive_file.h"
#include "recording_log.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::BuildArchive;
using testing::Member;
using testing::NamesIn;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

const std::vector<Member> kMembers = {{"car.fce", std::string(300, 'f')},
                                      {"tex.tga", std::string(1000, 't')}};

std::vector<std::string> MemberNames(const std::string& path) {
  std::vector<std::string> names;
  const ArchiveFile opened(path);
  for (const ArchiveMember& m : opened.Members()) names.push_back(m.name);
  return names;
}

class ArchiveSaveTest : public ::testing::Test {
 protected:
  ArchiveSaveTest() {
    WriteWholeFile(archive, before);
    WriteWholeFile(one, "one");
    WriteWholeFile(two, "two");
  }
  testing::TempDir dir;
  std::string archive = dir / "car.viv";
  std::string one = dir / "one.txt";
  std::string two = dir / "two.txt";
  std::string before = BuildArchive(kMembers);
};

// The second edit waits for the first, says so, and then edits the archive the first wrote:
// both changes are in it, and each run kept its own backup.
TEST_F(ArchiveSaveTest, TwoEditsAtOnceBothLandAndTheSecondSaysItWaited) {
  testing::Gate gate;
  testing::FaultyFileSystem slow;
  slow.onCall = [&](const char* call) {
    if (std::string(call) == "Flush") gate.Hold();
  };
  testing::RecordingLog firstLog;
  Outcome first = Outcome::Failed;
  std::thread firstRun([&] {
    ArchiveFile opened(archive, firstLog, slow);
    opened.Add("one.txt", one);
    first = opened.Save(firstLog);
  });
  ASSERT_TRUE(gate.AwaitReached());  // the first save holds the archive, its new one unplaced
  testing::RecordingLog secondLog;
  Outcome second = Outcome::Failed;
  std::thread secondRun([&] {
    ArchiveFile opened(archive, secondLog);
    opened.Add("two.txt", two);
    second = opened.Save(secondLog);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  EXPECT_EQ(ReadWholeFile(archive), before);
  gate.Open();
  firstRun.join();
  secondRun.join();
  EXPECT_EQ(first, Outcome::Completed)
      << firstLog.Texts().back() << (firstLog.reasons.empty() ? "" : firstLog.reasons.back());
  EXPECT_EQ(second, Outcome::Completed);
  ASSERT_FALSE(secondLog.remarks.empty());
  EXPECT_NE(secondLog.remarks[0].find("waiting for another edit of"), std::string::npos);
  EXPECT_EQ(MemberNames(archive),
            (std::vector<std::string>{"car.fce", "tex.tga", "one.txt", "two.txt"}));
  EXPECT_EQ(ReadWholeFile(dir / "car_0001.viv"), before);
  EXPECT_EQ(MemberNames(dir / "car_0002.viv"),
            (std::vector<std::string>{"car.fce", "tex.tga", "one.txt"}));
}

// An archive opened to look at, as the window opens it, is saved only where nobody saved it
// meanwhile; the reason says so.
TEST_F(ArchiveSaveTest, ASaveOfAnArchiveChangedSinceItWasOpenedIsRefused) {
  ArchiveFile looked(archive);
  looked.Add("two.txt", two);
#ifdef _WIN32
  // Windows gives no name held open to another file: only a write in place can change it.
  WriteWholeFile(archive, BuildArchive({{"other.txt", "another program's"}}));
#else
  {
    testing::RecordingLog log;
    ArchiveFile other(archive, log);
    other.Add("one.txt", one);
    ASSERT_EQ(other.Save(log), Outcome::Completed);
  }
#endif
  const std::string saved = ReadWholeFile(archive);
  testing::RecordingLog log;
  EXPECT_EQ(looked.Save(log), Outcome::Failed);
  ASSERT_FALSE(log.reasons.empty());
  EXPECT_NE(
      log.reasons.back().find("the archive was changed since it was opened; nothing was written"),
      std::string::npos)
      << log.reasons.back();
  EXPECT_EQ(ReadWholeFile(archive), saved);
}

// Where the disk has no links and no unnamed files (FAT, a share), the backup is a whole copy
// made before the new archive takes the name in one step.
TEST_F(ArchiveSaveTest, WithoutLinksTheBackupIsACopyAndTheNameIsNeverEmpty) {
  const std::unique_ptr<FileSystem> fat =
      MakeNativeFileSystem({.unnamedFiles = false, .links = false});
  std::vector<bool> nameHeld;
  testing::FaultyFileSystem watch(0, false, *fat);
  watch.onCall = [&](const char*) { nameHeld.push_back(fs::exists(archive)); };
  testing::RecordingLog log;
  {
    ArchiveFile opened(archive, log, watch);
    opened.Add("one.txt", one);
    ASSERT_EQ(opened.Save(log), Outcome::Completed) << log.Texts().back();
  }
  EXPECT_EQ(std::count(nameHeld.begin(), nameHeld.end(), false), 0);
  EXPECT_EQ(ReadWholeFile(dir / "car_0001.viv"), before);
  EXPECT_EQ(MemberNames(archive), (std::vector<std::string>{"car.fce", "tex.tga", "one.txt"}));
  EXPECT_EQ(NamesIn(dir.Path()),
            (std::vector<std::string>{"car.viv", "car_0001.viv", "one.txt", "two.txt"}));
}

// The new archive is as readable as the one it replaces, and no more; with and without a
// backup, and without links.
TEST_F(ArchiveSaveTest, TheArchiveKeepsItsMode) {
  const std::unique_ptr<FileSystem> fat =
      MakeNativeFileSystem({.unnamedFiles = false, .links = false});
  struct Case {
    fs::perms mode;
    bool backup;
    FileSystem* disk;
  };
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  std::vector<Case> cases = {{readOnly, true, &NativeFileSystem()},
                             {readOnly, false, &NativeFileSystem()},
                             {readOnly, true, fat.get()}};
#ifndef _WIN32
  const fs::perms own = fs::perms::owner_read | fs::perms::owner_write;
  cases.push_back({own, true, &NativeFileSystem()});
  cases.push_back({own | fs::perms::group_read, false, fat.get()});
#endif
  int added = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    fs::permissions(archive, c.mode);
    testing::RecordingLog log;
    {
      ArchiveFile opened(archive, log, *c.disk);
      opened.Add("added" + std::to_string(++added), one);
      ASSERT_EQ(opened.Save(log, c.backup), Outcome::Completed) << log.Texts().back();
    }
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::mask, c.mode);
    for (const std::string& name : NamesIn(dir.Path())) {
      if (name.rfind("car_", 0) == 0) {
        EXPECT_EQ(fs::status(dir / name).permissions() & fs::perms::mask, c.mode) << name;
        fs::permissions(dir / name, fs::perms::owner_all);
        fs::remove(dir / name);
      }
    }
    fs::permissions(archive, fs::perms::owner_read | fs::perms::owner_write);
  }
#ifndef _WIN32
  // As root, the owner and group too.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(archive.c_str(), 1234, 5678), 0);
    testing::RecordingLog log;
    {
      ArchiveFile opened(archive, log);
      opened.Add("owned", one);
      ASSERT_EQ(opened.Save(log), Outcome::Completed);
    }
    struct stat info {};
    ASSERT_EQ(::stat(archive.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 5678u);
  }
#endif
}

// A stop before the new archive has its name leaves the archive as it was; one after it stops
// nothing, and the run says it came too late.
TEST_F(ArchiveSaveTest, AStopIsACancelOnlyWhileTheArchiveIsAsItWas) {
  struct Case {
    const char* when;
    Outcome outcome;
    bool edited;
  };
  for (const Case& c : {Case{"the flush", Outcome::Cancelled, false},
                        Case{"Writing new car.viv to disk.", Outcome::Completed, true}}) {
    SCOPED_TRACE(c.when);
    WriteWholeFile(archive, before);
    for (const std::string& name : NamesIn(dir.Path())) {
      if (name.rfind("car_", 0) == 0) fs::remove(dir / name);
    }
    bool flushed = false;
    testing::FaultyFileSystem disk;
    disk.onCall = [&](const char* call) { flushed = flushed || std::string(call) == "Flush"; };
    testing::RecordingLog log;
    log.cancelWhen = [&](const testing::RecordingLog& l) {
      const std::vector<std::string> texts = l.Texts();
      return std::string(c.when) == "the flush"
                 ? flushed
                 : std::find(texts.begin(), texts.end(), c.when) != texts.end();
    };
    ArchiveFile opened(archive, log, disk);
    opened.Add("one.txt", one);
    EXPECT_EQ(opened.Save(log), c.outcome);
    const std::vector<std::string> texts = log.Texts();
    const bool saidLate =
        std::find(texts.begin(), texts.end(),
                  "The stop came after the save: the new archive is in place.") != texts.end();
    EXPECT_EQ(saidLate, c.edited);
    EXPECT_EQ(ReadWholeFile(archive) != before, c.edited);
    EXPECT_EQ(NamesIn(dir.Path()).size(), c.edited ? 4u : 3u);
  }
}

// A save that wrote its archive and could not put it in place keeps it under one hidden name,
// which its message gives and the next save of the archive clears; one refused before it
// writes leaves nothing.
TEST_F(ArchiveSaveTest, AFailedSaveLeavesOneHiddenCopyAtMostAndTheNextClearsIt) {
  const std::vector<std::string> names = NamesIn(dir.Path());
  for (int attempt = 0; attempt < 2; ++attempt) {
    testing::FaultyFileSystem refusing(1);
    refusing.OnlyCalls("Link");
    testing::RecordingLog log;
    ArchiveFile opened(archive, log, refusing);
    opened.Add("one.txt", one);
    EXPECT_EQ(opened.Save(log), Outcome::Failed);
    std::vector<std::string> left = NamesIn(dir.Path());
    std::erase_if(left, [&](const std::string& n) {
      return std::find(names.begin(), names.end(), n) != names.end();
    });
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".quarnel-", 0), 0u) << left[0];
    const std::vector<std::string> texts = log.Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& line) {
      return line.find(left[0]) != std::string::npos;
    }));
    EXPECT_EQ(ReadWholeFile(archive), before);
  }
  testing::RecordingLog log;
  {
    ArchiveFile opened(archive, log);
    opened.Add("one.txt", one);
    ASSERT_EQ(opened.Save(log), Outcome::Completed);
  }
  EXPECT_EQ(NamesIn(dir.Path()),
            (std::vector<std::string>{"car.viv", "car_0001.viv", "one.txt", "two.txt"}));

  // Refused before anything is written: nothing is left.
  testing::FaultyFileSystem full(1);
  full.OnlyCalls("WriteAt");
  ArchiveFile opened(archive, log, full);
  opened.Delete("one.txt");
  EXPECT_EQ(opened.Save(log), Outcome::Failed);
  EXPECT_EQ(NamesIn(dir.Path()),
            (std::vector<std::string>{"car.viv", "car_0001.viv", "one.txt", "two.txt"}));
}

// A replace in an archive of many members on a boundary copies the members before it and
// those after it, fill and all, in one kernel copy each, and flushes once.
TEST_F(ArchiveSaveTest, RunsOfUnchangedMembersGoOutInOneCopyEach) {
  std::vector<Member> many;
  for (int i = 0; i < 40; ++i) {
    // Appended, not added up: GCC 12 warns wrongly of "m" + std::string.
    std::string name = "m";
    name.append(std::to_string(i)).append(".ini");
    many.push_back({name, std::string(static_cast<std::size_t>(5 + i), 'x')});
  }
  for (const PackKind kind : {PackKind::Other, PackKind::Car}) {
    WriteWholeFile(archive, BuildArchive(many, kind));
    for (const std::string& name : NamesIn(dir.Path())) {
      if (name.rfind("car_", 0) == 0) fs::remove(dir / name);
    }
    testing::FaultyFileSystem counting;
    testing::RecordingLog log;
    ArchiveFile opened(archive, log, counting);
    opened.Replace("m20.ini", two);
    ASSERT_EQ(opened.Save(log), Outcome::Completed);
    const std::vector<std::string>& calls = counting.CallNames();
    // The bytes after the directory, the members before, the file, the members after.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CopyRange"), 4);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Flush"), 1);
    std::vector<Member> after = many;
    after[20].data = "two";
    EXPECT_EQ(testing::ArchiveDifferences(ReadWholeFile(archive), BuildArchive(after, kind)), "");
  }
}

}  // namespace
}  // namespace quarnel
