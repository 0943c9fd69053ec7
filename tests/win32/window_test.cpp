// The Win32 window and splash, driven through their messages under Wine (or Windows): found by
// class and caption, checked through what the controls answer, never through pixels.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include <oleacc.h>

#include "archive_builder.h"
#include "log_accessibility.h"
#include "remembered.h"
#include "dpi.h"
#include "ids.h"
#include "main_window.h"
#include "splash.h"
#include "text.h"
#include "window_texts.h"

namespace quarnel::win32 {
namespace {

class FakeSeams final : public Seams {
 public:
  std::optional<std::string> Choose(HWND, const FileDialog& dialog) override {
    seen.push_back(dialog);
    if (whileChoosing) whileChoosing();
    if (choices.empty()) return std::nullopt;
    std::string choice = choices.front();
    choices.erase(choices.begin());
    return choice;
  }
  bool Open(HWND, const std::string& target) override {
    opened.push_back(target);
    return openWorks;
  }
  void Warn(HWND, const std::string& title, const std::string& text) override {
    warnings.push_back(title + "|" + text);
  }
  bool Ask(HWND, const std::string& title, const std::string& text) override {
    questions.push_back(title + "|" + text);
    return answer;
  }
  SettingsStore& Settings() override { return settings; }
  std::string HomeFolder() override { return "C:\\users\\modder"; }
  // What the taskbar button was told, as "state" or "done/total".
  struct ToldTaskbar final : TaskbarProgress {
    explicit ToldTaskbar(std::vector<std::string>& told) : told(told) {}
    void SetState(HWND, TBPFLAG state) override { told.push_back(std::to_string(state)); }
    void SetValue(HWND, ULONGLONG done, ULONGLONG total) override {
      told.push_back(std::to_string(done) + "/" + std::to_string(total));
    }
    std::vector<std::string>& told;
  };
  std::unique_ptr<TaskbarProgress> Taskbar() override { return std::make_unique<ToldTaskbar>(taskbarTold); }
  std::vector<std::string> taskbarTold;

  class Memory final : public SettingsStore {
   public:
    std::string Read(const char* key) override { return values[key]; }
    void Write(const char* key, const std::string& value) override { values[key] = value; }
    std::map<std::string, std::string> values;
  } settings;
  std::vector<std::string> questions;
  bool answer = false;
  std::function<void()> whileChoosing;  // as a modal dialog would, in its own message loop
  std::vector<std::string> choices;
  std::vector<FileDialog> seen;
  std::vector<std::string> opened;
  std::vector<std::string> warnings;
  bool openWorks = true;
};

std::string StatusText(HWND statusBar) {
  wchar_t text[512] = {};
  ::SendMessageW(statusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
  return Narrow(text);
}

std::string MenuText(HMENU menu, UINT item, UINT by) {
  wchar_t text[256] = {};
  ::GetMenuStringW(menu, item, text, 256, by);
  return Narrow(text);
}

void Pump() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// The message loop, until no run goes on or waits (the window's timer hands the lines on).
void Finish(MainWindow& window) {
  const ULONGLONG start = ::GetTickCount64();
  while ((window.Running() || window.Commands().Waiting()) && ::GetTickCount64() - start < 60000) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    Pump();
  }
}

class Win32Window : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
  }
  testing::TempDir dir;
  FakeSeams seams;
};

TEST_F(Win32Window, IsFoundByClassAndCaptionWithItsMenuAndHints) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  EXPECT_EQ(::FindWindowW(kMainClass, Wide(kCaption).c_str()), window.Handle());
  HMENU menu = ::GetMenu(window.Handle());
  EXPECT_EQ(MenuText(menu, 0, MF_BYPOSITION), "&File");
  EXPECT_EQ(MenuText(menu, 1, MF_BYPOSITION), "&Help");
  EXPECT_EQ(MenuText(menu, ID_FileOpenItem, MF_BYCOMMAND), "&Unpack viv file ...");
  EXPECT_EQ(MenuText(menu, ID_FileSaveItem, MF_BYCOMMAND), "&Pack file (Idx->Viv)");
  EXPECT_EQ(MenuText(menu, ID_FileExitItem, MF_BYCOMMAND), "E&xit");
  EXPECT_EQ(MenuText(menu, ID_HelpAboutItem, MF_BYCOMMAND), "&About...");
  EXPECT_EQ(::SendMessageW(window.ToolBar1(), TB_BUTTONCOUNT, 0, 0), 2);
  for (const UINT item : {ID_FileOpenItem, ID_FileSaveItem}) {  // each with its glyph
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP;
    ::GetMenuItemInfoW(menu, item, FALSE, &info);
    EXPECT_EQ(info.hbmpItem, HBMMENU_CALLBACK) << item;
  }
  struct Case { UINT item; UINT flags; const char* status; };
  const Case cases[] = {{ID_FileOpenItem, 0, "Unpack a Viv file"},
                        {ID_FileSaveItem, 0, "Pack extracted files to Viv file"},
                        {ID_HelpAboutItem, 0, "Displays program information, version number, and copyright"},
                        {0, MF_POPUP, "File related commands"}};
  for (const Case& c : cases) {
    ::SendMessageW(window.Handle(), WM_MENUSELECT, MAKEWPARAM(c.item, c.flags), reinterpret_cast<LPARAM>(menu));
    EXPECT_EQ(StatusText(window.StatusBar()), c.status) << c.item;
  }
}

TEST_F(Win32Window, UnpacksPacksAndOpensThroughItsCommands) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  testing::WriteWholeFile(dir / "car.viv", testing::BuildArchive({{"a.fce", "12345"}, {"b", ""}}, PackKind::Car));
  seams.choices = {dir / "car.viv", dir / "car/car.idx"};
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_FileOpenItem, 0);
  Finish(window);
  ASSERT_EQ(::SendMessageW(window.ListBox1(), LB_GETCOUNT, 0, 0), 9);
  EXPECT_EQ(window.Log().TextAt(4), " 1 Exporting a.fce                    5 bytes");
  EXPECT_EQ(window.Log().CurrentRow(), 6);
  EXPECT_EQ(testing::ReadWholeFile(dir / "car/a.fce"), "12345");

  ::SendMessageW(window.Handle(), WM_COMMAND, ID_FileSaveItem, 0);
  Finish(window);
  ASSERT_EQ(seams.seen.size(), 2u);
  EXPECT_EQ(seams.seen[1].title, kSaveTitle);
  EXPECT_EQ(seams.seen[1].folder, dir / "car");
  EXPECT_EQ(seams.seen[1].fileName, "car.idx");
  EXPECT_EQ(window.Log().TextAt(window.Log().LineCount() - 3), "All files imported and Viv-file written to disk.");

  window.Log().SelectRow(4);
  ::SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(ID_ListBox1, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(window.ListBox1()));
  EXPECT_EQ(seams.opened, std::vector<std::string>{dir / "car/a.fce"});
  window.Log().SelectRow(0);  // a message line opens nothing
  ::SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(ID_ListBox1, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(window.ListBox1()));
  EXPECT_EQ(seams.opened.size(), 1u);
  seams.openWorks = false;
  window.Log().SelectRow(4);
  ::SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(ID_ListBox1, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(window.ListBox1()));
  EXPECT_EQ(seams.warnings, std::vector<std::string>{"Error|File type (.fce) not registered in Windows or "
                                                     "File not found!\n\n" + (dir / "car/a.fce")});
}

int FontHeight(HWND control) {
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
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
  EXPECT_EQ(FontHeight(window.ListBox1()), Scaled(13, dpi));
  EXPECT_EQ(::SendMessageW(window.ListBox1(), LB_GETITEMHEIGHT, 0, 0), Scaled(16, dpi));
  const auto glyphs = reinterpret_cast<HIMAGELIST>(::SendMessageW(window.ToolBar1(), TB_GETIMAGELIST, 0, 0));
  int width = 0, height = 0;
  ::ImageList_GetIconSize(glyphs, &width, &height);
  EXPECT_EQ(width, Scaled(16, dpi));
  RECT list;
  ::GetWindowRect(window.ListBox1(), &list);
  RECT status;
  ::GetWindowRect(window.StatusBar(), &status);
  EXPECT_LE(list.bottom, status.top);  // nothing hidden under the status bar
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
  EXPECT_EQ(::GetFocus(), window.ListBox1());
  auto key = [&](HWND to, WPARAM which) {
    const MSG message{to, WM_KEYDOWN, which, 0, 0, {}};
    return window.HandleKey(message);
  };
  EXPECT_TRUE(key(window.ListBox1(), VK_TAB));
  EXPECT_EQ(::GetFocus(), window.ToolBar1());
  EXPECT_EQ(::SendMessageW(window.ToolBar1(), TB_GETHOTITEM, 0, 0), 0);
  EXPECT_TRUE(key(window.ToolBar1(), VK_RIGHT));
  EXPECT_TRUE(key(window.ToolBar1(), VK_LEFT));
  EXPECT_EQ(::SendMessageW(window.ToolBar1(), TB_GETHOTITEM, 0, 0), 0);
  testing::WriteWholeFile(dir / "car.viv", testing::BuildArchive({{"a", "1"}, {"a\\b", "2"}}));
  seams.choices = {dir / "car.viv"};
  EXPECT_TRUE(key(window.ToolBar1(), VK_RETURN));  // the first button: Unpack
  Pump();
  Finish(window);
  ASSERT_EQ(seams.seen.size(), 1u);
  EXPECT_EQ(seams.seen[0].title, kOpenTitle);
  EXPECT_EQ(::GetFocus(), window.ListBox1());  // back on the log once the run ended
  EXPECT_FALSE(key(window.ListBox1(), VK_DOWN));  // the list's own
  const int last = window.Log().LineCount() - 1;
  EXPECT_EQ(window.Log().TipAt(last), "the member \"a\\b\" needs the folder " + (dir / "car\\a") + ", where a file stands");
  EXPECT_EQ(window.Log().TipAt(0), window.Log().TextAt(0));
}

TEST_F(Win32Window, TheSplashClosesAfterItsCountAndAboutShowsOk) {
  SplashWindow splash(seams);
  if (splash.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  EXPECT_EQ(::FindWindowW(kSplashClass, nullptr), splash.Handle());
  EXPECT_FALSE(::IsWindowVisible(splash.Button1()));
  EXPECT_LE(splash.VersionTextWidth(), Scaled(59, splash.Dpi()));  // inside its box, whatever font stands in
  ::ShowWindow(splash.Handle(), SW_SHOW);
  for (int tick = 0; tick < 5; ++tick) splash.Timer1Timer();
  EXPECT_TRUE(::IsWindowVisible(splash.Handle()));
  splash.Timer1Timer();
  EXPECT_FALSE(::IsWindowVisible(splash.Handle()));
  // About: thirty ticks, waiting in the window's modal loop, close it again.
  for (int tick = 0; tick < 30; ++tick) ::PostMessageW(splash.Handle(), WM_TIMER, ID_Timer1, 0);
  splash.ShowAsAbout();
  EXPECT_EQ(splash.Tag(), 0);
  EXPECT_FALSE(::IsWindowVisible(splash.Handle()));
  EXPECT_TRUE(::GetWindowLongPtrW(splash.Button1(), GWL_STYLE) & WS_VISIBLE);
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
  // About closes from the keyboard too: Enter, Escape, and Alt+F4's close.
  for (const UINT message : {UINT{WM_KEYDOWN}, UINT{WM_CLOSE}}) {
    for (const WPARAM which : {WPARAM{VK_RETURN}, WPARAM{VK_ESCAPE}}) {
      ::PostMessageW(splash.Handle(), message, which, 0);
      const ULONGLONG start = ::GetTickCount64();
      splash.ShowAsAbout();
      EXPECT_FALSE(::IsWindowVisible(splash.Handle())) << message << " " << which;
      // Closed as a click closes it, long before its thirty seconds.
      EXPECT_EQ(splash.Tag(), 0);
      EXPECT_LT(::GetTickCount64() - start, 20000u) << message << " " << which;
    }
  }
}

// A run goes on while a modal dialog is open, a file chosen meanwhile waits for it, Escape
// stops a run after the member being written, and a failure ends with a box whose reason
// stays in the status bar until the next run.
TEST_F(Win32Window, RunsBesideTheWindowWithProgressCancelAndReasons) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  testing::WriteWholeFile(dir / "many.viv", testing::BuildArchive(testing::GenerateMembers(5, 300, 0, 200)));
  testing::WriteWholeFile(dir / "next.viv", testing::BuildArchive({{"n", "1"}}));
  window.RunFiles({dir / "many.viv"});
  EXPECT_TRUE(window.Running());
  std::size_t linesWhileOpen = 0;
  seams.whileChoosing = [&] {
    const ULONGLONG start = ::GetTickCount64();
    while (window.Log().LineCount() < 300 && ::GetTickCount64() - start < 30000) {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
      Pump();  // the dialog's own loop: the window's timer still hands lines on
    }
    linesWhileOpen = static_cast<std::size_t>(window.Log().LineCount());
  };
  seams.choices = {dir / "next.viv"};
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_FileOpenItem, 0);
  seams.whileChoosing = nullptr;
  EXPECT_GE(linesWhileOpen, 300u);  // the run went on, and its lines arrived, while the dialog was open
  Finish(window);
  std::vector<std::string> lines;
  for (int row = 0; row < window.Log().LineCount(); ++row) lines.emplace_back(window.Log().TextAt(row));
  const auto firstDone = std::find(lines.begin(), lines.end(), "All files processed.");
  const auto next = std::find(lines.begin(), lines.end(), "File: (" + (dir / "") + ") next.viv");
  ASSERT_NE(firstDone, lines.end());
  EXPECT_GT(next, firstDone);  // the chosen file waited for the run under way

  // Cancelled with Escape while members 70 KB and more go one by one.
  const std::vector<testing::Member> large = testing::GenerateMembers(6, 200, 70000, 90000);
  testing::WriteWholeFile(dir / "large.viv", testing::BuildArchive(large));
  window.RunFiles({dir / "large.viv"});
  const MSG escape{window.ListBox1(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
  EXPECT_TRUE(window.HandleKey(escape));
  Finish(window);
  EXPECT_EQ(window.Log().TextAt(window.Log().LineCount() - 1),
            "*** CANCELLED: stopped by the user; the files written so far are whole.");
  std::vector<std::string> written = testing::NamesIn(dir / "large");
  std::erase(written, "large.idx");
  EXPECT_LT(written.size(), large.size());
  for (const std::string& name : written) {
    const auto member = std::find_if(large.begin(), large.end(), [&](const auto& m) { return m.name == name; });
    ASSERT_NE(member, large.end()) << name;
    EXPECT_EQ(testing::ReadWholeFile(dir / "large/" + name), member->data) << name;
  }
  EXPECT_FALSE(::IsWindowVisible(window.Run().Progress()));
  EXPECT_TRUE(seams.warnings.empty());
  // The taskbar button showed the runs' progress, paused while cancelling, and none after.
  const auto& told = seams.taskbarTold;
  EXPECT_NE(std::find_if(told.begin(), told.end(), [](const std::string& t) { return t.ends_with("/300"); }), told.end());
  EXPECT_NE(std::find(told.begin(), told.end(), std::to_string(TBPF_NORMAL)), told.end());
  EXPECT_NE(std::find(told.begin(), told.end(), std::to_string(TBPF_PAUSED)), told.end());
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), std::to_string(TBPF_NOPROGRESS));

  // A failure: one box, and its reason held in the status bar, a hint over it giving it back.
  testing::WriteWholeFile(dir / "big4.viv", "BIG4" + std::string(60, '\0'));
  window.RunFiles({dir / "big4.viv"});
  Finish(window);
  ASSERT_EQ(seams.warnings.size(), 1u);
  EXPECT_EQ(seams.warnings[0].rfind("Error|Quarnel could not finish with\n" + (dir / "big4.viv"), 0), 0u);
  const std::string reason = StatusText(window.StatusBar());
  EXPECT_NE(reason.find("BIG4"), std::string::npos) << reason;
  HMENU menu = ::GetMenu(window.Handle());
  ::SendMessageW(window.Handle(), WM_MENUSELECT, MAKEWPARAM(ID_FileOpenItem, 0), reinterpret_cast<LPARAM>(menu));
  EXPECT_EQ(StatusText(window.StatusBar()), "Unpack a Viv file");
  ::SendMessageW(window.Handle(), WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(StatusText(window.StatusBar()), reason);
  window.RunFiles({dir / "next.viv"});
  EXPECT_EQ(StatusText(window.StatusBar()).find("BIG4"), std::string::npos);
  Finish(window);
}

// Closing during a run asks first; the lines follow the tail until the user moves; Copy,
// Clear, the keys, the names screen readers get, and the place kept for the next start.
TEST_F(Win32Window, ClosesAsksFollowsCopiesAndRemembers) {
  testing::WriteWholeFile(dir / "car.viv", testing::BuildArchive(testing::GenerateMembers(7, 100, 70000, 80000)));
  {
    MainWindow window(seams);
    if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
    ::SetWindowPos(window.Handle(), nullptr, 30, 40, 700, 500, SWP_NOZORDER);
    window.RunFiles({dir / "car.viv"});
    ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(seams.questions.size(), 1u);
    EXPECT_TRUE(::IsWindow(window.Handle()));
    Finish(window);
    EXPECT_EQ(window.Log().TextAt(window.Log().LineCount() - 3), "All files processed.");  // No: it went on

    // The user picks a line higher up: new lines leave it; End comes back to the tail.
    window.Log().SelectRow(2);
    ::SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(ID_ListBox1, LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(window.ListBox1()));
    window.Log().AppendLine("later");
    window.Log().SelectLastLine();
    window.Log().Publish();
    EXPECT_EQ(window.Log().CurrentRow(), 2);
    // Shift with a click or the arrows selects more: Copy takes them all.
    ::SendMessageW(window.ListBox1(), LB_SELITEMRANGE, TRUE, MAKELPARAM(2, 4));
    window.CopyLines();
    ASSERT_TRUE(::OpenClipboard(window.Handle()));
    const auto text = static_cast<const wchar_t*>(::GlobalLock(::GetClipboardData(CF_UNICODETEXT)));
    EXPECT_EQ(Narrow(text != nullptr ? text : L""), std::string(window.Log().TextAt(2)) + "\r\n" +
                                                         std::string(window.Log().TextAt(3)) + "\r\n" +
                                                         std::string(window.Log().TextAt(4)) + "\r\n");
    ::GlobalUnlock(::GetClipboardData(CF_UNICODETEXT));
    ::CloseClipboard();
    window.Log().SelectRow(window.Log().LineCount() - 1);
    ::SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(ID_ListBox1, LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(window.ListBox1()));
    window.Log().AppendLine("later still");
    window.Log().SelectLastLine();
    window.Log().Publish();
    EXPECT_EQ(window.Log().CurrentRow(), window.Log().LineCount() - 1);

    // What a screen reader is told: the list and its lines, through the system's own calls.
    IAccessible* list = nullptr;
    ASSERT_EQ(::AccessibleObjectFromWindow(window.ListBox1(), static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                           reinterpret_cast<void**>(&list)),
              S_OK);
    auto name = [&](LONG child) {
      VARIANT id{};
      id.vt = VT_I4;
      id.lVal = child;
      BSTR text = nullptr;
      std::string got = SUCCEEDED(list->get_accName(id, &text)) && text != nullptr ? Narrow(text) : "(none)";
      ::SysFreeString(text);
      return got;
    };
    EXPECT_EQ(name(CHILDID_SELF), "Log");
    EXPECT_EQ(name(5), window.Log().TextAt(4));
    LONG children = 0;
    list->get_accChildCount(&children);
    EXPECT_EQ(children, window.Log().LineCount());
    VARIANT role{};
    VARIANT five{};
    five.vt = VT_I4;
    five.lVal = 5;
    list->get_accRole(five, &role);
    EXPECT_EQ(role.lVal, ROLE_SYSTEM_LISTITEM);
    ::SetFocus(window.ListBox1());
    window.Log().SelectRow(4);
    VARIANT focus{};
    list->get_accFocus(&focus);
    EXPECT_EQ(focus.vt, VT_I4);
    EXPECT_EQ(focus.lVal, 5);
    list->accDoDefaultAction(five);  // opens the line, as Enter does
    EXPECT_EQ(seams.opened.back(), window.Files()->At(window.Log().LinkAt(4)));
    list->Release();
    // The toolbar's buttons by what they do: their strings, never drawn, are what Windows'
    // toolbar tells a screen reader (Wine's tells none).
    for (const auto& [command, expected] : {std::pair<UINT, const char*>{ID_FileOpenItem, "Unpack"}, {ID_FileSaveItem, "Pack"}}) {
      wchar_t text[64] = {};
      ::SendMessageW(window.ToolBar1(), TB_GETBUTTONTEXTW, command, reinterpret_cast<LPARAM>(text));
      EXPECT_EQ(Narrow(text), expected);
    }

    ::SendMessageW(window.Handle(), WM_COMMAND, ID_ClearItem, 0);
    EXPECT_EQ(window.Log().LineCount(), 0);
    EXPECT_EQ(::SendMessageW(window.ListBox1(), LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(window.Files()->Count(), 1);

    // Yes: the run stops after its member, and the window closes once it has.
    std::filesystem::remove_all(std::string(dir / "car"));
    seams.answer = true;
    window.RunFiles({dir / "car.viv"});
    ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(::IsWindow(window.Handle()));
    Finish(window);
    Pump();
    EXPECT_EQ(window.Handle(), nullptr);
  }
  EXPECT_EQ(seams.settings.values[kPlaceKey], "30 40 700 500 0");
  EXPECT_EQ(seams.settings.values[kLastArchiveKey], dir / "car.viv");
  MainWindow again(seams);
  RECT place{};
  ::GetWindowRect(again.Handle(), &place);
  EXPECT_EQ(place.left, 30);
  EXPECT_EQ(place.right - place.left, 700);
  EXPECT_EQ(again.Commands().LastArchive(), dir / "car.viv");
}

}  // namespace
}  // namespace quarnel::win32
