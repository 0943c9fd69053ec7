// The Win32 window and splash, driven through their messages under Wine (or Windows): found by
// class and caption, checked through what the controls answer, never through pixels.
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "archive_builder.h"
#include "fake_seams.h"
#include "dpi.h"
#include "ids.h"
#include "main_window.h"
#include "splash.h"
#include "text.h"
#include "window_texts.h"
#include "log_texts.h"

namespace quarnel::win32 {
namespace {

using harness::Finish;
using harness::MenuText;
using harness::Pump;
using harness::StatusText;
using harness::Win32Window;

// File, "File types ...": the registration made and taken away only as asked, for this user
// alone; an extension another program holds is left as it is.
TEST_F(Win32Window, FileTypesAreMadeAndTakenAwayAsAsked) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  const auto command = [&] { ::SendMessageW(window.Handle(), WM_COMMAND, ID_FileTypesItem, 0); };
  command();  // cancelled: nothing written
  EXPECT_EQ(seams.fileTypesShown, std::vector<bool>{false});
  EXPECT_TRUE(seams.registry.values.empty());
  seams.fileTypesAnswer = true;
  command();
  EXPECT_TRUE(FileTypesRegistered(seams.registry));
  EXPECT_EQ(seams.registry.changes, 1);  // the shell is told
  EXPECT_EQ(seams.registry.values[L".big|"], kProgId);
  const std::wstring open =
      seams.registry.values[std::wstring(kProgId) + L"\\shell\\open\\command|"];
  EXPECT_NE(open.find(L".exe\" \"%1\""), std::wstring::npos) << Narrow(open);
  EXPECT_NE(seams.registry.values[std::wstring(kProgId) + L"\\shell\\unpack\\command|"].find(
                L" --unpack \"%1\""),
            std::wstring::npos);
  EXPECT_TRUE(seams.shortcut);
  seams.registry.values[L".viv|"] = L"Another.Program";
  seams.fileTypesAnswer = false;
  command();
  EXPECT_EQ(seams.fileTypesShown.back(), false);  // .viv is another's now
  seams.registry.values[L".viv|"] = kProgId;
  command();
  EXPECT_FALSE(FileTypesRegistered(seams.registry));
  EXPECT_FALSE(seams.shortcut);
  EXPECT_EQ(seams.registry.values.count(L".big|"), 0u);
  EXPECT_EQ(seams.registry.values.count(std::wstring(kProgId) + L"|"), 0u);
  UnregisterFileTypes(seams.registry);
  seams.registry.values[L".viv|"] = L"Another.Program";
  UnregisterFileTypes(seams.registry);
  EXPECT_EQ(seams.registry.values[L".viv|"], L"Another.Program");
}

TEST_F(Win32Window, IsFoundByClassAndCaptionWithItsMenuAndHints) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  // Among those of its class and caption: the other window tests may run at the same time.
  bool found = false;
  for (HWND other = nullptr;
       (other = ::FindWindowExW(nullptr, other, kMainClass, Wide(kCaption).c_str())) != nullptr;)
    found = found || other == window.Handle();
  EXPECT_TRUE(found);
  HMENU menu = ::GetMenu(window.Handle());
  EXPECT_EQ(MenuText(menu, 0, MF_BYPOSITION), "&File");
  EXPECT_EQ(MenuText(menu, 1, MF_BYPOSITION), "&Edit");
  EXPECT_EQ(MenuText(menu, 2, MF_BYPOSITION), "&View");
  EXPECT_EQ(MenuText(menu, 3, MF_BYPOSITION), "&Help");
  EXPECT_EQ(MenuText(menu, ID_UndoItem, MF_BYCOMMAND), "&Undo\tCtrl+Z");
  EXPECT_EQ(MenuText(menu, ID_RedoItem, MF_BYCOMMAND), "&Redo\tCtrl+Y");
  EXPECT_EQ(MenuText(menu, ID_SortByFirst + MemberTable::kStored, MF_BYCOMMAND), "Sto&red");
  EXPECT_EQ(MenuText(menu, ID_SortByArchiveOrder, MF_BYCOMMAND), "&Archive order");
  EXPECT_EQ(MenuText(menu, ID_UnpackItem, MF_BYCOMMAND), "&Unpack viv file ...\tCtrl+O");
  EXPECT_EQ(MenuText(menu, ID_PackItem, MF_BYCOMMAND), "&Pack file (Idx->Viv)\tCtrl+S");
  EXPECT_EQ(MenuText(menu, ID_VerifyItem, MF_BYCOMMAND), "&Verify viv file ...");
  EXPECT_EQ(MenuText(menu, ID_CreateItem, MF_BYCOMMAND), "&New archive from folder ...");
  EXPECT_EQ(MenuText(menu, ID_ExitItem, MF_BYCOMMAND), "E&xit\tCtrl+Q");
  EXPECT_EQ(MenuText(menu, ID_AboutItem, MF_BYCOMMAND), "&About...\tF1");
  EXPECT_EQ(::SendMessageW(window.ToolBar(), TB_BUTTONCOUNT, 0, 0), 2);
  for (const UINT item : {ID_UnpackItem, ID_PackItem}) {  // each with its glyph
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP;
    ::GetMenuItemInfoW(menu, item, FALSE, &info);
    EXPECT_EQ(info.hbmpItem, HBMMENU_CALLBACK) << item;
  }
  struct Case {
    UINT item;
    UINT flags;
    const char* status;
  };
  const Case cases[] = {
      {ID_UnpackItem, 0, "Unpack a Viv file"},
      {ID_PackItem, 0, "Pack extracted files to Viv file"},
      {ID_VerifyItem, 0, "Check a Viv file, reading every byte of it"},
      {ID_AboutItem, 0, "Displays program information, version number, and copyright"},
      {0, MF_POPUP, "File related commands"}};
  for (const Case& c : cases) {
    ::SendMessageW(window.Handle(), WM_MENUSELECT, MAKEWPARAM(c.item, c.flags),
                   reinterpret_cast<LPARAM>(menu));
    EXPECT_EQ(StatusText(window.StatusBar()), c.status) << c.item;
  }
}

// New archive from folder: the folder dialog, the save dialog, and the tree packed as a run.
TEST_F(Win32Window, MakesANewArchiveOfAFolderThroughItsCommand) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  std::filesystem::create_directories(std::filesystem::path(dir / "mod/data"));
  testing::WriteWholeFile(dir / "mod/data/x.ini", "x");
  seams.choices = {dir / "mod", dir / "mod.big"};
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_CreateItem, 0);
  Finish(window);
  ASSERT_EQ(seams.seen.size(), 2u);
  EXPECT_EQ(seams.seen[0].title, kCreateTitle);
  EXPECT_EQ(seams.seen[0].kind, FileDialog::Kind::kFolder);
  EXPECT_EQ(seams.seen[1].title, kSaveAsTitle);
  EXPECT_EQ(seams.seen[1].fileName, "mod.big");
  EXPECT_EQ(testing::ReadWholeFile(dir / "mod.big"),
            testing::BuildArchive({{"data\\x.ini", "x"}}, PackKind::Other,
                                  {"BIGF", true, "", std::string()}));
}

TEST_F(Win32Window, UnpacksPacksAndOpensThroughItsCommands) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  testing::WriteWholeFile(dir / "car.viv",
                          testing::BuildArchive({{"a.fce", "12345"}, {"b", ""}}, PackKind::Car));
  seams.choices = {dir / "car.viv", dir / "car/car.idx"};
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_UnpackItem, 0);
  Finish(window);
  ASSERT_EQ(::SendMessageW(window.LogWindow(), LB_GETCOUNT, 0, 0), 9);
  EXPECT_EQ(window.Log().TextAt(4), " 1 Exporting a.fce                    5 bytes");
  EXPECT_EQ(window.Log().CurrentRow(), 6);
  EXPECT_EQ(testing::ReadWholeFile(dir / "car/a.fce"), "12345");

  ::SendMessageW(window.Handle(), WM_COMMAND, ID_PackItem, 0);
  Finish(window);
  ASSERT_EQ(seams.seen.size(), 2u);
  EXPECT_EQ(seams.seen[1].title, kPackTitle);
  EXPECT_EQ(seams.seen[1].folder, dir / "car");
  EXPECT_EQ(seams.seen[1].fileName, "car.idx");
  EXPECT_EQ(window.Log().TextAt(window.Log().LineCount() - 3), testing::kPackDone);

  window.Log().SelectRow(4);
  ::SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(ID_Log, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(window.LogWindow()));
  EXPECT_EQ(seams.opened, std::vector<std::string>{dir / "car/a.fce"});
  window.Log().SelectRow(0);  // a message line opens nothing
  ::SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(ID_Log, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(window.LogWindow()));
  EXPECT_EQ(seams.opened.size(), 1u);
  seams.openWorks = false;
  window.Log().SelectRow(4);
  ::SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(ID_Log, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(window.LogWindow()));
  EXPECT_EQ(seams.warnings,
            std::vector<std::string>{"Error|File type (.fce) not registered in Windows or "
                                     "File not found!\n\n" +
                                     (dir / "car/a.fce")});
}

// Verify from the File menu logs its findings; a pack whose folder lacks members asks before it
// replaces the archive, and No keeps the earlier one.
TEST_F(Win32Window, VerifiesAndAsksBeforeAPackReplacesAnArchiveWithMembersMissing) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  const std::string archive = testing::BuildArchive({{"a", "1"}, {"b", "2"}});
  testing::WriteWholeFile(dir / "car.viv", archive);
  seams.choices = {dir / "car.viv", dir / "car.viv"};
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_VerifyItem, 0);
  Finish(window);
  ASSERT_EQ(seams.seen.size(), 1u);
  EXPECT_EQ(seams.seen[0].title, kVerifyTitle);
  EXPECT_EQ(window.Log().TextAt(window.Log().LineCount() - 3),
            "Verified 2 members: 0 faults, 0 remarks.");

  ::SendMessageW(window.Handle(), WM_COMMAND, ID_UnpackItem, 0);
  Finish(window);
  std::filesystem::remove(dir / "car/b");
  window.RunFiles({dir / "car/car.idx"});
  Finish(window);
  ASSERT_EQ(seams.questions.size(), 1u);
  EXPECT_NE(seams.questions[0].find("the index lists 1 member the folder no longer holds: b"),
            std::string::npos);
  EXPECT_EQ(testing::ReadWholeFile(dir / "car.viv"), archive);
}

int FontHeight(HWND control) {
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
               &font);
  return font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
}

// Every size follows the window's DPI (CTest runs this at 96 and, in a prefix of its own, at
// 144): the main window, the log's font and lines, the glyphs, the splash.
TEST_F(Win32Window, ScalesToItsDpi) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  const UINT dpi = window.Dpi();
  if (const char* expected = std::getenv("QUARNEL_EXPECT_DPI")) {
    EXPECT_EQ(dpi, static_cast<UINT>(std::atoi(expected)));
  }
  RECT outer;
  ::GetWindowRect(window.Handle(), &outer);
  EXPECT_EQ(outer.right - outer.left, Scaled(682, dpi));
  EXPECT_EQ(outer.bottom - outer.top, Scaled(481, dpi));
  EXPECT_EQ(FontHeight(window.LogWindow()), Scaled(13, dpi));
  EXPECT_EQ(::SendMessageW(window.LogWindow(), LB_GETITEMHEIGHT, 0, 0), Scaled(16, dpi));
  const auto glyphs =
      reinterpret_cast<HIMAGELIST>(::SendMessageW(window.ToolBar(), TB_GETIMAGELIST, 0, 0));
  int width = 0, height = 0;
  ::ImageList_GetIconSize(glyphs, &width, &height);
  EXPECT_EQ(width, Scaled(16, dpi));
  RECT list;
  ::GetWindowRect(window.LogWindow(), &list);
  RECT status;
  ::GetWindowRect(window.StatusBar(), &status);
  EXPECT_LE(list.bottom, status.top);  // nothing hidden under the status bar
  // A size kept in 96-DPI units comes back as large at this DPI; one of an older text, which
  // gave none, in the pixels it gave.
  for (const auto& [kept, width] :
       {std::pair{"10 20 700 500 0 96", Scaled(700, dpi)}, std::pair{"10 20 700 500 0", 700}}) {
    seams.settings.values[kPlaceKey] = kept;
    MainWindow again(seams);
    RECT place;
    ::GetWindowRect(again.Handle(), &place);
    EXPECT_EQ(place.right - place.left, width) << kept;
  }
  seams.settings.values.erase(kPlaceKey);
  // It can be made no smaller than its minimum inside, at its DPI.
  MINMAXINFO limits{};
  ::SendMessageW(window.Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  ::SetWindowPos(window.Handle(), nullptr, 0, 0, limits.ptMinTrackSize.x, limits.ptMinTrackSize.y,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT inside;
  ::GetClientRect(window.Handle(), &inside);
  EXPECT_EQ(inside.right, Scaled(kMinimumWidth, dpi));
  EXPECT_EQ(inside.bottom, Scaled(kMinimumHeight, dpi));
  ::GetWindowRect(window.LogWindow(), &list);
  EXPECT_GE(list.bottom - list.top, 3 * Scaled(kLineHeight, dpi));
  SplashWindow splash(seams);
  RECT picture;
  ::GetWindowRect(splash.Handle(), &picture);
  EXPECT_EQ(picture.right - picture.left, Scaled(461, dpi));
  EXPECT_EQ(picture.bottom - picture.top, Scaled(311, dpi));
  EXPECT_LE(splash.VersionTextWidth(), Scaled(59, dpi));  // the version label inside its box
}

// The keyboard as in any Windows program: the log has the focus, Tab goes to the toolbar and
// back, arrows and Enter there run a button; a failed run's reason is its last line's tip.
TEST_F(Win32Window, WorksFromTheKeyboardAndTellsEachLineInItsTip) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  ::ShowWindow(window.Handle(), SW_SHOW);
  ::SetForegroundWindow(window.Handle());
  ::SetFocus(window.Handle());
  EXPECT_EQ(::GetFocus(), window.LogWindow());
  auto key = [&](HWND to, WPARAM which) {
    const MSG message{to, WM_KEYDOWN, which, 0, 0, {}};
    return window.HandleKey(message);
  };
  EXPECT_TRUE(key(window.LogWindow(), VK_TAB));
  EXPECT_EQ(::GetFocus(), window.ToolBar());
  EXPECT_EQ(::SendMessageW(window.ToolBar(), TB_GETHOTITEM, 0, 0), 0);
  EXPECT_TRUE(key(window.ToolBar(), VK_RIGHT));
  EXPECT_TRUE(key(window.ToolBar(), VK_LEFT));
  EXPECT_EQ(::SendMessageW(window.ToolBar(), TB_GETHOTITEM, 0, 0), 0);
  testing::WriteWholeFile(dir / "car.viv", testing::BuildArchive({{"a", "1"}, {"a\\b", "2"}}));
  seams.choices = {dir / "car.viv"};
  EXPECT_TRUE(key(window.ToolBar(), VK_RETURN));  // the first button: Unpack
  Pump();
  Finish(window);
  ASSERT_EQ(seams.seen.size(), 1u);
  EXPECT_EQ(seams.seen[0].title, kOpenTitle);
  EXPECT_EQ(::GetFocus(), window.LogWindow());     // back on the log once the run ended
  EXPECT_FALSE(key(window.LogWindow(), VK_DOWN));  // the list's own
  const int last = window.Log().LineCount() - 1;
  EXPECT_EQ(window.Log().TipAt(last),
            "the member \"a\\b\" needs the folder " + (dir / "car\\a") + ", where a file stands");
  EXPECT_EQ(window.Log().TipAt(0), window.Log().TextAt(0));
  // Copied, the fatal line takes its reason with it (read from the log, not the clipboard,
  // which the other test programs running beside this one use).
  window.Log().SelectRow(last);
  EXPECT_EQ(window.Log().SelectedText(), std::string(window.Log().TextAt(last)) + "\r\n    " +
                                             window.Log().TipAt(last) + "\r\n");

  // The shortcuts the menus show come from the accelerator table, wherever the focus is.
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  ::SetKeyboardState(keys);
  seams.choices = {};  // the person cancels the dialog
  EXPECT_TRUE(key(window.ToolBar(), 'S'));
  keys[VK_CONTROL] = 0;
  ::SetKeyboardState(keys);
  ASSERT_EQ(seams.seen.size(), 2u);
  EXPECT_EQ(seams.seen[1].title, kPackTitle);
}

TEST_F(Win32Window, TheSplashClosesAfterItsCountAndAboutShowsOk) {
  SplashWindow splash(seams);
  if (splash.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  EXPECT_EQ(::FindWindowW(kSplashClass, nullptr), splash.Handle());
  // What screen readers call it, as the Qt window's accessible name.
  EXPECT_EQ(::FindWindowW(kSplashClass, Wide(kAboutName).c_str()), splash.Handle());
  EXPECT_FALSE(::IsWindowVisible(splash.OkButton()));
  EXPECT_LE(splash.VersionTextWidth(),
            Scaled(59, splash.Dpi()));  // inside its box, whatever font stands in
  ::ShowWindow(splash.Handle(), SW_SHOW);
  for (int tick = 0; tick < 5; ++tick) splash.OnTick();
  EXPECT_TRUE(::IsWindowVisible(splash.Handle()));
  splash.OnTick();
  EXPECT_FALSE(::IsWindowVisible(splash.Handle()));
  // About: thirty ticks, waiting in the window's modal loop, close it again.
  for (int tick = 0; tick < 30; ++tick)
    ::PostMessageW(splash.Handle(), WM_TIMER, ID_CountdownTimer, 0);
  splash.ShowAsAbout();
  EXPECT_EQ(splash.SecondsLeft(), 0);
  EXPECT_FALSE(::IsWindowVisible(splash.Handle()));
  EXPECT_TRUE(::GetWindowLongPtrW(splash.OkButton(), GWL_STYLE) & WS_VISIBLE);
  // The link is reached by Tab and opened with Enter, which then does not close the window.
  const MSG tab{splash.Handle(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
  const MSG enter{splash.Handle(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_TRUE(splash.HandleLinkKey(tab));
  EXPECT_TRUE(splash.LinkFocused());
  EXPECT_TRUE(splash.HandleLinkKey(enter));
  EXPECT_EQ(seams.opened, std::vector<std::string>{std::string("http://") + kWebAddress});
  EXPECT_TRUE(splash.HandleLinkKey(tab));
  EXPECT_FALSE(splash.LinkFocused());
  EXPECT_FALSE(splash.HandleLinkKey(enter));  // Enter closes as before
  // Screen readers find the link by its text, over the drawn one, and their activate action
  // (a press of it) opens it; the mouse goes through it to the window.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IAccessible* link = nullptr;
  ASSERT_EQ(::AccessibleObjectFromWindow(splash.LinkButton(), static_cast<DWORD>(OBJID_CLIENT),
                                         __uuidof(IAccessible), reinterpret_cast<void**>(&link)),
            S_OK);
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  ASSERT_EQ(link->get_accName(self, &name), S_OK);
  EXPECT_EQ(Narrow(name), kWebAddress);
  ::SysFreeString(name);
  link->Release();
  ::CoUninitialize();
  ::SendMessageW(splash.LinkButton(), BM_CLICK, 0, 0);  // what the button's action does
  ASSERT_EQ(seams.opened.size(), 2u);
  EXPECT_EQ(seams.opened.back(), std::string("http://") + kWebAddress);
  RECT place;
  ::GetWindowRect(splash.LinkButton(), &place);
  const POINT middle{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
  EXPECT_EQ(::SendMessageW(splash.LinkButton(), WM_NCHITTEST, 0, MAKELPARAM(middle.x, middle.y)),
            HTTRANSPARENT);
  // Left on the link, About opens again with the focus on OK.
  EXPECT_TRUE(splash.HandleLinkKey(tab));
  EXPECT_TRUE(splash.LinkFocused());
  ::PostMessageW(splash.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  splash.ShowAsAbout();
  EXPECT_FALSE(splash.LinkFocused());
  // About closes from the keyboard too: Enter, Escape, and Alt+F4's close.
  for (const UINT message : {UINT{WM_KEYDOWN}, UINT{WM_CLOSE}}) {
    for (const WPARAM which : {WPARAM{VK_RETURN}, WPARAM{VK_ESCAPE}}) {
      ::PostMessageW(splash.Handle(), message, which, 0);
      const ULONGLONG start = ::GetTickCount64();
      splash.ShowAsAbout();
      EXPECT_FALSE(::IsWindowVisible(splash.Handle())) << message << " " << which;
      // Closed as a click closes it, long before its thirty seconds.
      EXPECT_EQ(splash.SecondsLeft(), 0);
      EXPECT_LT(::GetTickCount64() - start, 20000u) << message << " " << which;
    }
  }
}

}  // namespace
}  // namespace quarnel::win32
