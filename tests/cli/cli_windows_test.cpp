// The Windows driver as Windows starts it: patterns from cmd, and a hidden console.
#include <windows.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "archive_builder.h"
#include "quarnel/system.h"

namespace quarnel {
namespace {

using testing::BuildArchive;
using testing::WriteWholeFile;

std::string Quoted(const std::string& path) {
  std::string quoted(1, '"');
  quoted.append(path).push_back('"');
  return quoted;
}

// Starts the driver with `arguments`, as another program does; the exit code, or -1 when it
// had not ended after `seconds`.
int Start(const std::string& arguments, DWORD flags, DWORD seconds) {
  std::wstring command = Wide(Quoted(testing::HostPath(QUARNEL_CLI_PATH)));
  command.append(L" ").append(Wide(arguments));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                        &startup, &process)) {
    return -2;
  }
  const bool ended = ::WaitForSingleObject(process.hProcess, seconds * 1000) == WAIT_OBJECT_0;
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  if (!ended) ::TerminateProcess(process.hProcess, 1);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return ended ? static_cast<int>(code) : -1;
}

class CliWindowsTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
};

TEST_F(CliWindowsTest, PatternsAreExpandedAsOtherConsolePrograms) {
  WriteWholeFile(dir / "a.viv", BuildArchive({{"x", "1"}}));
  WriteWholeFile(dir / "b.viv", BuildArchive({{"y", "2"}}));
  EXPECT_EQ(Start("unpack " + Quoted(dir / "*.viv"), CREATE_NO_WINDOW, 60), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "a/x"));
  EXPECT_TRUE(std::filesystem::exists(dir / "b/y"));
  EXPECT_EQ(Start("unpack " + Quoted(dir / "none*.viv"), CREATE_NO_WINDOW, 60), 1);
}

// "/?" asks for the help, as of any Windows program, and is no pattern.
TEST_F(CliWindowsTest, SlashQuestionMarkIsTheHelp) {
  EXPECT_EQ(Start("/?", CREATE_NO_WINDOW, 60), 0);
  EXPECT_EQ(Start("extract /?", CREATE_NO_WINDOW, 60), 0);
}

// Started by another program with a console nobody sees, it does not wait for an Enter that
// can never come.
TEST_F(CliWindowsTest, AHiddenConsoleIsNotWaitedOn) {
  WriteWholeFile(dir / "car.viv", BuildArchive({{"x", "1"}}));
  EXPECT_EQ(Start(Quoted(dir / "car.viv"), CREATE_NO_WINDOW, 60), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "car/x"));
}

}  // namespace
}  // namespace quarnel
