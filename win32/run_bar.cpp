/*
 * Shows a run's progress in the window's status bar and on its taskbar button. Create makes the
 * progress bar, the Cancel button and the tooltip, and has to come first because the other methods
 * send messages to those windows. Show takes a run's state, lays the bar out again when a run
 * starts or ends, and passes the new text to SetText. Layout divides the bar by running_ and
 * counts_, a run going before counts, and ends in SetText so that the text is cut to the new room.
 */
#include "run_bar.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "dpi.h"
#include "ids.h"
#include "text.h"
#include "window_texts.h"

namespace quarnel::win32 {
namespace {

// Widths before scaling; Layout scales both to the window's DPI.
constexpr int kProgressWidth = 160;
constexpr int kCancelWidth = 64;
// What the status bar keeps free around a part's text, and the tooltip's one tool.
constexpr int kTextMargins = 8;
constexpr UINT_PTR kTextTool = 1;

// As much of the text as fits `width` in the bar's font, with an ellipsis where it is cut.
std::wstring Elided(HWND bar, const std::wstring& text, int width) {
  // Measured with the bar's own font, since a fresh DC holds the system font and would give other
  // widths.
  const HDC dc = ::GetDC(bar);
  const HGDIOBJ before =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(bar, WM_GETFONT, 0, 0)));
  SIZE whole{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &whole);
  std::wstring shown = text;
  if (whole.cx > width) {
    static constexpr wchar_t kEllipsis[] = L"\u2026";
    SIZE ellipsis{};
    ::GetTextExtentPoint32W(dc, kEllipsis, 1, &ellipsis);
    // Counts the characters that fit beside the ellipsis: with a width of 200 and an ellipsis of
    // 10, those within 190. Where even the ellipsis has no room the limit is 0 and it stands
    // alone.
    INT fits = 0;
    ::GetTextExtentExPointW(dc, text.c_str(), static_cast<int>(text.size()),
                            std::max(0, width - static_cast<int>(ellipsis.cx)), &fits, nullptr,
                            &whole);
    shown = text.substr(0, static_cast<std::size_t>(std::max(0, fits))) + kEllipsis;
  }
  ::SelectObject(dc, before);
  ::ReleaseDC(bar, dc);
  return shown;
}

}  // namespace

void RunBar::Create(HWND window, HWND statusBar, std::unique_ptr<TaskbarProgress> taskbar) {
  taskbar_ = std::move(taskbar);
  window_ = window;
  statusBar_ = statusBar;
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // Children of the window, laid over the status bar, so the button's click reaches the window.
  progress_ =
      ::CreateWindowExW(0, PROGRESS_CLASSW, Wide(kProgressName).c_str(), WS_CHILD, 0, 0, 0, 0,
                        window_, reinterpret_cast<HMENU>(ID_RunProgress), instance, nullptr);
  cancel_ = ::CreateWindowExW(0, L"BUTTON", Wide(kCancelButton).c_str(),
                              WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, window_,
                              reinterpret_cast<HMENU>(ID_CancelButton), instance, nullptr);
  ::SendMessageW(cancel_, WM_SETFONT, ::SendMessageW(statusBar_, WM_GETFONT, 0, 0), FALSE);
  tip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                           WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance, nullptr);
  // TTF_SUBCLASS lets the tooltip watch the status bar's mouse messages itself, so nobody has to
  // relay them. The maximum width set afterwards makes a long text wrap instead of running on in
  // one line.
  TOOLINFOW tool = TextTool();
  tool.uFlags = TTF_SUBCLASS;
  ::SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  ::SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, 600);
}

// The tooltip's one tool: over the first part, with the text it shows.
TOOLINFOW RunBar::TextTool() {
  // The window and the id together name the tool, so each tooltip message must carry the same
  // pair. The text pointer leads into tipText_: set that string first, then call this.
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = statusBar_;
  tool.uId = kTextTool;
  tool.lpszText = tipText_.data();
  return tool;
}

void RunBar::SetText(const std::wstring& text) {
  // The whole text is kept, not the cut one, so that Layout can cut it afresh when the part grows
  // or shrinks.
  shown_ = text;
  RECT part{};
  ::SendMessageW(statusBar_, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part));
  const std::wstring cut = Elided(statusBar_, text, part.right - part.left - kTextMargins);
  ::SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(cut.c_str()));
  // Empty while nothing is cut, and a tooltip with empty text does not appear. The tool's
  // rectangle follows the part, whose width Layout changes.
  tipText_ = cut == text ? std::wstring() : text;
  TOOLINFOW tool = TextTool();
  tool.rect = part;
  ::SendMessageW(tip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
  ::SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void RunBar::Layout(UINT dpi) {
  // The rectangle comes in screen coordinates, but the button and the progress bar are children of
  // the window and are placed in its client coordinates.
  RECT bar{};
  ::GetWindowRect(statusBar_, &bar);
  ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&bar), 2);
  const int cancel = Scaled(kCancelWidth, dpi);
  const int progress = Scaled(kProgressWidth, dpi);
  const int grip = ::GetSystemMetrics(SM_CXVSCROLL);
  if (running_) {
    // With a bar 800 wide, a grip of 17, a button of 64 and a progress bar of 160, the text part
    // ends at 800 - 17 - 64 - 160 - 8 = 551. The 8 is 4 between progress bar and button and 4
    // before the progress bar. The -1 carries the last part to the bar's right edge.
    const int parts[2] = {
        std::max(0, static_cast<int>(bar.right - bar.left) - grip - cancel - progress - 8), -1};
    ::SendMessageW(statusBar_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
  } else if (!counts_.empty()) {
    HDC dc = ::GetDC(statusBar_);
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(statusBar_, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, counts_.c_str(), static_cast<int>(counts_.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(statusBar_, dc);
    // Counts 90 wide with a grip of 17 need 90 + 16 + 17 = 123, so in a bar of 800 the first part
    // ends at 677.
    const int room = static_cast<int>(size.cx) + 2 * kTextMargins + grip;
    const int parts[2] = {std::max(0, static_cast<int>(bar.right - bar.left) - room), -1};
    ::SendMessageW(statusBar_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    ::SendMessageW(statusBar_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(counts_.c_str()));
  } else {
    const int whole = -1;
    ::SendMessageW(statusBar_, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&whole));
  }
  // A bar 22 high gives a button of 18 at offset 2 and a progress bar of 16 at offset 3, both
  // centred. The lower limit of 1 keeps the sizes positive in a very low bar.
  const int height = std::max<int>(1, bar.bottom - bar.top - 4);
  const int right = static_cast<int>(bar.right) - grip;
  const int top = static_cast<int>(bar.top);
  ::SetWindowPos(cancel_, HWND_TOP, right - cancel, top + 2, cancel, height, SWP_NOACTIVATE);
  ::SetWindowPos(progress_, HWND_TOP, right - cancel - 4 - progress, top + 3, progress,
                 std::max(1, height - 2), SWP_NOACTIVATE);
  SetText(shown_);  // cut anew to the part's room
}

void RunBar::SetCounts(const std::wstring& counts, UINT dpi) {
  if (counts == counts_) return;
  // Counts of the same length fit the part they had: only the text changes, as the person
  // types in the filter.
  const bool samePart = !counts_.empty() && counts.size() == counts_.size();
  counts_ = counts;
  // The counts are stored but not drawn, as the second part lies under the progress bar now. The
  // Layout at the run's end shows them.
  if (running_) return;
  if (samePart) {
    ::SendMessageW(statusBar_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(counts_.c_str()));
  } else {
    Layout(dpi);
  }
}

std::wstring RunBar::Counts() const {
  // Outside this state the bar has no part of counts to read.
  if (running_ || counts_.empty()) return {};
  wchar_t text[512] = {};
  ::SendMessageW(statusBar_, SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(text));
  return text;
}

void RunBar::Show(const RunState& state, UINT dpi) {
  // Compared before running_ is overwritten, and running_ is set before Layout, which reads it.
  const bool changed = running_ != state.running;
  running_ = state.running;
  if (changed) Layout(dpi);
  ::ShowWindow(progress_, running_ ? SW_SHOWNA : SW_HIDE);
  ::ShowWindow(cancel_, running_ ? SW_SHOWNA : SW_HIDE);
  ::EnableWindow(cancel_, running_ && !state.cancelling);
  const bool known = state.total >= 0;
  // Marquee while a pack lists its folder, a bar once it knows its members.
  const LONG_PTR style = ::GetWindowLongPtrW(progress_, GWL_STYLE);
  // Equal means the bar is in the wrong mode: known but marquee, or unknown but plain. Otherwise
  // the style is left alone, so repeated calls do not restart the animation.
  if (known == ((style & PBS_MARQUEE) != 0)) {
    ::SetWindowLongPtrW(progress_, GWL_STYLE, known ? style & ~PBS_MARQUEE : style | PBS_MARQUEE);
    ::SendMessageW(progress_, PBM_SETMARQUEE, known ? FALSE : TRUE, 0);
  }
  // The control takes int ranges, so the total is held between 0 and INT32_MAX. An unknown total
  // of -1 becomes 0, and done, held to the total, cannot exceed it.
  const auto total =
      static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(state.total, 0), INT32_MAX));
  const auto done = static_cast<int>(std::min<std::int64_t>(state.done, total));
  ::SendMessageW(progress_, PBM_SETRANGE32, 0, total);
  ::SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(done), 0);
  // text_ keeps the run's own text while SetText may put a hint over it in shown_, so a caller can
  // bring it back from Text().
  text_ = Wide(state.Text());
  SetText(text_);
  if (taskbar_ != nullptr) {
    // The order decides: a run being cancelled shows as paused even when its total is unknown.
    if (!running_) {
      taskbar_->SetState(window_, TBPF_NOPROGRESS);
    } else if (state.cancelling) {
      taskbar_->SetState(window_, TBPF_PAUSED);
    } else if (!known) {
      taskbar_->SetState(window_, TBPF_INDETERMINATE);
    } else {
      taskbar_->SetState(window_, TBPF_NORMAL);
      // The total passed is at least 1, so a run with no members does not hand the taskbar a total
      // of 0.
      taskbar_->SetValue(window_, static_cast<ULONGLONG>(done),
                         static_cast<ULONGLONG>(std::max(total, 1)));
    }
  }
}

}  // namespace quarnel::win32
