// The program block: the main window made hidden, the splash shown modally with its
// countdown, then the main window and the message loop until it closes.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "main_window.h"
#include "splash.h"
#include "text.h"
#include "window_texts.h"

namespace {

// A window program has no console of its own: the answer goes where its output was sent, or to
// the console it was started from, or, started from neither, into a box.
void Answer(const char* text) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (out != nullptr && out != INVALID_HANDLE_VALUE && ::GetFileType(out) != FILE_TYPE_UNKNOWN &&
      ::WriteFile(out, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr)) {
    return;
  }
  const std::wstring wide = quarnel::win32::Wide(text);
  if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
    const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
      ::WriteConsoleW(console, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
      ::CloseHandle(console);
      return;
    }
  }
  ::MessageBoxW(nullptr, wide.c_str(), L"Quarnel", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    const std::wstring first = count == 2 ? arguments[1] : L"";
    const bool typesAsked = count >= 2 && std::wstring(arguments[1]) == L"--file-types";
    const std::wstring types = count == 3 ? arguments[2] : L"";
    ::LocalFree(arguments);
    // "/?" as Windows programs take it, not as the file C:\?.
    if (first == L"--version" || first == L"--help" || first == L"-h" || first == L"/?") {
      Answer(first == L"--version"
                 ? quarnel::kVersionLine
                 : (std::string(quarnel::kUsageText) + quarnel::kFileTypesUsage).c_str());
      return 0;
    }
    // Asked for on the command line, as the File menu asks: "on" or "off", nothing else.
    if (typesAsked) {
      if (types != L"on" && types != L"off") {
        Answer((std::string("quarnel: --file-types takes on or off\n") + quarnel::kFileTypesUsage)
                   .c_str());
        return 2;
      }
      if (!quarnel::win32::ChangeFileTypes(quarnel::win32::DesktopSeams(), types == L"on")) {
        Answer((std::string(quarnel::kFileTypesFailed) + "\n").c_str());
        return 1;
      }
      Answer(types == L"on" ? quarnel::kFileTypesOn : quarnel::kFileTypesOff);
      return 0;
    }
  }
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  quarnel::win32::MainWindow mainWindow;
  quarnel::win32::SplashWindow splash;
  mainWindow.SetAboutWindow(&splash);
  splash.StartTimer();
  splash.ShowModal(nullptr);
  ::ShowWindow(mainWindow.Handle(), mainWindow.StartsMaximised() ? SW_SHOWMAXIMIZED
                                    : show == SW_HIDE            ? SW_SHOWNORMAL
                                                                 : show);
  ::UpdateWindow(mainWindow.Handle());
  ::SetFocus(mainWindow.LogWindow());
  // Files the desktop handed over (dropped onto the program, or "Open with").
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> files;
  // "--unpack" says what a file given here is for, as the Linux window takes it.
  const int first = count > 1 && std::wstring(arguments[1]) == L"--unpack" ? 2 : 1;
  for (int i = first; i < count; ++i) {
    std::wstring full(MAX_PATH * 4, L'\0');
    const DWORD length =
        ::GetFullPathNameW(arguments[i], static_cast<DWORD>(full.size()), full.data(), nullptr);
    full.resize(length > 0 && length < full.size() ? length : 0);
    files.push_back(quarnel::win32::Narrow(full.empty() ? std::wstring(arguments[i]) : full));
  }
  ::LocalFree(arguments);
  if (!files.empty()) mainWindow.OpenFiles(files, first == 2);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (mainWindow.HandleKey(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
