// The driver on Windows: arguments arrive as UTF-16 and go on as UTF-8; output is UTF-8 with
// "\n" line ends as on Linux, and characters on a console.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "console_lines.h"
#include "quarnel/system.h"

namespace {

// cmd hands "*.viv" over as it stands: expanded here, in the argument's own folder, as other
// console programs do. A pattern that matches no file stays, so it is reported as missing.
void AddExpanded(const std::wstring& arg, std::vector<std::string>& args) {
  if (arg.find_first_of(L"*?") == std::wstring::npos) {
    args.push_back(quarnel::Narrow(arg));
    return;
  }
  const std::size_t end = arg.find_last_of(L"\\/:");
  const std::wstring folder = end == std::wstring::npos ? std::wstring() : arg.substr(0, end + 1);
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE search =
      ::FindFirstFileExW(arg.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        names.push_back(folder + found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  if (names.empty()) names.push_back(arg);
  std::sort(names.begin(), names.end());
  for (const std::wstring& name : names) args.push_back(quarnel::Narrow(name));
}

// Started from Explorer (files dropped onto the .exe), the console is the program's own and
// would close with it before anyone read it. Only then is there someone to press Enter: not in
// another program's console, not in a hidden one, not with input from a file or a pipe.
bool HasAVisibleConsoleOfItsOwn() {
  DWORD processes[2];
  if (::GetConsoleProcessList(processes, 2) != 1) return false;
  const HWND console = ::GetConsoleWindow();
  DWORD mode = 0;
  return console != nullptr && ::IsWindowVisible(console) &&
         ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Ctrl+C or Ctrl+Break stops the run as Cancel does; a second one is left to the system, which
// ends the program at once. Every file under a member's name is whole either way.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (quarnel::CancelRequestedBy() != 0) return FALSE;
  quarnel::RequestCancel(SIGINT);
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  // Member names after the archive are the archive's to match, not the disk's.
  const bool members = argc > 1 && quarnel::TakesMemberNames(quarnel::Narrow(argv[1]));
  for (int i = 0; i < argc; ++i) {
    if (i == 0 || (members && i > 2)) {
      args.push_back(quarnel::Narrow(argv[i]));
    } else {
      AddExpanded(argv[i], args);
    }
  }
  std::vector<const char*> pointers;
  for (const std::string& arg : args) pointers.push_back(arg.c_str());
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  // The log in large pieces wherever it goes: the C library leaves a stream to NUL or another
  // character device unbuffered, one write a byte. A console's own buffering is the pump's.
  DWORD mode = 0;
  if (!::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  }
  int status = 0;
  {
    const quarnel::ConsoleOutput console;
    status = quarnel::RunCli(static_cast<int>(pointers.size()), pointers.data(), stdout, stderr);
  }
  const bool filesOnly =
      args.size() > 1 && !quarnel::IsCommand(args[1]) && args[1].rfind('-', 0) != 0;
  if (filesOnly && quarnel::CancelRequestedBy() == 0 && HasAVisibleConsoleOfItsOwn()) {
    std::fputs("\nPress Enter to close this window.\n", stdout);
    std::fflush(stdout);
    std::getchar();
  }
  return status;
}
