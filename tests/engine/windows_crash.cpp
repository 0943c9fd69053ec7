// The child is this test program started again with the run to do in its environment, and
// it ends itself with TerminateProcess at the chosen call: no destructor, no flush, handles
// closed by the system as after a crash.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "crash.h"
#include "quarnel/system.h"

namespace quarnel::testing {
namespace {

constexpr UINT kKilled = 137;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : value;
}

// Runs before the tests when this process is such a child, and never returns then.
const bool kIsChild = [] {
  const std::string at = Variable("QUARNEL_CRASH_AT");
  if (at.empty()) return false;
  RunUntilKilled(std::atoi(at.c_str()), Variable("QUARNEL_CRASH_NO_LINKS") == "1",
                 Variable("QUARNEL_CRASH_OPERATION"), Variable("QUARNEL_CRASH_PATH"),
                 [] { ::TerminateProcess(::GetCurrentProcess(), kKilled); });
  std::_Exit(0);
}();

}  // namespace

bool KilledAtCall(int k, bool withoutLinks, const std::string& operation, const std::string& path) {
  wchar_t self[MAX_PATH];
  if (::GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) {
    std::fprintf(stderr, "this program's own name is not to be had: error %lu\n",
                 static_cast<unsigned long>(::GetLastError()));
    return false;
  }
  ::SetEnvironmentVariableW(L"QUARNEL_CRASH_AT", std::to_wstring(k).c_str());
  ::SetEnvironmentVariableW(L"QUARNEL_CRASH_NO_LINKS", withoutLinks ? L"1" : L"0");
  ::SetEnvironmentVariableW(L"QUARNEL_CRASH_OPERATION", Wide(operation).c_str());
  ::SetEnvironmentVariableW(L"QUARNEL_CRASH_PATH", Wide(path).c_str());
  // Where a child that was not killed says why: its streams do not reach the test's output.
  wchar_t folder[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, folder);
  const std::wstring report =
      std::wstring(folder) + L"quarnel-crash-" + std::to_wstring(::GetCurrentProcessId()) + L".txt";
  ::DeleteFileW(report.c_str());
  ::SetEnvironmentVariableW(L"QUARNEL_CRASH_REPORT", report.c_str());
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  // Wine under load now and then fails to start a process at once: that is not the run's.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) ::Sleep(200);
    started = ::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &child);
    if (!started) {
      std::fprintf(stderr, "the child did not start: error %lu\n",
                   static_cast<unsigned long>(::GetLastError()));
    }
  }
  ::SetEnvironmentVariableW(L"QUARNEL_CRASH_AT", nullptr);
  if (!started) return false;
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(child.hProcess, &code);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  if (code != kKilled) {
    std::fprintf(stderr, "the child ended with code %lu\n", static_cast<unsigned long>(code));
    if (std::FILE* said = _wfopen(report.c_str(), L"r")) {
      char line[2048] = {};
      if (std::fgets(line, sizeof line, said) != nullptr) std::fprintf(stderr, "%s", line);
      std::fclose(said);
    }
  }
  ::DeleteFileW(report.c_str());
  return code == kKilled;
}

}  // namespace quarnel::testing
