#include "main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <utility>

#include "dpi.h"
#include "ids.h"
#include "quarnel/paths.h"
#include "splash.h"
#include "text.h"
#include "window_procedure.h"
#include "window_texts.h"

namespace quarnel::win32 {
namespace {

constexpr int kWidth = 682;
constexpr int kHeight = 481;
constexpr int kToolBarHeight = 30;
constexpr int kStatusHeight = 19;
constexpr int kGlyphSize = 16;

HFONT PixelFont(const wchar_t* family, int pixels, bool fixedPitch) {
  return ::CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       static_cast<DWORD>((fixedPitch ? FIXED_PITCH : DEFAULT_PITCH) | FF_DONTCARE),
                       family);
}

// "d:\car" where that folder exists; else the dialog's own choice.
std::string OpenStartFolder() {
  const DWORD attributes = ::GetFileAttributesW(Wide(kOpenStartFolder).c_str());
  const bool folder =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return folder ? kOpenStartFolder : "";
}

const char* HintOf(UINT command) {
  switch (command) {
    case ID_UnpackItem: return kUnpackHint;
    case ID_PackItem: return kPackHint;
    case ID_VerifyItem: return kVerifyHint;
    case ID_ExitItem: return kExitHint;
    case ID_AboutItem: return kAboutHint;
    default: return nullptr;
  }
}

}  // namespace

MainWindow::MainWindow(Seams& seams, FileSystem& fs) : seams_(seams), fs_(fs) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = &WindowProcedure<MainWindow>;
  type.hInstance = instance;
  type.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(QUARNEL_ICON));
  type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  type.lpszClassName = kMainClass;
  ::RegisterClassExW(&type);
  const int left = (::GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
  const int top = (::GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
  window_ = ::CreateWindowExW(0, kMainClass, Wide(kCaption).c_str(), WS_OVERLAPPEDWINDOW, left, top,
                              kWidth, kHeight, nullptr, nullptr, instance, this);
  wake_ = window_;
  // Every size of the layout is given at 96 DPI; the window takes its own monitor's.
  dpi_ = DpiOf(window_);
  if (dpi_ != 96) {
    const int width = Scaled(kWidth, dpi_);
    const int height = Scaled(kHeight, dpi_);
    ::SetWindowPos(window_, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                   (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  BuildMenus();
  BuildToolBar();
  listBox_ = ::CreateWindowExW(
      WS_EX_CLIENTEDGE, L"LISTBOX", nullptr,
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_EXTENDEDSEL |
          LBS_OWNERDRAWFIXED | LBS_NODATA | LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT,
      0, 0, 0, 0, window_, reinterpret_cast<HMENU>(ID_Log), instance, nullptr);
  log_.Attach(listBox_);
  BuildLineTips();
  commands_ = std::make_unique<WindowCommands>(static_cast<WindowSide&>(*this), log_, fs_);
  commands_->SetPackHome(seams_.HomeFolder());
  log_.follows = [this] { return commands_->Tail().Following(); };
  statusBar_ =
      ::CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0,
                        0, 0, window_, reinterpret_cast<HMENU>(ID_StatusBar), instance, nullptr);
  // One panel across the whole bar.
  int whole = -1;
  ::SendMessageW(statusBar_, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&whole));
  runBar_.Create(window_, statusBar_, seams_.Taskbar());
  accessibility_.Attach(
      listBox_, log_,
      [](void* self, int row) {
        static_cast<MainWindow*>(self)->commands_->OpenLine(
            static_cast<MainWindow*>(self)->log_.LinkAt(row));
      },
      this);
  ::DragAcceptFiles(window_, TRUE);
  ApplyDpi();
  Layout();
  commands_->CreateRegistry();
  Restore();
}

MainWindow::~MainWindow() {
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
  if (glyphs_ != nullptr) ::ImageList_Destroy(glyphs_);
  if (lineTips_ != nullptr) ::DestroyWindow(lineTips_);
  ::DeleteObject(windowFont_);
  ::DeleteObject(listFont_);
}

void MainWindow::BuildMenus() {
  HMENU file = ::CreatePopupMenu();
  ::AppendMenuW(file, MF_STRING, ID_UnpackItem, Wide(kUnpackItem).c_str());
  ::AppendMenuW(file, MF_STRING, ID_PackItem, Wide(kPackItem).c_str());
  ::AppendMenuW(file, MF_STRING, ID_VerifyItem, Wide(kVerifyItem).c_str());
  ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(file, MF_STRING, ID_ExitItem, Wide(kExitItem).c_str());
  HMENU help = ::CreatePopupMenu();
  ::AppendMenuW(help, MF_STRING, ID_AboutItem, Wide(kAboutItem).c_str());
  // Each command's glyph beside it, as on the toolbar: drawn from Glyphs.
  for (const UINT item : {ID_UnpackItem, ID_PackItem}) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP;
    info.hbmpItem = HBMMENU_CALLBACK;
    ::SetMenuItemInfoW(file, item, FALSE, &info);
  }
  HMENU menuBar = ::CreateMenu();
  ::AppendMenuW(menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), Wide(kFileMenu).c_str());
  ::AppendMenuW(menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), Wide(kHelpMenu).c_str());
  ::SetMenu(window_, menuBar);
}

void MainWindow::BuildToolBar() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  toolBar_ = ::CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                               WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT |
                                   CCS_NORESIZE | CCS_NODIVIDER | WS_BORDER,
                               0, 0, kWidth, kToolBarHeight, window_,
                               reinterpret_cast<HMENU>(ID_ToolBar), instance, nullptr);
  ::SendMessageW(toolBar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  ::SendMessageW(toolBar_, TB_SETINDENT, 5, 0);
  // The buttons show their glyphs only; their captions "&Open" and "&Save" are never shown.
  // Each button's string is what screen readers call it, never drawn: with mixed buttons a
  // button shows its text only where it asks to.
  ::SendMessageW(toolBar_, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
  static const std::wstring names[2] = {Wide(kUnpackName), Wide(kPackName)};
  TBBUTTON buttons[2] = {};
  buttons[0] = {1,
                ID_UnpackItem,
                TBSTATE_ENABLED,
                BTNS_BUTTON,
                {},
                0,
                reinterpret_cast<INT_PTR>(names[0].c_str())};  // the Unpack button
  buttons[1] = {0,
                ID_PackItem,
                TBSTATE_ENABLED,
                BTNS_BUTTON,
                {},
                0,
                reinterpret_cast<INT_PTR>(names[1].c_str())};  // the Pack button
  ::SendMessageW(toolBar_, TB_ADDBUTTONSW, 2, reinterpret_cast<LPARAM>(buttons));
}

// The glyphs at the window's DPI, from the artwork drawn at 16 or at 32 pixels: the larger
// shrinks, or is stretched pixel for pixel, never blurred from the small one.
HIMAGELIST MainWindow::MakeGlyphs() const {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const int size = Scaled(kGlyphSize, dpi_);
  const bool large = size > kGlyphSize;
  const int drawn = large ? 2 * kGlyphSize : kGlyphSize;
  auto source = static_cast<HBITMAP>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(large ? QUARNEL_GLYPHS_LARGE : QUARNEL_GLYPHS),
                   IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (size != drawn) {
    HDC screen = ::GetDC(nullptr);
    HDC from = ::CreateCompatibleDC(screen);
    HDC to = ::CreateCompatibleDC(screen);
    HBITMAP scaled = ::CreateCompatibleBitmap(screen, 2 * size, size);
    const HGDIOBJ oldFrom = ::SelectObject(from, source);
    const HGDIOBJ oldTo = ::SelectObject(to, scaled);
    // Nearest pixel, so the mask colour stays exact.
    ::SetStretchBltMode(to, COLORONCOLOR);
    ::StretchBlt(to, 0, 0, 2 * size, size, from, 0, 0, 2 * drawn, drawn, SRCCOPY);
    ::SelectObject(from, oldFrom);
    ::SelectObject(to, oldTo);
    ::DeleteDC(from);
    ::DeleteDC(to);
    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(source);
    source = scaled;
  }
  HIMAGELIST glyphs = ::ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 2, 0);
  ::ImageList_AddMasked(glyphs, source, RGB(255, 0, 255));
  ::DeleteObject(source);
  return glyphs;
}

// Fonts, glyphs and the log's line height at the window's DPI; called again when it moves to
// a monitor of another DPI.
void MainWindow::ApplyDpi() {
  const HFONT oldWindowFont = windowFont_;
  const HFONT oldListFont = listFont_;
  windowFont_ = PixelFont(L"System", Scaled(13, dpi_), false);
  listFont_ = PixelFont(L"Courier New", Scaled(13, dpi_), true);
  ::SendMessageW(listBox_, WM_SETFONT, reinterpret_cast<WPARAM>(listFont_), TRUE);
  ::SendMessageW(listBox_, LB_SETITEMHEIGHT, 0, Scaled(LogBox::kItemHeight, dpi_));
  if (oldWindowFont != nullptr) ::DeleteObject(oldWindowFont);
  if (oldListFont != nullptr) ::DeleteObject(oldListFont);
  const HIMAGELIST oldGlyphs = glyphs_;
  glyphs_ = MakeGlyphs();
  ::SendMessageW(toolBar_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(glyphs_));
  const int button = Scaled(kGlyphSize, dpi_) + Scaled(7, dpi_);
  ::SendMessageW(toolBar_, TB_SETBUTTONSIZE, 0, MAKELPARAM(button, button));
  if (oldGlyphs != nullptr) ::ImageList_Destroy(oldGlyphs);
}

void MainWindow::Layout() {
  RECT client;
  ::GetClientRect(window_, &client);
  ::SendMessageW(statusBar_, WM_SIZE, 0, 0);
  RECT status{};
  ::GetWindowRect(statusBar_, &status);
  const int toolBar = Scaled(kToolBarHeight, dpi_);
  const int statusHeight = std::max<int>(Scaled(kStatusHeight, dpi_), status.bottom - status.top);
  ::MoveWindow(toolBar_, 0, 0, client.right, toolBar, TRUE);
  ::MoveWindow(listBox_, 0, toolBar, client.right, client.bottom - toolBar - statusHeight, TRUE);
  runBar_.Layout(dpi_);
}

void MainWindow::ShowStatus(const std::wstring& text) {
  ::SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// A hint shows over the run's text; without one the run's text comes back.
void MainWindow::ShowHintOf(UINT command) {
  const char* hint = HintOf(command);
  ShowStatus(hint != nullptr ? HintStatus(hint) : runBar_.Text());
}

// The window's place and the dialogs' files from the last time, where the place still shows.
void MainWindow::Restore() {
  SettingsStore& store = seams_.Settings();
  LoadDialogFiles(store, *commands_);
  const std::optional<WindowPlace> place = ParsePlace(store.Read(kPlaceKey));
  if (!place) return;
  const RECT rect{place->left, place->top, place->left + place->width, place->top + place->height};
  if (::MonitorFromRect(&rect, MONITOR_DEFAULTTONULL) == nullptr) return;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  ::GetWindowPlacement(window_, &placement);
  placement.rcNormalPosition = rect;
  placement.showCmd = SW_HIDE;
  ::SetWindowPlacement(window_, &placement);
  maximised_ = place->maximised;
}

void MainWindow::Remember() {
  SettingsStore& store = seams_.Settings();
  SaveDialogFiles(store, *commands_);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!::GetWindowPlacement(window_, &placement)) return;
  const RECT& rect = placement.rcNormalPosition;
  store.Write(kPlaceKey,
              PlaceText({rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                         placement.showCmd == SW_SHOWMAXIMIZED}));
}

void MainWindow::OnUnpack() { commands_->Unpack(); }

void MainWindow::OnPack() { commands_->Pack(); }

void MainWindow::OnVerify() { commands_->Verify(); }

void MainWindow::OnExit() { ::SendMessageW(window_, WM_CLOSE, 0, 0); }

void MainWindow::OnAbout() {
  if (about_ != nullptr) about_->ShowAsAbout();
}

void MainWindow::OnLogDoubleClick() {
  const auto row = log_.CurrentRow();
  if (row < 0 || row >= log_.LineCount()) return;
  commands_->OpenLine(log_.LinkAt(row));
}

void MainWindow::RunFiles(const std::vector<std::string>& paths) { commands_->RunFiles(paths); }

std::optional<std::string> MainWindow::ChooseArchive(const std::string& lastArchive,
                                                     const char* title) {
  const std::string folder = lastArchive.empty() ? OpenStartFolder() : FolderOf(lastArchive);
  return seams_.Choose(window_, {title, kOpenFilter, folder, FileNameOf(lastArchive)});
}

std::optional<std::string> MainWindow::ChooseIndex(const SaveStart& start) {
  return seams_.Choose(window_, {kSaveTitle, kSaveFilter, start.folder, start.fileName});
}

bool MainWindow::OpenFile(const std::string& path) { return seams_.Open(window_, path); }

void MainWindow::ShowError(const std::string& text) { seams_.Warn(window_, "Error", text); }

void MainWindow::ShowStatus(const std::string& text) { ShowStatus(Wide(text)); }

void MainWindow::CloseNow() {
  Remember();
  ::DestroyWindow(window_);
}

// A message to the window, which handles it as a tick of its timer; a window already gone
// takes no message, and nothing happens.
void MainWindow::WakeFromRun() { ::PostMessageW(wake_, WM_TIMER, ID_PollTimer, 0); }

bool MainWindow::AskToCancel() { return seams_.Ask(window_, kAskCancelTitle, kAskCancelText); }

bool MainWindow::AskForRun(const std::string& question) {
  log_.Publish();  // the run's lines so far, behind the box
  return seams_.Ask(window_, kAskRunTitle, question);
}

void MainWindow::ShowRun(const RunState& state) {
  if (state.running && !runBar_.Running()) ::SetTimer(window_, ID_PollTimer, 16, nullptr);
  if (!state.running && runBar_.Running()) ::KillTimer(window_, ID_PollTimer);
  runBar_.Show(state, dpi_);
}

void MainWindow::RunEnded() {
  log_.Publish();
  // Back to the log, so arrows and Enter work on its lines without a click.
  if (::GetActiveWindow() == window_) ::SetFocus(listBox_);
}

LRESULT MainWindow::Notify(const NMHDR& header) {
  if (header.code == TTN_GETDISPINFOW && header.idFrom == reinterpret_cast<UINT_PTR>(listBox_)) {
    auto& info = const_cast<NMTTDISPINFOW&>(reinterpret_cast<const NMTTDISPINFOW&>(header));
    static std::wstring tip;
    tip = Wide(log_.TipAt(tipRow_));
    info.lpszText = tip.data();
    return 0;
  }
  if (header.code == TTN_GETDISPINFOW) {
    auto& info = const_cast<NMTTDISPINFOW&>(reinterpret_cast<const NMTTDISPINFOW&>(header));
    static std::wstring tip;
    const char* hint = HintOf(static_cast<UINT>(header.idFrom));
    tip = hint != nullptr ? HintTip(hint) : std::wstring();
    info.lpszText = tip.data();
    return 0;
  }
  if (header.code == TBN_HOTITEMCHANGE) {
    const auto& hot = reinterpret_cast<const NMTBHOTITEM&>(header);
    if ((hot.dwFlags & HICF_LEAVING) != 0) {
      ShowStatus(runBar_.Text());
    } else {
      ShowHintOf(static_cast<UINT>(hot.idNew));
    }
  }
  return 0;
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_SIZE:
      if (listBox_ != nullptr) Layout();
      return 0;
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI: laid out anew, at the size Windows suggests.
      dpi_ = HIWORD(w);
      ApplyDpi();
      const auto& suggested = *reinterpret_cast<const RECT*>(l);
      ::SetWindowPos(window_, nullptr, suggested.left, suggested.top,
                     suggested.right - suggested.left, suggested.bottom - suggested.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      Layout();
      return 0;
    }
    case WM_SETFOCUS:
      // The log has the focus whenever the window has: at start, and on coming back to it.
      if (listBox_ != nullptr) ::SetFocus(listBox_);
      return 0;
    case WM_TIMER:
      if (w == ID_PollTimer) {
        commands_->Poll();
        log_.Publish();
        return 0;
      }
      break;
    case WM_COMMAND:
      if (LOWORD(w) == ID_Log) {
        if (HIWORD(w) == LBN_DBLCLK) OnLogDoubleClick();
        // A selection the user made, by click or key: the tail is followed only from its end.
        if (HIWORD(w) == LBN_SELCHANGE) {
          const auto row = log_.CurrentRow();
          commands_->Tail().UserMoved(row >= 0 && row == log_.LineCount() - 1);
        }
        return 0;
      }
      switch (LOWORD(w)) {
        case ID_UnpackItem: OnUnpack(); return 0;
        case ID_PackItem: OnPack(); return 0;
        case ID_VerifyItem: OnVerify(); return 0;
        case ID_ExitItem: OnExit(); return 0;
        case ID_AboutItem: OnAbout(); return 0;
        case ID_CancelButton:
        case ID_CancelItem: CancelRun(); return 0;
        case ID_CopyItem: CopyLines(); return 0;
        case ID_OpenFolderItem: OpenLineFolder(); return 0;
        case ID_ClearItem: ClearLog(); return 0;
        default: break;
      }
      break;
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(w) == listBox_) {
        ShowLogMenu(l);
        return 0;
      }
      break;
    case WM_MENUSELECT: {
      const UINT item = LOWORD(w);
      const UINT flags = HIWORD(w);
      if (flags == 0xFFFF && l == 0) {
        ShowStatus(runBar_.Text());  // the menu closed
      } else if ((flags & MF_POPUP) != 0) {
        ShowStatus(HintStatus(item == 0 ? kFileMenuHint : kHelpMenuHint));
      } else {
        ShowHintOf(item);
      }
      return 0;
    }
    case WM_MEASUREITEM: {
      auto& measure = *reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      if (measure.CtlType == ODT_MENU) {
        measure.itemWidth = static_cast<UINT>(Scaled(kGlyphSize, dpi_));
        measure.itemHeight = static_cast<UINT>(Scaled(kGlyphSize, dpi_));
      } else {
        measure.itemHeight = static_cast<UINT>(Scaled(LogBox::kItemHeight, dpi_));
      }
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(l);
      if (item.CtlType == ODT_MENU) {
        const int glyph = item.itemID == ID_UnpackItem ? 1 : 0;
        const int top =
            item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - Scaled(kGlyphSize, dpi_)) / 2;
        ::ImageList_Draw(glyphs_, glyph, item.hDC, item.rcItem.left, top, ILD_TRANSPARENT);
      } else if (w == ID_Log) {
        log_.Draw(item);
      }
      return TRUE;
    }
    case WM_VKEYTOITEM:
      // Enter or Return on the selected line opens it, as a double-click does.
      if (LOWORD(w) == VK_RETURN) {
        OnLogDoubleClick();
        return -2;
      }
      return -1;
    case WM_NOTIFY: return Notify(*reinterpret_cast<const NMHDR*>(l));
    case WM_DROPFILES: {
      const auto drop = reinterpret_cast<HDROP>(w);
      std::vector<std::string> files;
      const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        std::wstring name(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        ::DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size()));
        name.resize(name.size() - 1);
        files.push_back(Narrow(name));
      }
      ::DragFinish(drop);
      RunFiles(files);
      return 0;
    }
    case WM_CLOSE:
      if (commands_->AskToClose()) {
        Remember();
        ::DestroyWindow(window_);
      }
      return 0;
    case WM_DESTROY:
      ::KillTimer(window_, ID_PollTimer);
      accessibility_.Detach();
      commands_->ReleaseRegistry();
      window_ = nullptr;
      ::PostQuitMessage(0);
      return 0;
    default: break;
  }
  return ::DefWindowProcW(window_, message, w, l);
}

}  // namespace quarnel::win32
