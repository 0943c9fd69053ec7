// A run under way in the status bar: "N of M" in its text part, a progress bar and a Cancel
// button at its right, and the same progress on the taskbar button. Idle, the bar holds the
// last run's reason in one part across.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <string>

#include "commands.h"

namespace quarnel::win32 {

class RunBar {
 public:
  RunBar() = default;
  ~RunBar();
  RunBar(const RunBar&) = delete;
  RunBar& operator=(const RunBar&) = delete;

  void Create(HWND window, HWND statusBar);
  // Shows the state; returns the text of the first part (what a hint gives back).
  void Show(const RunState& state, UINT dpi);
  // After the status bar was laid out anew.
  void Layout(UINT dpi);
  const std::wstring& Text() const { return text_; }
  HWND Progress() const { return progress_; }
  HWND CancelButton() const { return cancel_; }
  bool Running() const { return running_; }

 private:
  HWND window_ = nullptr;
  HWND statusBar_ = nullptr;
  HWND progress_ = nullptr;
  HWND cancel_ = nullptr;
  ITaskbarList3* taskbar_ = nullptr;
  bool comStarted_ = false;
  bool running_ = false;
  std::wstring text_;
};

}  // namespace quarnel::win32
