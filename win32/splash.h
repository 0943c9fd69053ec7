// The splash window, shown at start with a countdown and again as the About window, with
// Win32: a picture, labels drawn on it, the link with its underline, the OK button and a
// timer. Its countdown is app/'s.
#pragma once

#include <windows.h>

#include "seams.h"
#include "window_logic.h"

namespace quarnel::win32 {

inline constexpr wchar_t kSplashClass[] = L"QuarnelSplashWindow";

class SplashWindow {
 public:
  explicit SplashWindow(Seams& seams = DesktopSeams());
  ~SplashWindow();
  SplashWindow(const SplashWindow&) = delete;
  SplashWindow& operator=(const SplashWindow&) = delete;

  HWND Handle() const { return window_; }
  HWND OkButton() const { return button_; }
  // What screen readers find of the drawn link (see the constructor).
  HWND LinkButton() const { return linkButton_; }
  int SecondsLeft() const { return countdown_.SecondsLeft(); }
  void SetSecondsLeft(int seconds) { countdown_.SetSecondsLeft(seconds); }
  bool LinkHovered() const { return hovered_; }

  // Starts the countdown (six seconds from the start).
  void StartTimer();
  // Shows the window modally over `owner` (which may be none) until it closes.
  void ShowModal(HWND owner);
  // The About command: a longer countdown, the OK button from then on, shown modally.
  void ShowAsAbout();

  void OnTick();
  void OnPictureClick();
  // The version label's text as drawn, in pixels: within its 59-pixel box.
  int VersionTextWidth() const;
  UINT Dpi() const { return dpi_; }
  // Whether the message is a key that closes the window as a dialog's OK or Cancel would.
  bool ClosesByKey(const MSG& message) const;
  // Tab moves the focus to the link (drawn red, with a focus frame) and on; Enter or Space
  // there opens it. True when the key was one of those and is handled.
  bool HandleLinkKey(const MSG& message);
  bool LinkFocused() const { return linkFocused_; }
  void OnLinkEnter();
  void OnLinkLeave();
  void OnLinkClick();

 private:
  template <class Window>
  friend LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT OnMessage(UINT message, WPARAM w, LPARAM l);
  void Paint();
  void Close();
  RECT LinkRect() const;
  HFONT FittingFont(const char* text, int width) const;
  HFONT LabelFont(int pixels) const;
  int S(int pixels) const;  // the picture's pixels at the window's DPI

  Seams& seams_;
  HWND window_ = nullptr;
  HWND button_ = nullptr;
  HWND linkButton_ = nullptr;
  HBITMAP picture_ = nullptr;
  HFONT font_ = nullptr;
  HFONT versionFont_ = nullptr;
  UINT dpi_ = 96;  // font_, or smaller where the label would pass its box
  SplashCountdown countdown_;
  bool hovered_ = false;
  bool linkFocused_ = false;
  bool boxOpen_ = false;
  bool open_ = false;
  int underline_ = 92;
};

}  // namespace quarnel::win32
