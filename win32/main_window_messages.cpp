// The main window's messages, each to a handler of its own.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "dpi.h"
#include "ids.h"
#include "main_window.h"
#include "text.h"
#include "window_texts.h"

namespace quarnel::win32 {

LRESULT MainWindow::OnMessage(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_SIZE: return OnSize();
    case WM_GETMINMAXINFO:
      if (list_ == nullptr) break;  // not made yet: the system's own limits
      return OnMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(l));
    case WM_DPICHANGED: return OnDpiChanged(HIWORD(w), *reinterpret_cast<const RECT*>(l));
    case WM_SETFOCUS: return OnSetFocus();
    case kWakeMessage: return OnPoll();
    case kOverlayMessage: ShowOverlay(); return 0;
    case WM_TIMER:
      if (w == ID_PollTimer) return OnPoll();
      if (w == ID_WatchTimer) {
        view_.TakeInChanged();
        return 0;
      }
      break;
    case WM_COMMAND:
      if (OnCommand(LOWORD(w), HIWORD(w))) return 0;
      break;
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(w) == list_) return OnLogMenu(l);
      if (reinterpret_cast<HWND>(w) == view_.List()) {
        ShowMemberMenu(l);
        return 0;
      }
      break;
    case WM_MENUSELECT: return OnMenuSelect(LOWORD(w), HIWORD(w), l);
    case WM_MEASUREITEM: return OnMeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(l));
    case WM_DRAWITEM: return OnDrawItem(w, *reinterpret_cast<const DRAWITEMSTRUCT*>(l));
    case WM_VKEYTOITEM: return OnLogKey(LOWORD(w));
    case WM_NOTIFY: return Notify(*reinterpret_cast<const NMHDR*>(l));
    case WM_DROPFILES: return OnDropFiles(reinterpret_cast<HDROP>(w));
    case WM_CLOSE: return OnClose();
    case WM_DESTROY: return OnDestroy();
    default: break;
  }
  return ::DefWindowProcW(window_, message, w, l);
}

LRESULT MainWindow::OnSize() {
  if (list_ != nullptr) Layout();
  return 0;
}

// The smallest size the user can drag the window to: its inside at the minimum, scaled to its
// DPI, with the frame and the menu it has now.
LRESULT MainWindow::OnMinMaxInfo(MINMAXINFO& info) const {
  RECT outer{};
  RECT inner{};
  ::GetWindowRect(window_, &outer);
  ::GetClientRect(window_, &inner);
  const int frameWidth = (outer.right - outer.left) - inner.right;
  const int frameHeight = (outer.bottom - outer.top) - inner.bottom;
  info.ptMinTrackSize = {Scaled(kMinimumWidth, dpi_) + frameWidth,
                         Scaled(kMinimumHeight, dpi_) + frameHeight};
  return 0;
}

// Moved to a monitor of another DPI: laid out anew, at the size Windows suggests.
LRESULT MainWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
  dpi_ = dpi;
  ApplyDpi();
  ::SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
  return 0;
}

// The log has the focus whenever the window has: at start, and on coming back to it.
LRESULT MainWindow::OnSetFocus() {
  if (list_ != nullptr) ::SetFocus(list_);
  return 0;
}

// The timer's tick while a run goes on, or the run's own wake-up as it ends.
LRESULT MainWindow::OnPoll() {
  commands_->Poll();
  log_.Publish();
  return 0;
}

bool MainWindow::OnCommand(UINT command, UINT code) {
  if (command == ID_Log) {
    if (code == LBN_DBLCLK) OnLogDoubleClick();
    // A selection the user made, by click or key: the tail is followed only from its end.
    if (code == LBN_SELCHANGE) {
      const auto row = log_.CurrentRow();
      commands_->Tail().UserMoved(row >= 0 && row == log_.LineCount() - 1);
    }
    return true;
  }
  if (view_.Command(command, code)) return true;
  if (command >= ID_SortByFirst && command < ID_SortByFirst + MemberTable::kColumnCount) {
    view_.SortBy(static_cast<MemberTable::Column>(command - ID_SortByFirst));
    return true;
  }
  switch (command) {
    case ID_LookInsideItem: OnLookInside(); return true;
    case ID_ExtractItem: OnExtract(); return true;
    case ID_SaveArchiveItem: OnSaveArchive(); return true;
    case ID_SaveAsItem: OnSaveArchiveAs(); return true;
    case ID_SortByArchiveOrder: view_.SortBy(MemberTable::kColumnCount); return true;
    case ID_AddFilesItem: OnAddFiles(); return true;
    case ID_FileTypesItem: OnFileTypes(); return true;
    case ID_FindItem: OnFind(); return true;
    case ID_CompareItem: OnCompare(); return true;
    case ID_ChangedOnlyItem: OnChangedOnly(); return true;
    case ID_EndCompareItem: OnEndCompare(); return true;
    case ID_OverlayItem: OnOverlay(); return true;
    case ID_UndoItem:
      view_.Undo();
      UpdateEditCommands();
      return true;
    case ID_RedoItem:
      view_.Redo();
      UpdateEditCommands();
      return true;
    case ID_OpenMemberItem: OpenCurrentMember(); return true;
    case ID_RenameMemberItem: view_.RenameCurrent(); return true;
    case ID_DeleteMembersItem: view_.DeleteSelected(); return true;
    case ID_UnpackItem: OnUnpack(); return true;
    case ID_PackItem: OnPack(); return true;
    case ID_VerifyItem: OnVerify(); return true;
    case ID_CreateItem: OnCreateArchive(); return true;
    case ID_ExitItem: OnExit(); return true;
    case ID_AboutItem: OnAbout(); return true;
    case ID_CancelButton: commands_->CancelAsked(); return true;
    case ID_CancelItem: CancelRun(); return true;
    case ID_CopyItem: CopyLines(); return true;
    case ID_OpenFolderItem: OpenLineFolder(); return true;
    case ID_ClearItem: ClearLog(); return true;
    default: return false;
  }
}

LRESULT MainWindow::OnLogMenu(LPARAM at) {
  ShowLogMenu(at);
  return 0;
}

LRESULT MainWindow::OnMenuSelect(UINT item, UINT flags, LPARAM menu) {
  if (flags == 0xFFFF && menu == 0) {
    ShowStatus(runBar_.Text());  // the menu closed
  } else if ((flags & MF_POPUP) != 0) {
    // The menu bar's own popups by their place in it; one within a popup (Sort by) is the
    // View menu's.
    static constexpr const char* kBarHints[] = {kFileMenuHint, kEditMenuHint, kViewMenuHint,
                                                kHelpMenuHint};
    const bool onBar = reinterpret_cast<HMENU>(menu) == ::GetMenu(window_);
    ShowStatus(HintStatus(onBar && item < std::size(kBarHints) ? kBarHints[item] : kViewMenuHint));
  } else {
    ShowHintOf(item);
  }
  return 0;
}

LRESULT MainWindow::OnMeasureItem(MEASUREITEMSTRUCT& measure) const {
  if (measure.CtlType == ODT_MENU) {
    measure.itemWidth = static_cast<UINT>(Scaled(kGlyphSize, dpi_));
    measure.itemHeight = static_cast<UINT>(Scaled(kGlyphSize, dpi_));
  } else {
    measure.itemHeight = static_cast<UINT>(Scaled(LogBox::kItemHeight, dpi_));
  }
  return TRUE;
}

LRESULT MainWindow::OnDrawItem(WPARAM control, const DRAWITEMSTRUCT& item) const {
  if (item.CtlType == ODT_MENU) {
    const int glyph = item.itemID == ID_UnpackItem ? 1 : 0;
    const int top =
        item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - Scaled(kGlyphSize, dpi_)) / 2;
    ::ImageList_Draw(glyphs_, glyph, item.hDC, item.rcItem.left, top, ILD_TRANSPARENT);
  } else if (control == ID_Log) {
    log_.Draw(item);
  }
  return TRUE;
}

// Enter or Return on the selected line opens it, as a double-click does.
LRESULT MainWindow::OnLogKey(UINT key) {
  if (key != VK_RETURN) return -1;
  OnLogDoubleClick();
  return -2;
}

LRESULT MainWindow::OnDropFiles(HDROP drop) {
  std::vector<std::string> files;
  const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring name(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    ::DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size()));
    name.resize(name.size() - 1);
    files.push_back(Narrow(name));
  }
  POINT at{};
  const bool onView = ::DragQueryPoint(drop, &at) != FALSE && view_.Holds(at);
  ::DragFinish(drop);
  if (onView) {
    DropOnView(files);
  } else {
    RunFiles(files);
  }
  return 0;
}

LRESULT MainWindow::OnClose() {
  if (!SettleUnsaved([this] { ::PostMessageW(window_, WM_CLOSE, 0, 0); })) return 0;
  if (commands_->AskToClose()) {
    Remember();
    ::DestroyWindow(window_);
  }
  return 0;
}

LRESULT MainWindow::OnDestroy() {
  ::KillTimer(window_, ID_PollTimer);
  ::KillTimer(window_, ID_WatchTimer);
  accessibility_.Detach();
  commands_->ReleaseRegistry();
  window_ = nullptr;
  ::PostQuitMessage(0);
  return 0;
}

}  // namespace quarnel::win32
