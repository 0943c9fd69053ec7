// The log's side of the main window: its line tooltips, scrolling, keys and context menu.
#include "main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "dpi.h"
#include "ids.h"
#include "text.h"
#include "window_texts.h"

namespace quarnel::win32 {

// One tooltip over the log, whose text is the line under the pointer: a failed run's reason
// on its last line, or the line itself, whole.
void MainWindow::BuildLineTips() {
  lineTips_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window_;
  tool.uId = reinterpret_cast<UINT_PTR>(list_);
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  ::SendMessageW(lineTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  ::SendMessageW(lineTips_, TTM_SETMAXTIPWIDTH, 0, 600);
  ::SetWindowSubclass(list_, &MainWindow::ListProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
}

// The log's own messages first: a new line under the pointer takes the old tip away, so the
// next one asks for its own text.
LRESULT CALLBACK MainWindow::ListProcedure(HWND list, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                           DWORD_PTR self) {
  if (message == WM_MOUSEMOVE) {
    auto& window = *reinterpret_cast<MainWindow*>(self);
    const LRESULT hit = ::SendMessageW(list, LB_ITEMFROMPOINT, 0, l);
    const int row = HIWORD(hit) == 0 ? static_cast<int>(LOWORD(hit)) : -1;
    if (row != window.tipRow_) {
      window.tipRow_ = row;
      ::SendMessageW(window.lineTips_, TTM_POP, 0, 0);
    }
  }
  // An owner-drawn list erases nowhere of itself: where it has no lines, what was shown there
  // before (the view's boxes, as the window was laid out anew) would stay.
  if (message == WM_ERASEBKGND) {
    RECT client{};
    ::GetClientRect(list, &client);
    ::FillRect(reinterpret_cast<HDC>(w), &client, ::GetSysColorBrush(COLOR_WINDOW));
    return 1;
  }
  if (message == WM_GETOBJECT && LogAccessibility::AsksForClient(l)) {
    return reinterpret_cast<MainWindow*>(self)->accessibility_.Answer(w);
  }
  if (message == WM_VSCROLL || message == WM_MOUSEWHEEL) {
    const LRESULT result = ::DefSubclassProc(list, message, w, l);
    reinterpret_cast<MainWindow*>(self)->LogScrolled();
    return result;
  }
  return ::DefSubclassProc(list, message, w, l);
}

// Scrolled by the user: the tail is followed again once the last line is in view.
void MainWindow::LogScrolled() {
  RECT client{};
  ::GetClientRect(list_, &client);
  const auto top = static_cast<int>(::SendMessageW(list_, LB_GETTOPINDEX, 0, 0));
  const int rows = std::max(1, static_cast<int>(client.bottom) / Scaled(LogBox::kItemHeight, dpi_));
  commands_->Tail().UserMoved(top + rows >= log_.LineCount());
}

namespace {

// A box a person types in: Escape, Enter and the clipboard's keys are its own.
bool IsEditBox(HWND window) {
  wchar_t type[16] = {};
  ::GetClassNameW(window, type, 16);
  return ::lstrcmpiW(type, L"Edit") == 0;
}

bool IsBoxKey(const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_CHAR) return false;
  if (message.wParam == VK_ESCAPE || message.wParam == VK_RETURN) return true;
  const bool control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
  return control && (message.wParam == 'C' || message.wParam == 'V' || message.wParam == 'X' ||
                     message.wParam == 'A' || message.wParam == 'Z');
}

}  // namespace

bool MainWindow::HandleKey(const MSG& message) {
  // The window's shortcuts, from its accelerator table, wherever the focus is in it.
  MSG key = message;
  const bool inBox = IsEditBox(message.hwnd);
  if (accelerators_ != nullptr && ::GetAncestor(message.hwnd, GA_ROOT) == window_ &&
      !(inBox && IsBoxKey(message)) && ::TranslateAcceleratorW(window_, accelerators_, &key)) {
    return true;
  }
  if (message.message != WM_KEYDOWN) return false;
  // Tab and Shift+Tab go round the window's parts: the toolbar, the view's filter, members
  // and preview while it shows, and the log.
  std::vector<HWND> order{toolBar_};
  if (view_.Shown()) {
    order.push_back(view_.Filter());
    order.push_back(view_.List());
    order.push_back(view_.Preview().Text());
  }
  order.push_back(list_);
  const auto at = std::find(order.begin(), order.end(), message.hwnd);
  if (message.wParam == VK_TAB && at != order.end()) {
    const bool back = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const auto here = static_cast<std::size_t>(at - order.begin());
    std::size_t next = (here + (back ? order.size() - 1 : 1)) % order.size();
    // A part that does not show (the preview's box while a picture shows) is passed over.
    for (std::size_t tried = 0;
         tried < order.size() && (::GetWindowLongPtrW(order[next], GWL_STYLE) & WS_VISIBLE) == 0;
         ++tried)
      next = (next + (back ? order.size() - 1 : 1)) % order.size();
    ::SendMessageW(toolBar_, TB_SETHOTITEM, static_cast<WPARAM>(-1), 0);
    ::SetFocus(order[next]);
    if (order[next] == toolBar_) ::SendMessageW(toolBar_, TB_SETHOTITEM, 0, 0);
    return true;
  }
  if (message.hwnd != list_ && message.hwnd != toolBar_) return false;
  const bool onToolBar = message.hwnd == toolBar_;
  const auto hot = static_cast<int>(::SendMessageW(toolBar_, TB_GETHOTITEM, 0, 0));
  switch (message.wParam) {
    case 'A':  // Ctrl+A: every line, for Copy
      if (onToolBar || (::GetKeyState(VK_CONTROL) & 0x8000) == 0) return false;
      ::SendMessageW(list_, LB_SETSEL, TRUE, -1);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
      if (!onToolBar) return false;
      ::SendMessageW(toolBar_, TB_SETHOTITEM, hot == 0 ? 1 : 0, 0);
      return true;
    case VK_RETURN:
    case VK_SPACE: {
      if (!onToolBar || hot < 0) return false;
      TBBUTTON button{};
      ::SendMessageW(toolBar_, TB_GETBUTTON, static_cast<WPARAM>(hot),
                     reinterpret_cast<LPARAM>(&button));
      ::PostMessageW(window_, WM_COMMAND, static_cast<WPARAM>(button.idCommand), 0);
      return true;
    }
    default: return false;
  }
}

void MainWindow::CopyLines() {
  const std::wstring text = Wide(log_.SelectedText());
  if (text.empty() || !::OpenClipboard(window_)) return;
  ::EmptyClipboard();
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(::GlobalLock(block)));
    ::GlobalUnlock(block);
    if (::SetClipboardData(CF_UNICODETEXT, block) == nullptr) ::GlobalFree(block);
  }
  ::CloseClipboard();
}

void MainWindow::OpenLineFolder() {
  const auto row = log_.CurrentRow();
  if (row >= 0) commands_->OpenLineFolder(log_.LinkAt(row));
}

void MainWindow::ClearLog() {
  if (commands_->ClearLog()) log_.Clear();
}

// At the pointer, or below the selected line when asked from the keyboard (Shift+F10).
void MainWindow::ShowLogMenu(LPARAM at) {
  const auto row = log_.CurrentRow();
  POINT place{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  if (at == -1) {
    RECT item{};
    if (row < 0 || ::SendMessageW(list_, LB_GETITEMRECT, static_cast<WPARAM>(row),
                                  reinterpret_cast<LPARAM>(&item)) == LB_ERR) {
      ::GetClientRect(list_, &item);
    }
    place = {item.left + Scaled(16, dpi_), item.bottom};
    ::ClientToScreen(list_, &place);
  }
  HMENU menu = ::CreatePopupMenu();
  const auto flag = [](bool enabled) {
    return static_cast<UINT>(MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED));
  };
  ::AppendMenuW(menu, flag(row >= 0), ID_CopyItem, (Wide(kCopyItem) + L"\tCtrl+C").c_str());
  ::AppendMenuW(menu, flag(row >= 0 && log_.LinkAt(row) > 0), ID_OpenFolderItem,
                Wide(kOpenFolderItem).c_str());
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, flag(!commands_->Running() && log_.LineCount() > 0), ID_ClearItem,
                Wide(kClearItem).c_str());
  ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, place.x, place.y, 0,
                   window_, nullptr);
  ::DestroyMenu(menu);
}

}  // namespace quarnel::win32
