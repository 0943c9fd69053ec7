// The driver on Windows: arguments arrive as UTF-16 and go on as UTF-8, output is UTF-8 with
// "\n" line ends as on Linux.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "quarnel/utf16_windows.h"

namespace {

// Started from Explorer (files dropped onto the .exe), the console is the program's own and
// would close with it before anyone read it.
bool OwnsItsConsole() {
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(quarnel::Narrow(argv[i]));
  std::vector<const char*> pointers;
  for (const std::string& arg : args) pointers.push_back(arg.c_str());
  ::SetConsoleOutputCP(CP_UTF8);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  const int status = quarnel::RunCli(argc, pointers.data(), stdout, stderr);
  const bool filesOnly = args.size() > 1 && args[1] != "unpack" && args[1] != "pack" &&
                         args[1] != "list" && args[1].rfind('-', 0) != 0;
  if (filesOnly && OwnsItsConsole()) {
    std::fputs("\nPress Enter to close this window.\n", stdout);
    std::fflush(stdout);
    std::getchar();
  }
  return status;
}
