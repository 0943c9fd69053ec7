// The program block: the main window made hidden, the splash shown modally with its
// countdown, then the main window and the message loop until it closes.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "main_window.h"
#include "splash.h"
#include "text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  quarnel::win32::MainWindow mainForm;
  quarnel::win32::SplashWindow splash;
  mainForm.SetAboutWindow(&splash);
  splash.StartTimer();
  splash.ShowModal(nullptr);
  ::ShowWindow(mainForm.Handle(), mainForm.StartsMaximised() ? SW_SHOWMAXIMIZED : show == SW_HIDE ? SW_SHOWNORMAL : show);
  ::UpdateWindow(mainForm.Handle());
  ::SetFocus(mainForm.ListBox1());
  // Files the desktop handed over (dropped onto the program, or "Open with").
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> files;
  for (int i = 1; i < count; ++i) {
    std::wstring full(MAX_PATH * 4, L'\0');
    const DWORD length = ::GetFullPathNameW(arguments[i], static_cast<DWORD>(full.size()), full.data(), nullptr);
    full.resize(length > 0 && length < full.size() ? length : 0);
    files.push_back(quarnel::win32::Narrow(full.empty() ? std::wstring(arguments[i]) : full));
  }
  ::LocalFree(arguments);
  if (!files.empty()) mainForm.RunFiles(files);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (mainForm.HandleKey(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
