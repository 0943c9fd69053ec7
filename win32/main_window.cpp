/*
 * Builds the main window and its controls, and connects them with commands_, which does the work.
 * Menu and mouse handlers pass straight to commands_; it is given this object as its WindowSide,
 * through which dialogs, errors and a run's progress come back. dpi_ scales the fonts, glyphs and
 * layout, so ApplyDpi and then Layout have to follow a change to it. The constructor ends by
 * restoring the last place, and CloseNow saves it again before the window is destroyed.
 */
#include "main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <utility>

#include "dpi.h"
#include "ids.h"
#include "quarnel/operations.h"
#include "splash.h"
#include "text.h"
#include "window_procedure.h"
#include "window_texts.h"

namespace quarnel::win32 {
namespace {

// The negative height asks for that many pixels of character height; a positive one would mean the
// whole cell, with its internal leading. The caller owns the font and must delete it.
HFONT PixelFont(const wchar_t* family, int pixels, bool fixedPitch) {
  return ::CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       static_cast<DWORD>((fixedPitch ? FIXED_PITCH : DEFAULT_PITCH) | FF_DONTCARE),
                       family);
}

// "d:\car" where that folder exists; else the dialog's own choice.
std::string OpenStartFolder() {
  const DWORD attributes = ::GetFileAttributesW(Wide(kOpenStartFolder).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // as a folder.
  const bool folder =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return folder ? kOpenStartFolder : "";
}

// Gives null for a command without a hint, such as ID_CopyItem or ID_CancelItem, so callers must
// test the result before using it.
const char* HintOf(UINT command) {
  switch (command) {
    case ID_UnpackItem: return kUnpackHint;
    case ID_PackItem: return kPackHint;
    case ID_VerifyItem: return kVerifyHint;
    case ID_CreateItem: return kCreateHint;
    case ID_LookInsideItem: return kLookInsideHint;
    case ID_ExtractItem: return kExtractHint;
    case ID_SaveArchiveItem: return kSaveArchiveHint;
    case ID_SaveAsItem: return kSaveAsHint;
    case ID_UndoItem: return kUndoHint;
    case ID_AddFilesItem: return kAddFilesHint;
    case ID_FileTypesItem: return kFileTypesHint;
    case ID_FindItem: return kFindHint;
    case ID_CompareItem: return kCompareHint;
    case ID_ChangedOnlyItem: return kChangedOnlyHint;
    case ID_EndCompareItem: return kEndCompareHint;
    case ID_OverlayItem: return kOverlayHint;
    case ID_RedoItem: return kRedoHint;
    case ID_ExitItem: return kExitHint;
    case ID_AboutItem: return kAboutHint;
    default: return nullptr;
  }
}

}  // namespace

// The order of the steps matters: the controls have to exist before they are attached, given fonts
// or laid out, and commands_ before whatever is built on it. The window stays hidden throughout.
MainWindow::MainWindow(Seams& seams, FileSystem& fs) : seams_(seams), fs_(fs), view_(fs) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = &WindowProcedure<MainWindow>;
  type.hInstance = instance;
  type.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(QUARNEL_ICON));
  type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // A system colour stands in for a class brush as its index plus one; the one keeps index 0 from
  // looking like no brush.
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  type.lpszClassName = kMainClass;
  ::RegisterClassExW(&type);
  // Centred on the primary screen: on one 1920 pixels wide, a window of 800 would start at (1920 -
  // 800) / 2 = 560.
  const int left = (::GetSystemMetrics(SM_CXSCREEN) - kWindowWidth) / 2;
  const int top = (::GetSystemMetrics(SM_CYSCREEN) - kWindowHeight) / 2;
  window_ = ::CreateWindowExW(0, kMainClass, Wide(kCaption).c_str(),
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, left, top, kWindowWidth,
                              kWindowHeight, nullptr, nullptr, instance, this);
  wake_ = window_;
  // Every size of the layout is given at 96 DPI; the window takes its own monitor's.
  dpi_ = DpiOf(window_);
  // The DPI is known only once the window exists, so it is made at the 96-DPI size and then
  // enlarged and centred again. At 144 DPI a width of 800 becomes 1200.
  if (dpi_ != 96) {
    const int width = Scaled(kWindowWidth, dpi_);
    const int height = Scaled(kWindowHeight, dpi_);
    ::SetWindowPos(window_, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                   (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  BuildMenus();
  BuildToolBar();
  // LBS_NODATA works only with the fixed owner-drawn style and without sorting or stored strings,
  // so those styles must change together. LBS_WANTKEYBOARDINPUT sends the list's keystrokes to
  // this window as well. The size stays zero until Layout.
  list_ = ::CreateWindowExW(
      WS_EX_CLIENTEDGE, L"LISTBOX", nullptr,
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_EXTENDEDSEL |
          LBS_OWNERDRAWFIXED | LBS_NODATA | LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT,
      0, 0, 0, 0, window_, reinterpret_cast<HMENU>(ID_Log), instance, nullptr);
  log_.Attach(list_);
  BuildLineTips();
  // The flow is built from *commands_, so the commands must be made first. It gets the view's own
  // session, so both work on the same open archive.
  commands_ = std::make_unique<WindowCommands>(static_cast<WindowSide&>(*this), log_, fs_);
  flow_ = std::make_unique<ArchiveViewFlow>(*commands_, view_.Session(), fs_);
  commands_->SetPackHome(seams_.HomeFolder());
  // The rule is asked at Publish time, not now, so whether the tail is followed can change between
  // two Publish calls.
  log_.follows = [this] { return commands_->Tail().Following(); };
  BuildView();
  // The bar and Cancel lie over it as its siblings: it must not paint over them when its text
  // changes, as it does when one run ends and the next begins.
  statusBar_ = ::CreateWindowExW(
      0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBARS_SIZEGRIP, 0, 0,
      0, 0, window_, reinterpret_cast<HMENU>(ID_StatusBar), instance, nullptr);
  // One panel across the whole bar.
  int whole = -1;
  ::SendMessageW(statusBar_, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&whole));
  runBar_.Create(window_, statusBar_, seams_.Taskbar());
  accessibility_.Attach(
      list_, log_,
      [](void* self, int row) {
        // The lambda captures nothing, as Attach takes a plain function pointer; the window
        // travels as the context argument instead.
        static_cast<MainWindow*>(self)->commands_->OpenLine(
            static_cast<MainWindow*>(self)->log_.LinkAt(row));
      },
      this);
  ::DragAcceptFiles(window_, TRUE);
  accelerators_ = MakeAccelerators();
  // Has to come after the last child is made, because the fonts go to the children that exist at
  // that moment. Layout follows, since the status bar's height, which it measures, can change with
  // the font.
  ApplyDpi();
  Layout();
  commands_->CreateRegistry();
  // Comes last because it loads the remembered files into commands_ and replaces the centred place
  // set above.
  Restore();
}

MainWindow::~MainWindow() {
  // The user data is zeroed before DestroyWindow, which still sends messages such as WM_DESTROY to
  // the window procedure while this object is being taken apart.
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
  // A toolbar does not free the image list it was given, so that is done here, once the toolbar
  // has gone with its parent.
  if (glyphs_ != nullptr) ::ImageList_Destroy(glyphs_);
  if (lineTips_ != nullptr) ::DestroyWindow(lineTips_);
  if (accelerators_ != nullptr) ::DestroyAcceleratorTable(accelerators_);
  ::DeleteObject(windowFont_);
  ::DeleteObject(listFont_);
}

namespace {

// The window's shortcuts, as its accelerator table has them and its menus show them.
struct Shortcut {
  UINT command;
  BYTE flags;
  WORD key;
  // Display text only: nothing derives it from flags and key, so a changed shortcut has to be
  // changed here too.
  const wchar_t* shown;
};
// Modifiers must match exactly, which lets Ctrl+S, Ctrl+Shift+S and Ctrl+Alt+S be three different
// commands. An entry need not have an item in the menu bar: Copy and Cancel are here for their
// keys.
constexpr Shortcut kShortcuts[] = {
    {ID_UnpackItem, FVIRTKEY | FCONTROL, 'O', L"Ctrl+O"},
    {ID_PackItem, FVIRTKEY | FCONTROL, 'S', L"Ctrl+S"},
    {ID_ExitItem, FVIRTKEY | FCONTROL, 'Q', L"Ctrl+Q"},
    {ID_LookInsideItem, FVIRTKEY | FCONTROL, 'L', L"Ctrl+L"},
    {ID_ExtractItem, FVIRTKEY | FCONTROL, 'E', L"Ctrl+E"},
    {ID_SaveArchiveItem, FVIRTKEY | FCONTROL | FSHIFT, 'S', L"Ctrl+Shift+S"},
    {ID_SaveAsItem, FVIRTKEY | FCONTROL | FALT, 'S', L"Ctrl+Alt+S"},
    {ID_AboutItem, FVIRTKEY, VK_F1, L"F1"},
    {ID_UndoItem, FVIRTKEY | FCONTROL, 'Z', L"Ctrl+Z"},
    {ID_AddFilesItem, FVIRTKEY, VK_INSERT, L"Ins"},
    {ID_FindItem, FVIRTKEY | FCONTROL | FSHIFT, 'F', L"Ctrl+Shift+F"},
    {ID_RedoItem, FVIRTKEY | FCONTROL, 'Y', L"Ctrl+Y"},
    {ID_CopyItem, FVIRTKEY | FCONTROL, 'C', L"Ctrl+C"},
    {ID_CancelItem, FVIRTKEY, VK_ESCAPE, L"Esc"},
};

// A menu item's caption with its shortcut after a tab, where it has one.
std::wstring MenuCaption(UINT command, const char* caption) {
  std::wstring text = Wide(caption);
  for (const Shortcut& shortcut : kShortcuts) {
    // The tab makes Windows set what follows in the menu's shortcut column. A command without an
    // entry keeps its plain caption.
    if (shortcut.command == command) text += std::wstring(L"\t") + shortcut.shown;
  }
  return text;
}

}  // namespace

HACCEL MainWindow::MakeAccelerators() {
  std::vector<ACCEL> table;
  for (const Shortcut& shortcut : kShortcuts) {
    // ACCEL holds the command in 16 bits, so an id above 65535 would be cut short by the cast.
    table.push_back({shortcut.flags, shortcut.key, static_cast<WORD>(shortcut.command)});
  }
  return ::CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
}

// The menu handles are not kept: a menu set on a window is destroyed with it, submenus included.
// Later changes to an item have to find it by its command id.
void MainWindow::BuildMenus() {
  HMENU file = ::CreatePopupMenu();
  ::AppendMenuW(file, MF_STRING, ID_UnpackItem, MenuCaption(ID_UnpackItem, kUnpackItem).c_str());
  ::AppendMenuW(file, MF_STRING, ID_PackItem, MenuCaption(ID_PackItem, kPackItem).c_str());
  ::AppendMenuW(file, MF_STRING, ID_VerifyItem, MenuCaption(ID_VerifyItem, kVerifyItem).c_str());
  ::AppendMenuW(file, MF_STRING, ID_CreateItem, MenuCaption(ID_CreateItem, kCreateItem).c_str());
  ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(file, MF_STRING, ID_LookInsideItem,
                MenuCaption(ID_LookInsideItem, kLookInsideItem).c_str());
  ::AppendMenuW(file, MF_STRING, ID_OverlayItem, MenuCaption(ID_OverlayItem, kOverlayItem).c_str());
  ::AppendMenuW(file, MF_STRING | MF_GRAYED, ID_AddFilesItem,
                MenuCaption(ID_AddFilesItem, kAddFilesItem).c_str());
  ::AppendMenuW(file, MF_STRING | MF_GRAYED, ID_ExtractItem,
                MenuCaption(ID_ExtractItem, kExtractItem).c_str());
  ::AppendMenuW(file, MF_STRING | MF_GRAYED, ID_SaveArchiveItem,
                MenuCaption(ID_SaveArchiveItem, kSaveArchiveItem).c_str());
  ::AppendMenuW(file, MF_STRING | MF_GRAYED, ID_SaveAsItem,
                MenuCaption(ID_SaveAsItem, kSaveAsItem).c_str());
  ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(file, MF_STRING, ID_FileTypesItem,
                MenuCaption(ID_FileTypesItem, kFileTypesItem).c_str());
  ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(file, MF_STRING, ID_ExitItem, MenuCaption(ID_ExitItem, kExitItem).c_str());
  HMENU edit = ::CreatePopupMenu();
  ::AppendMenuW(edit, MF_STRING | MF_GRAYED, ID_UndoItem,
                MenuCaption(ID_UndoItem, kUndoItem).c_str());
  ::AppendMenuW(edit, MF_STRING | MF_GRAYED, ID_RedoItem,
                MenuCaption(ID_RedoItem, kRedoItem).c_str());
  ::AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(edit, MF_STRING | MF_GRAYED, ID_FindItem,
                MenuCaption(ID_FindItem, kFindItem).c_str());
  ::AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
  for (const auto& [id, text] :
       {std::pair{ID_CompareItem, kCompareItem}, std::pair{ID_ChangedOnlyItem, kChangedOnlyItem},
        std::pair{ID_EndCompareItem, kEndCompareItem}}) {
    ::AppendMenuW(edit, MF_STRING | MF_GRAYED, id, MenuCaption(id, text).c_str());
  }
  HMENU sortBy = ::CreatePopupMenu();
  // Column c gets the id ID_SortByFirst + c. With 230 as the first and 237 as the archive's order
  // there is room for seven columns; an eighth would take the archive order's id.
  for (int c = 0; c < MemberTable::kColumnCount; ++c) {
    ::AppendMenuW(sortBy, MF_STRING, ID_SortByFirst + c,
                  Wide(MemberTable::SortItemText(static_cast<MemberTable::Column>(c))).c_str());
  }
  ::AppendMenuW(sortBy, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(sortBy, MF_STRING, ID_SortByArchiveOrder,
                Wide(MemberTable::SortItemText(MemberTable::kColumnCount)).c_str());
  HMENU view = ::CreatePopupMenu();
  ::AppendMenuW(view, MF_POPUP, reinterpret_cast<UINT_PTR>(sortBy), Wide(kSortByMenu).c_str());
  HMENU help = ::CreatePopupMenu();
  ::AppendMenuW(help, MF_STRING, ID_AboutItem, MenuCaption(ID_AboutItem, kAboutItem).c_str());
  // Each command's glyph beside it, as on the toolbar: drawn from Glyphs.
  for (const UINT item : {ID_UnpackItem, ID_PackItem}) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP;
    // With this value the system stores no bitmap and asks the window to measure and draw it,
    // through WM_MEASUREITEM and WM_DRAWITEM.
    info.hbmpItem = HBMMENU_CALLBACK;
    ::SetMenuItemInfoW(file, item, FALSE, &info);
  }
  HMENU menuBar = ::CreateMenu();
  ::AppendMenuW(menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), Wide(kFileMenu).c_str());
  ::AppendMenuW(menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), Wide(kEditMenu).c_str());
  ::AppendMenuW(menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), Wide(kViewMenu).c_str());
  ::AppendMenuW(menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), Wide(kHelpMenu).c_str());
  ::SetMenu(window_, menuBar);
}

void MainWindow::BuildToolBar() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  toolBar_ = ::CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                               WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT |
                                   CCS_NORESIZE | CCS_NODIVIDER | WS_BORDER,
                               0, 0, kWindowWidth, kToolBarHeight, window_,
                               reinterpret_cast<HMENU>(ID_ToolBar), instance, nullptr);
  ::SendMessageW(toolBar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  ::SendMessageW(toolBar_, TB_SETINDENT, 5, 0);
  // The buttons show their glyphs only; their captions "&Open" and "&Save" are never shown.
  // Each button's string is what screen readers call it, never drawn: with mixed buttons a
  // button shows its text only where it asks to.
  ::SendMessageW(toolBar_, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
  // Static, so the pointers put into the buttons below stay valid after this method returns.
  static const std::wstring names[2] = {Wide(kUnpackName), Wide(kPackName)};
  TBBUTTON buttons[2] = {};
  // The first field is the glyph's index in the image list: Unpack shows the second picture of the
  // strip and Pack the first, the reverse of the buttons' order.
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
  // With 16-pixel glyphs, 96 DPI uses the small artwork as it is. At 144 DPI the size is 24, so
  // the 32-pixel artwork shrinks; at 192 it fits exactly and the scaling below is skipped; at 288
  // it is stretched to 48.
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
    // Made to match the screen, not a memory DC: a new memory DC holds a monochrome bitmap, and
    // one compatible with it would lose the colours. It is two glyphs wide.
    HBITMAP scaled = ::CreateCompatibleBitmap(screen, 2 * size, size);
    // The old bitmaps are kept to be selected back, because a bitmap cannot be deleted, or used by
    // the image list, while it is still selected into a DC.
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
  // Adding the strip copies it and cuts it into images `size` wide, with magenta as the
  // transparent colour, so the bitmap can be deleted afterwards. The caller owns the returned
  // list.
  HIMAGELIST glyphs = ::ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 2, 0);
  ::ImageList_AddMasked(glyphs, source, RGB(255, 0, 255));
  ::DeleteObject(source);
  return glyphs;
}

// Fonts, glyphs and the log's line height at the window's DPI; called again when it moves to
// a monitor of another DPI.
void MainWindow::ApplyDpi() {
  // The old fonts are kept until the controls have been given the new ones; deleting them sooner
  // would leave controls drawing with a dead handle. On the first call both are null.
  const HFONT oldWindowFont = windowFont_;
  const HFONT oldListFont = listFont_;
  windowFont_ = PixelFont(L"System", Scaled(kFontPixels, dpi_), false);
  listFont_ = PixelFont(L"Courier New", Scaled(kFontPixels, dpi_), true);
  // The window's font to every child, the log's own to the log: at start and at each DPI.
  ::EnumChildWindows(
      window_,
      [](HWND child, LPARAM font) {
        ::SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
        // TRUE carries the enumeration on to the next child; FALSE would leave the rest with their
        // old font.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(windowFont_));
  ::SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(listFont_), TRUE);
  ::SendMessageW(list_, LB_SETITEMHEIGHT, 0, Scaled(LogBox::kItemHeight, dpi_));
  view_.SetFonts(windowFont_, listFont_, dpi_);
  if (oldWindowFont != nullptr) ::DeleteObject(oldWindowFont);
  if (oldListFont != nullptr) ::DeleteObject(oldListFont);
  const HIMAGELIST oldGlyphs = glyphs_;
  glyphs_ = MakeGlyphs();
  ::SendMessageW(toolBar_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(glyphs_));
  // Glyph and margin are scaled apart, each rounded: with 16-pixel glyphs that is 16 + 7 = 23 at
  // 96 DPI, and 24 + 11 = 35 at 144, where 10.5 rounds up.
  const int button = Scaled(kGlyphSize, dpi_) + Scaled(7, dpi_);
  ::SendMessageW(toolBar_, TB_SETBUTTONSIZE, 0, MAKELPARAM(button, button));
  // Destroyed only now that the toolbar has been switched to the new list.
  if (oldGlyphs != nullptr) ::ImageList_Destroy(oldGlyphs);
}

// The status bar places itself when it gets WM_SIZE, so it is sent that first and measured
// afterwards. Toolbar, archive view and log then share what is left above it.
void MainWindow::Layout() {
  RECT client;
  ::GetClientRect(window_, &client);
  ::SendMessageW(statusBar_, WM_SIZE, 0, 0);
  RECT status{};
  ::GetWindowRect(statusBar_, &status);
  const int toolBar = Scaled(kToolBarHeight, dpi_);
  // The taller of the planned height and the bar's real one, so a large font does not push the log
  // under the bar.
  const int statusHeight =
      std::max<int>(Scaled(kStatusBarHeight, dpi_), status.bottom - status.top);
  ::MoveWindow(toolBar_, 0, 0, client.right, toolBar, TRUE);
  // In a window too low for both bars this would be negative, so it stops at zero.
  const int middle = std::max(0, static_cast<int>(client.bottom) - toolBar - statusHeight);
  // The view, once an archive is open, above the log, which keeps the rest.
  const int view = view_.Shown() ? middle * 3 / 5 : 0;
  // The view takes three fifths while shown: of a middle of 500 pixels it gets 300 and the log
  // 200. While it is not shown its area has no height and the log takes everything.
  view_.Layout({0, toolBar, client.right, toolBar + view}, dpi_);
  Place(list_, 0, toolBar + view, client.right, middle - view);
  runBar_.Layout(dpi_);
}

void MainWindow::ShowStatus(const std::wstring& text) { runBar_.SetText(text); }

// A hint shows over the run's text; without one the run's text comes back.
void MainWindow::ShowHintOf(UINT command) {
  const char* hint = HintOf(command);
  ShowStatus(hint != nullptr ? HintStatus(hint) : runBar_.Text());
}

// The window's place and the dialogs' files from the last time, where the place still shows.
void MainWindow::Restore() {
  SettingsStore& store = seams_.Settings();
  // Loaded before the place is looked at, so the dialogs' files come back even when one of the
  // returns below gives the place up.
  LoadDialogFiles(store, *commands_);
  const std::optional<WindowPlace> place = ParsePlace(store.Read(kPlaceKey));
  if (!place) return;
  // A size in 96-DPI units comes back as large on the monitor it opens on, whatever its DPI.
  const UINT there = DpiAt({place->left, place->top}, dpi_);
  // A unitDpi of zero marks a size to be taken as plain pixels. Otherwise 800 units become 1200
  // pixels on a monitor at 144 DPI.
  const int width = place->unitDpi != 0 ? Scaled(place->width, there) : place->width;
  const int height = place->unitDpi != 0 ? Scaled(place->height, there) : place->height;
  const RECT rect{place->left, place->top, place->left + width, place->top + height};
  // A place that touches no monitor, such as one on a screen since unplugged, is dropped and the
  // centred one stays.
  if (::MonitorFromRect(&rect, MONITOR_DEFAULTTONULL) == nullptr) return;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  ::GetWindowPlacement(window_, &placement);
  placement.rcNormalPosition = rect;
  // Keeps the window hidden while its place is set; whether it was maximised is only noted, for
  // when it is shown.
  placement.showCmd = SW_HIDE;
  ::SetWindowPlacement(window_, &placement);
  maximised_ = place->maximised;
}

// Needs a living window, as it reads the placement from it; CloseNow therefore calls it before
// DestroyWindow.
void MainWindow::Remember() {
  SettingsStore& store = seams_.Settings();
  SaveDialogFiles(store, *commands_);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!::GetWindowPlacement(window_, &placement)) return;
  // The normal position is the restored one even while the window is maximised, so the full-screen
  // size is never saved as its own. Left and top stay in pixels; width and height become 96-DPI
  // units, 1200 at 144 DPI being saved as 800.
  const RECT& rect = placement.rcNormalPosition;
  store.Write(kPlaceKey, PlaceText({rect.left, rect.top, Unscaled(rect.right - rect.left, dpi_),
                                    Unscaled(rect.bottom - rect.top, dpi_),
                                    placement.showCmd == SW_SHOWMAXIMIZED}));
}

void MainWindow::OnUnpack() { commands_->Unpack(); }

void MainWindow::OnPack() { commands_->Pack(); }

void MainWindow::OnVerify() { commands_->Verify(); }

void MainWindow::OnCreateArchive() { commands_->CreateFromFolder(); }

// Goes through WM_CLOSE, as the title bar's close button does, so both ways out are handled in one
// place.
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
  // The last archive's folder comes first. Without one the fixed start folder is tried, and an
  // empty result leaves the choice to the dialog.
  const std::string folder = lastArchive.empty() ? OpenStartFolder() : FolderOf(lastArchive);
  FileDialog dialog{title, kOpenFilter, folder, FileNameOf(lastArchive),
                    commands_->ArchiveFilter()};
  std::optional<std::string> path = seams_.Choose(window_, dialog);
  // The filter the user picked stays, whether or not a file was chosen.
  commands_->SetArchiveFilter(dialog.filterIndex);
  return path;
}

std::optional<std::string> MainWindow::ChooseIndex(const PackStart& start) {
  FileDialog dialog{kPackTitle, kPackFilter, start.folder, start.fileName};
  return seams_.Choose(window_, dialog);
}

bool MainWindow::OpenFile(const std::string& path) { return seams_.Open(window_, path); }

void MainWindow::ShowError(const std::string& text) { seams_.Warn(window_, "Error", text); }

void MainWindow::ShowStatus(const std::string& text) { ShowStatus(Wide(text)); }

void MainWindow::CloseNow() {
  Remember();
  ::DestroyWindow(window_);
}

// A message of the program's own to the window, which polls the run at once; a window already
// gone takes no message, and nothing happens.
void MainWindow::WakeFromRun() { ::PostMessageW(wake_, kWakeMessage, 0, 0); }

bool MainWindow::AskToCancel() { return seams_.Ask(window_, kAskCancelTitle, kAskCancelText); }

bool MainWindow::AskToCancelAll(std::size_t waiting) {
  return !seams_.AskTwoWays(window_, kAskWhichTitle, StopWaitingText(waiting), kStopThemButton,
                            kRunThemButton);
}

bool MainWindow::AskForRun(const std::string& question) {
  log_.Publish();  // the run's lines so far, behind the box
  return seams_.Ask(window_, kAskRunTitle, question);
}

void MainWindow::ShowRun(const RunState& state) {
  // The timer is touched only when running starts or stops. That is seen by comparing the new
  // state with the one the run bar still holds, so runBar_.Show must stay last. At 16 ms the run
  // is polled about 60 times a second.
  if (state.running && !runBar_.Running()) ::SetTimer(window_, ID_PollTimer, 16, nullptr);
  if (!state.running && runBar_.Running()) ::KillTimer(window_, ID_PollTimer);
  runBar_.Show(state, dpi_);
}

// Lines still pending are published before anything else, so the end of the run is on show. The
// focus moves only if this window is the active one, so a box in front of it keeps its own.
void MainWindow::RunEnded() {
  log_.Publish();
  SaveEnded();
  // Back to the log, so arrows and Enter work on its lines without a click.
  if (::GetActiveWindow() == window_) ::SetFocus(list_);
}

LRESULT MainWindow::Notify(const NMHDR& header) {
  // The archive view is asked first; what it handles goes no further, and its result is returned
  // as it stands.
  if (LRESULT result = 0; view_.Notify(header, result)) return result;
  // The log's tooltip is identified by the list's window handle, while the toolbar's tips handled
  // below carry a command id in the same field.
  if (header.code == TTN_GETDISPINFOW && header.idFrom == reinterpret_cast<UINT_PTR>(list_)) {
    auto& info = const_cast<NMTTDISPINFOW&>(reinterpret_cast<const NMTTDISPINFOW&>(header));
    // The tooltip reads the text through this pointer after the method has returned, so a local
    // string would be gone by then.
    static std::wstring tip;
    tip = Wide(log_.TipAt(tipRow_));
    info.lpszText = tip.data();
    return 0;
  }
  if (header.code == TTN_GETDISPINFOW) {
    auto& info = const_cast<NMTTDISPINFOW&>(reinterpret_cast<const NMTTDISPINFOW&>(header));
    static std::wstring tip;
    const char* hint = HintOf(static_cast<UINT>(header.idFrom));
    // An empty text keeps the tooltip from appearing for a command without a hint.
    tip = hint != nullptr ? HintTip(hint) : std::wstring();
    info.lpszText = tip.data();
    return 0;
  }
  if (header.code == TBN_HOTITEMCHANGE) {
    const auto& hot = reinterpret_cast<const NMTBHOTITEM&>(header);
    // When the pointer leaves the toolbar there is no new item, so idNew is not read and the run's
    // text comes back.
    if ((hot.dwFlags & HICF_LEAVING) != 0) {
      ShowStatus(runBar_.Text());
    } else {
      ShowHintOf(static_cast<UINT>(hot.idNew));
    }
  }
  // Zero also lets the toolbar highlight the new hot item; any other answer to TBN_HOTITEMCHANGE
  // would prevent it.
  return 0;
}

}  // namespace quarnel::win32
