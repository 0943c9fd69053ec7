// The driver stopped from the terminal: Ctrl+C (SIGINT) and SIGTERM are Cancel, a second one
// ends the program at once, and either way no file stands cut short under its name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "cli.h"
#include "quarnel/operations.h"
#include "disk_helpers.h"
#include "quarnel/file_system.h"
#include "recording_log.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::Member;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

struct Stopped {
  bool signalled = false;  // ended by the signal itself
  int status = -1;         // else its exit status
  std::string out;
};

// Runs the driver with `args`, sends `signal` (`times` times) once it has printed its first
// member lines, and reads the rest of what it prints until it ends.
Stopped RunAndStop(const std::vector<std::string>& args, int signal, int times) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(ends[1], STDOUT_FILENO);
    const int quiet =
        ::open("/dev/null", O_WRONLY);  // the reasons, which the test reads in the log
    ::dup2(quiet, STDERR_FILENO);
    ::close(ends[0]);
    ::close(ends[1]);
    std::vector<char*> argv{const_cast<char*>(QUARNEL_CLI_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(QUARNEL_CLI_PATH, argv.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  Stopped stopped;
  char buffer[4096];
  bool sent = false;
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
    stopped.out.append(buffer, static_cast<std::size_t>(got));
    if (!sent && stopped.out.find("porting m") != std::string::npos) {
      for (int i = 0; i < times; ++i) ::kill(child, signal);
      sent = true;
    }
  }
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  stopped.signalled = WIFSIGNALED(status) && WTERMSIG(status) == signal;
  stopped.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return stopped;
}

std::string LastLine(const std::string& out) {
  const std::size_t end = out.find_last_not_of('\n');
  if (end == std::string::npos) return {};
  const std::size_t start = out.rfind('\n', end);
  return out.substr(start == std::string::npos ? 0 : start + 1,
                    end - (start == std::string::npos ? 0 : start + 1) + 1);
}

class CliSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    members = testing::GenerateMembers(3, 30000, 1, 64);
    archiveBytes = testing::BuildArchive(members);
    WriteWholeFile(dir / "w.viv", archiveBytes);
  }
  // Every file under a member's name holds that member; nothing of ours is left beside them.
  void CheckWholeMembers() const {
    std::size_t whole = 0;
    for (const Member& m : members) {
      const std::string path = dir / ("w/" + m.name);
      if (!fs::exists(path)) continue;
      EXPECT_EQ(ReadWholeFile(path), m.data) << m.name;
      ++whole;
    }
    EXPECT_LT(whole, members.size());
    for (const std::string& name : testing::NamesIn(dir / "w"))
      EXPECT_FALSE(IsStagingName(name)) << name;
  }

  testing::TempDir dir;
  std::vector<Member> members;
  std::string archiveBytes;
};

TEST_F(CliSignalsTest, AnUnpackStopsAsCancelDoesAndExitsWithTheSignalsStatus) {
  struct Case {
    int signal;
    int status;
  };
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
    SCOPED_TRACE(c.signal);
    fs::remove_all(dir / "w");
    const Stopped stopped = RunAndStop({"unpack", dir / "w.viv"}, c.signal, 1);
    EXPECT_FALSE(stopped.signalled);
    EXPECT_EQ(stopped.status, c.status);
    EXPECT_EQ(LastLine(stopped.out),
              "*** CANCELLED: stopped by the user; the files written so far are whole.");
    CheckWholeMembers();
  }
}

TEST_F(CliSignalsTest, APackStopsAsCancelDoesAndLeavesTheEarlierArchiveAndNothingElse) {
  testing::RecordingLog log;
  LoggedFiles files = LoggedFiles::Counting();
  ASSERT_EQ(ExtractVIV(dir / "w.viv", log, files), Outcome::Completed);
  const Stopped stopped = RunAndStop({"pack", dir / "w/w.idx"}, SIGINT, 1);
  EXPECT_EQ(stopped.status, 130);
  EXPECT_EQ(LastLine(stopped.out),
            "*** CANCELLED: stopped by the user; the earlier Viv-file is left as it is.");
  EXPECT_EQ(ReadWholeFile(dir / "w.viv"), archiveBytes);
  EXPECT_EQ(testing::NamesIn(dir.Path()), (std::vector<std::string>{"w", "w.viv"}));
}

// Two at once: the program ends without waiting for the member being written, and still
// nothing stands cut short under a name, nor beside the folder.
TEST_F(CliSignalsTest, ASecondSignalEndsTheProgramAtOnceAndLeavesNoShortFile) {
  const Stopped unpack = RunAndStop({"unpack", dir / "w.viv"}, SIGINT, 2);
  EXPECT_TRUE(unpack.signalled || unpack.status == 130) << unpack.status;
  CheckWholeMembers();

  fs::remove_all(dir / "w");
  testing::RecordingLog log;
  LoggedFiles files = LoggedFiles::Counting();
  ASSERT_EQ(ExtractVIV(dir / "w.viv", log, files), Outcome::Completed);
  const Stopped pack = RunAndStop({"pack", dir / "w/w.idx"}, SIGINT, 2);
  EXPECT_TRUE(pack.signalled || pack.status == 130) << pack.status;
  EXPECT_EQ(ReadWholeFile(dir / "w.viv"), archiveBytes);
  EXPECT_EQ(testing::NamesIn(dir.Path()), (std::vector<std::string>{"w", "w.viv"}));
}

// A stop counts as a cancel only where something asked was left undone: one that came once
// everything was done exits 0, one that kept a file from its run 130. Each case in a child of
// its own, since the stop is the process's.
TEST_F(CliSignalsTest, AStopAfterEverythingWasDoneIsNoCancel) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"list", dir / "w.viv"}, 0},
      {{"unpack", dir / "w.viv", dir / "w.viv"}, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const pid_t child = ::fork();
    if (child == 0) {
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, STDOUT_FILENO);
      ::dup2(quiet, STDERR_FILENO);
      RequestCancel(SIGINT);
      std::vector<const char*> argv{"quarnel-cli"};
      for (const std::string& arg : c.args) argv.push_back(arg.c_str());
      ::_exit(RunCli(static_cast<int>(argv.size()), argv.data(), stdout, stderr));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
  }
  EXPECT_FALSE(fs::exists(dir / "w"));
}

// Two edits of one archive started together: the second waits for the first and then edits
// what it wrote, so both files are in the archive and both runs exit 0.
TEST_F(CliSignalsTest, TwoEditsAtOnceBothLand) {
  WriteWholeFile(dir / "one.txt", "one");
  WriteWholeFile(dir / "two.txt", "two");
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    WriteWholeFile(dir / "w.viv", archiveBytes);
    pid_t children[2];
    const char* files[2] = {"one.txt", "two.txt"};
    for (int i = 0; i < 2; ++i) {
      children[i] = ::fork();
      if (children[i] == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        const std::string file = dir / files[i];
        const std::string archive = dir / "w.viv";
        ::execl(QUARNEL_CLI_PATH, QUARNEL_CLI_PATH, "add", "--no-backup", archive.c_str(),
                file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
    }
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> names;
    for (const VivEntry& entry : testing::DirectoryOf(dir / "w.viv")) names.push_back(entry.Name);
    EXPECT_EQ(std::count(names.begin(), names.end(), "one.txt"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "two.txt"), 1);
  }
}

}  // namespace
}  // namespace quarnel
