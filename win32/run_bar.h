// A run under way in the status bar: "N of M" in its text part, a progress bar and a Cancel
// button at its right, and the same progress on the taskbar button. Idle, the bar holds the
// last run's reason in one part across.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

#include "commands.h"
#include "seams.h"

namespace quarnel::win32 {

class RunBar {
 public:
  RunBar() = default;
  RunBar(const RunBar&) = delete;
  RunBar& operator=(const RunBar&) = delete;

  // `taskbar` may be nothing: the taskbar button then shows no progress.
  void Create(HWND window, HWND statusBar, std::unique_ptr<TaskbarProgress> taskbar);
  // Shows the state; returns the text of the first part (what a hint gives back).
  void Show(const RunState& state, UINT dpi);
  // After the status bar was laid out anew.
  void Layout(UINT dpi);
  // The first part's text (the run's, or a hint over it), cut with an ellipsis to the part's
  // room, whole in the part's tooltip while it is cut.
  void SetText(const std::wstring& text);
  const std::wstring& Text() const { return text_; }
  // The archive view's counts, in a part of their own at the bar's right while no run goes
  // on; empty: none.
  void SetCounts(const std::wstring& counts, UINT dpi);
  std::wstring Counts() const;
  HWND Tip() const { return tip_; }
  HWND Progress() const { return progress_; }
  HWND CancelButton() const { return cancel_; }
  bool Running() const { return running_; }

 private:
  HWND window_ = nullptr;
  HWND statusBar_ = nullptr;
  HWND progress_ = nullptr;
  HWND cancel_ = nullptr;
  std::unique_ptr<TaskbarProgress> taskbar_;
  bool running_ = false;
  std::wstring text_;
  TOOLINFOW TextTool();
  HWND tip_ = nullptr;
  std::wstring shown_;  // the first part's whole text
  std::wstring tipText_;
  std::wstring counts_;
};

}  // namespace quarnel::win32
