// The driver stopped from the terminal: Ctrl+C (SIGINT) and SIGTERM are Cancel, a second one
// ends the program at once, and either way no file stands cut short under its name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "quarnel/extract_viv.h"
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

}  // namespace
}  // namespace quarnel
