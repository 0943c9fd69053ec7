// Every disk call failing in turn, and a pack killed at every step: nothing the user had is
// lost or changed, nothing is written outside the operation's folder, and no failure is
// reported as success.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

#include "archive_builder.h"
#include "extract_viv.h"
#include "faulty_file_system.h"
#include "pack_viv.h"
#include "recording_log.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::Member;
using testing::NamesIn;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

constexpr int kMostCalls = 2000;

// Call N failing alone or with every later call, on a disk with links and unnamed files and
// on one without them (as on FAT).
struct Variant {
  std::string what;
  bool sticky;
  bool withoutLinks;
};
const Variant kVariants[] = {{"call ", false, false},
                             {"from call ", true, false},
                             {"without links, call ", false, true},
                             {"without links, from call ", true, true}};

const std::vector<Member> kArchiveMembers = {
    {"car.fce", std::string(3000, 'c')}, {"user.txt", "from the archive"},
    {"sub/part.bin", "in a subfolder"}, {"empty", ""}, {"dash.tga", std::string(70000, 'd')}};

struct UnpackScene {
  testing::TempDir dir;
  std::string archive = dir / "car.viv";
  UnpackScene() {
    WriteWholeFile(archive, testing::BuildArchive(kArchiveMembers));
    fs::create_directories(dir / "car/sub");
    WriteWholeFile(dir / "car/user.txt", "edited by the user");
    WriteWholeFile(dir / "sentinel", "sentinel");
  }
  void CheckAftermath() const {
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"car", "car.viv", "sentinel"}));
    EXPECT_EQ(ReadWholeFile(dir / "sentinel"), "sentinel");
    EXPECT_EQ(ReadWholeFile(archive), testing::BuildArchive(kArchiveMembers));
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

TEST(FaultInjection, UnpackSurvivesEveryFailingDiskCall) {
  for (const Variant& variant : kVariants) {
    const bool sticky = variant.sticky;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(variant.what + std::to_string(n));
      ASSERT_LT(n, kMostCalls);
      UnpackScene scene;
      testing::RecordingLog log;
      LoggedFiles files;
      testing::FaultyFileSystem disk(n, sticky);
      if (variant.withoutLinks) disk.WithoutLinks();
      const Outcome outcome = ExtractVIV(scene.archive, log, files, disk);
      scene.CheckAftermath();
      if (!disk.Failed()) {
        EXPECT_EQ(outcome, Outcome::Completed);
        break;
      }
      EXPECT_EQ(outcome, Outcome::Failed);
      EXPECT_EQ(log.lines.back().text, "FATAL ERROR:  unknown error occured in extracting process ...");
      for (const auto& line : log.lines) EXPECT_NE(line.text, "All files processed.");
    }
  }
}

const std::vector<Member> kFolderMembers = {
    {"a.fce", std::string(5000, 'a')}, {"b.tga", std::string(1, 'b')}, {"c", ""}};

struct PackScene {
  testing::TempDir dir;
  std::string index = dir / "CAR/CAR.idx";
  std::string expected;  // the new archive, in the order the disk lists the folder
  PackScene() {
    fs::create_directory(dir / "CAR");
    for (const Member& m : kFolderMembers) WriteWholeFile(dir / ("CAR/" + m.name), m.data);
    WriteWholeFile(index, "index");
    WriteWholeFile(dir / "CAR.viv", "the earlier archive");
    WriteWholeFile(dir / "CAR_0001.viv", "an earlier backup");
    std::vector<Member> listed;
    for (const ListedEntry& e : testing::Listing(dir / "CAR/")) {
      if (e.name != "CAR.idx") listed.push_back({e.name, ReadWholeFile(dir / ("CAR/" + e.name))});
    }
    expected = testing::BuildArchive(listed, PackKind::Car);
  }
  // What may stand beside the folder after any failure or crash.
  void CheckAftermath(bool tempAllowed) const {
    const std::set<std::string> allowed = {"CAR", "CAR.viv", "CAR_0001.viv", "CAR_0002.viv"};
    bool earlierSeen = false;
    for (const std::string& name : NamesIn(dir.Path())) {
      if (name == "_TEMPVIV.$$$") {
        EXPECT_TRUE(tempAllowed);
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
    for (const Member& m : kFolderMembers) EXPECT_EQ(ReadWholeFile(dir / ("CAR/" + m.name)), m.data);
  }
};

TEST(FaultInjection, PackSurvivesEveryFailingDiskCall) {
  for (const Variant& variant : kVariants) {
    const bool sticky = variant.sticky;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(variant.what + std::to_string(n));
      ASSERT_LT(n, kMostCalls);
      PackScene scene;
      testing::RecordingLog log;
      LoggedFiles files;
      testing::FaultyFileSystem disk(n, sticky);
      if (variant.withoutLinks) disk.WithoutLinks();
      const Outcome outcome = PackVIV(scene.index, log, files, disk);
      if (!disk.Failed()) {
        EXPECT_EQ(outcome, Outcome::Completed);
        EXPECT_EQ(ReadWholeFile(scene.dir / "CAR.viv"), scene.expected);
        EXPECT_EQ(ReadWholeFile(scene.dir / "CAR_0002.viv"), "the earlier archive");
        break;
      }
      EXPECT_EQ(outcome, Outcome::Failed);
      const std::string& last = log.lines.back().text;
      EXPECT_TRUE(last == "Fatal Error occured in generating viv-file process ..." ||
                  last.rfind("*** ERROR: ", 0) == 0)
          << last;
      for (const auto& line : log.lines) {
        EXPECT_NE(line.text, "All files imported and Viv-file written to disk.");
      }
      // A temporary file stays only where the log says so, or where removing it failed too.
      const bool named = last.find(scene.dir / "_TEMPVIV.$$$") != std::string::npos;
      scene.CheckAftermath(named || sticky);
    }
  }
}

// Runs the operation in a child process that is killed at disk call k; true once it was.
bool KilledAtCall(int k, bool withoutLinks, Operation operation, const std::string& path) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    testing::RecordingLog log;
    LoggedFiles files;
    testing::FaultyFileSystem disk;
    if (withoutLinks) disk.WithoutLinks();
    disk.onCall = [&](const char*) {
      if (disk.Calls() == k) ::raise(SIGKILL);
    };
    operation(path, log, files, disk);
    ::_exit(0);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(CrashTest, APackKilledAtAnyStepLosesNothing) {
  int total = 0;
  {
    PackScene scene;
    testing::RecordingLog log;
    LoggedFiles files;
    testing::FaultyFileSystem counter;
    ASSERT_EQ(PackVIV(scene.index, log, files, counter), Outcome::Completed);
    total = counter.Calls();
  }
  ASSERT_GT(total, 10);
  for (int k = 1; k <= total; ++k) {
    SCOPED_TRACE("killed at call " + std::to_string(k));
    PackScene scene;
    ASSERT_TRUE(KilledAtCall(k, false, PackVIV, scene.index));
    scene.CheckAftermath(true);
  }
}

// Killed at any disk call, with unnamed files and without them (as on FAT), an unpack leaves
// no member and no index cut short under its own name: at most a hidden staging file. The next
// unpack then completes every member.
TEST(CrashTest, AnUnpackKilledAtAnyStepLeavesNoShortFile) {
  for (const bool unnamed : {true, false}) {
    int total = 0;
    {
      UnpackScene scene;
      testing::RecordingLog log;
      LoggedFiles files;
      testing::FaultyFileSystem counter;
      if (!unnamed) counter.WithoutLinks();
      ASSERT_EQ(ExtractVIV(scene.archive, log, files, counter), Outcome::Completed);
      total = counter.Calls();
    }
    for (int k = 1; k <= total; ++k) {
      SCOPED_TRACE((unnamed ? "unnamed files, killed at call " : "named staging, killed at call ") +
                   std::to_string(k));
      UnpackScene scene;
      const std::string index = scene.dir / "car/car.idx";
      WriteWholeFile(index, "the old index");
      ASSERT_TRUE(KilledAtCall(k, !unnamed, ExtractVIV, scene.archive));
      scene.CheckAftermath();
      const std::string indexBytes = ReadWholeFile(index);
      EXPECT_TRUE(indexBytes == "the old index" || indexBytes.rfind("INDX", 0) == 0) << indexBytes;
      for (const std::string& name : NamesIn(scene.dir / "car")) {
        if (name.rfind(".quarnel-", 0) == 0) fs::remove(scene.dir / ("car/" + name));
      }
      testing::RecordingLog log;
      LoggedFiles files;
      ASSERT_EQ(ExtractVIV(scene.archive, log, files), Outcome::Completed);
      scene.CheckAftermath();
      for (const Member& m : kArchiveMembers) EXPECT_TRUE(fs::exists(scene.dir / ("car/" + m.name))) << m.name;
    }
  }
}

}  // namespace
}  // namespace quarnel
