// The Win32 window while runs go on beside it: modal dialogs, queued files, Cancel, reasons
// and their box, the taskbar, a close that asks, the tail, Copy, Clear, what screen readers are
// told, and what is remembered between starts; under Wine (or Windows), through messages.
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "archive_builder.h"
#include "fake_seams.h"
#include "ids.h"
#include "log_accessibility.h"
#include "main_window.h"
#include "remembered.h"
#include "text.h"
#include "window_texts.h"
#include "log_texts.h"

namespace quarnel::win32 {
namespace {

using harness::Finish;
using harness::Pump;
using harness::StatusText;
using harness::Win32Window;

// A run goes on while a modal dialog is open, a file chosen meanwhile waits for it, Escape
// stops a run after the member being written, and a failure ends with a box whose reason
// stays in the status bar until the next run.
TEST_F(Win32Window, RunsBesideTheWindowWithProgressCancelAndReasons) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  testing::WriteWholeFile(dir / "many.viv",
                          testing::BuildArchive(testing::GenerateMembers(5, 300, 0, 200)));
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
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_UnpackItem, 0);
  seams.whileChoosing = nullptr;
  EXPECT_GE(linesWhileOpen,
            300u);  // the run went on, and its lines arrived, while the dialog was open
  Finish(window);
  std::vector<std::string> lines;
  for (int row = 0; row < window.Log().LineCount(); ++row)
    lines.emplace_back(window.Log().TextAt(row));
  const auto firstDone = std::find(lines.begin(), lines.end(), testing::kUnpackDone);
  const auto next = std::find(lines.begin(), lines.end(), "File: (" + (dir / "") + ") next.viv");
  ASSERT_NE(firstDone, lines.end());
  EXPECT_GT(next, firstDone);  // the chosen file waited for the run under way

  // Cancelled with Escape while members 70 KB and more go one by one.
  const std::vector<testing::Member> large = testing::GenerateMembers(6, 200, 70000, 90000);
  testing::WriteWholeFile(dir / "large.viv", testing::BuildArchive(large));
  window.RunFiles({dir / "large.viv"});
  const MSG escape{window.LogWindow(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
  EXPECT_TRUE(window.HandleKey(escape));
  Finish(window);
  EXPECT_EQ(window.Log().TextAt(window.Log().LineCount() - 1),
            "*** CANCELLED: stopped by the user; the files written so far are whole.");
  std::vector<std::string> written = testing::NamesIn(dir / "large");
  std::erase(written, "large.idx");
  EXPECT_LT(written.size(), large.size());
  for (const std::string& name : written) {
    const auto member =
        std::find_if(large.begin(), large.end(), [&](const auto& m) { return m.name == name; });
    ASSERT_NE(member, large.end()) << name;
    EXPECT_EQ(testing::ReadWholeFile(dir / "large/" + name), member->data) << name;
  }
  EXPECT_FALSE(::IsWindowVisible(window.Run().Progress()));
  EXPECT_TRUE(seams.warnings.empty());
  // The taskbar button showed the runs' progress, paused while cancelling, and none after.
  const auto& told = seams.taskbarTold;
  EXPECT_NE(std::find_if(told.begin(), told.end(),
                         [](const std::string& t) { return t.ends_with("/300"); }),
            told.end());
  EXPECT_NE(std::find(told.begin(), told.end(), std::to_string(TBPF_NORMAL)), told.end());
  EXPECT_NE(std::find(told.begin(), told.end(), std::to_string(TBPF_PAUSED)), told.end());
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), std::to_string(TBPF_NOPROGRESS));

  // A failure: one box, and its reason held in the status bar, a hint over it giving it back.
  testing::WriteWholeFile(dir / "bigh.viv", "BIGH" + std::string(60, '\0'));
  window.RunFiles({dir / "bigh.viv"});
  Finish(window);
  ASSERT_EQ(seams.warnings.size(), 1u);
  EXPECT_EQ(
      seams.warnings[0].rfind("Error|Quarnel could not finish with\n" + (dir / "bigh.viv"), 0), 0u);
  const std::string reason = StatusText(window.StatusBar());
  EXPECT_NE(reason.find("BIGH"), std::string::npos) << reason;
  HMENU menu = ::GetMenu(window.Handle());
  ::SendMessageW(window.Handle(), WM_MENUSELECT, MAKEWPARAM(ID_UnpackItem, 0),
                 reinterpret_cast<LPARAM>(menu));
  EXPECT_EQ(StatusText(window.StatusBar()), "Unpack a Viv file");
  ::SendMessageW(window.Handle(), WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(StatusText(window.StatusBar()), reason);
  window.RunFiles({dir / "next.viv"});
  EXPECT_EQ(StatusText(window.StatusBar()).find("BIGH"), std::string::npos);
  Finish(window);

  // Three at once: the status bar names the file and counts those that wait; the Cancel button
  // stops the run, then asks whether they go too, and "Stop them too" stops them.
  for (const char* name : {"w1.viv", "w2.viv", "w3.viv"})
    testing::WriteWholeFile(dir / name, testing::BuildArchive(large));
  seams.answer = false;
  seams.questions.clear();
  window.RunFiles({dir / "w1.viv", dir / "w2.viv", dir / "w3.viv"});
  const std::string shown = StatusText(window.StatusBar());  // "w1.viv: 7 of 200, 2 waiting"
  EXPECT_TRUE(shown.starts_with("w1.viv") && shown.ends_with(", 2 waiting")) << shown;
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_CancelButton, 0);
  EXPECT_EQ(seams.questions,
            std::vector<std::string>{std::string(kAskWhichTitle) + "|" + StopWaitingText(2) + "|" +
                                     kStopThemButton + "|" + kRunThemButton});
  Finish(window);
  EXPECT_TRUE(std::filesystem::exists(dir / "w1"));
  EXPECT_FALSE(std::filesystem::exists(dir / "w2"));
  EXPECT_FALSE(std::filesystem::exists(dir / "w3"));
}

// A reason of any length is cut to the status bar's room with an ellipsis, whole in the
// bar's tooltip; a short one is shown whole, with no tooltip.
TEST_F(Win32Window, ALongReasonIsCutInTheStatusBarAndWholeInItsTooltip) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  const auto tipText = [&] {
    std::wstring text(2048, L'\0');
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window.StatusBar();
    tool.uId = 1;
    tool.lpszText = text.data();
    ::SendMessageW(window.Run().Tip(), TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
    return Narrow(text.c_str());
  };
  const std::string folder = dir / (std::string(200, 'f') + "_ARC");
  std::filesystem::create_directory(folder);
  testing::WriteWholeFile(folder + "/deep.viv", testing::BuildArchive({{"a", "1"}, {"a/x", "2"}}));
  window.RunFiles({folder + "/deep.viv"});
  Finish(window);
  const std::string shown = StatusText(window.StatusBar());
  const std::string whole = tipText();
  EXPECT_TRUE(shown.ends_with("\xE2\x80\xA6")) << shown;  // the ellipsis
  EXPECT_TRUE(whole.ends_with(", where a file stands")) << whole;
  EXPECT_EQ(whole.rfind(shown.substr(0, shown.size() - 3), 0), 0u);
  EXPECT_LT(shown.size(), whole.size());

  testing::WriteWholeFile(dir / "bigh.viv", "BIGH" + std::string(60, '\0'));
  window.RunFiles({dir / "bigh.viv"});
  Finish(window);
  EXPECT_FALSE(StatusText(window.StatusBar()).ends_with("\xE2\x80\xA6"));
  EXPECT_EQ(tipText(), "");
}

// Closing during a run asks first; the lines follow the tail until the user moves; Copy,
// Clear, the keys, the names screen readers get, and the place kept for the next start.
// Closing during a run asks: No goes on; Yes stops the run after its member and closes once it
// has, keeping the window's place, the last archive and the Unpack dialog's filter for the next
// start.
TEST_F(Win32Window, ClosingDuringARunAsksAndTheNextStartRemembers) {
  testing::WriteWholeFile(dir / "car.viv",
                          testing::BuildArchive(testing::GenerateMembers(7, 100, 70000, 80000)));
  {
    MainWindow window(seams);
    if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
    ::SetWindowPos(window.Handle(), nullptr, 30, 40, 700, 500, SWP_NOZORDER);
    window.RunFiles({dir / "car.viv"});
    ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(seams.questions.size(), 1u);
    EXPECT_TRUE(::IsWindow(window.Handle()));
    Finish(window);
    EXPECT_EQ(window.Log().TextAt(window.Log().LineCount() - 3), testing::kUnpackDone);  // No
    seams.pickFilter = 4;  // "All archives", then Cancel
    ::SendMessageW(window.Handle(), WM_COMMAND, ID_UnpackItem, 0);
    EXPECT_EQ(window.Commands().ArchiveFilter(), 4);
    seams.pickFilter = 0;

    std::filesystem::remove_all(std::string(dir / "car"));
    seams.answer = true;
    window.RunFiles({dir / "car.viv"});
    ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(::IsWindow(window.Handle()));
    Finish(window);
    Pump();
    EXPECT_EQ(window.Handle(), nullptr);
  }
  EXPECT_EQ(seams.settings.values[kPlaceKey], "30 40 700 500 0 96");  // the size in 96-DPI units
  EXPECT_EQ(seams.settings.values[kLastArchiveKey], dir / "car.viv");
  MainWindow again(seams);
  RECT place{};
  ::GetWindowRect(again.Handle(), &place);
  EXPECT_EQ(place.left, 30);
  EXPECT_EQ(place.right - place.left, 700);
  EXPECT_EQ(again.Commands().LastArchive(), dir / "car.viv");
  EXPECT_EQ(seams.settings.values[kArchiveFilterKey], "4");
  ::SendMessageW(again.Handle(), WM_COMMAND, ID_UnpackItem, 0);
  EXPECT_EQ(seams.seen.back().filterIndex, 4);
}

// A window whose log holds one unpack's lines, for the tests of the log itself.
class Win32Log : public Win32Window {
 protected:
  bool Fill(MainWindow& window) {
    if (window.Handle() == nullptr) return false;
    testing::WriteWholeFile(dir / "car.viv",
                            testing::BuildArchive(testing::GenerateMembers(7, 10, 1, 10)));
    window.RunFiles({dir / "car.viv"});
    Finish(window);
    return true;
  }
};

// The user picks a line higher up: new lines leave it; the tail again follows. Copy takes every
// selected line; Clear empties the log and the registry.
TEST_F(Win32Log, FollowsItsTailOnlyWhereTheUserLeftItCopiesAndClears) {
  MainWindow window(seams);
  if (!Fill(window)) GTEST_SKIP() << "no window can be made here (no display)";
  window.Log().SelectRow(2);
  ::SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(ID_Log, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(window.LogWindow()));
  window.Log().AppendLine("later", 0, true);
  window.Log().Publish();
  EXPECT_EQ(window.Log().CurrentRow(), 2);
  // Shift with a click or the arrows selects more.
  ::SendMessageW(window.LogWindow(), LB_SELITEMRANGE, TRUE, MAKELPARAM(2, 4));
  window.CopyLines();
  ASSERT_TRUE(::OpenClipboard(window.Handle()));
  const auto text = static_cast<const wchar_t*>(::GlobalLock(::GetClipboardData(CF_UNICODETEXT)));
  EXPECT_EQ(Narrow(text != nullptr ? text : L""), std::string(window.Log().TextAt(2)) + "\r\n" +
                                                      std::string(window.Log().TextAt(3)) + "\r\n" +
                                                      std::string(window.Log().TextAt(4)) + "\r\n");
  ::GlobalUnlock(::GetClipboardData(CF_UNICODETEXT));
  ::CloseClipboard();
  // Ctrl+A selects every line.
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  ::SetKeyboardState(keys);
  const MSG selectAll{window.LogWindow(), WM_KEYDOWN, 'A', 0, 0, {}};
  EXPECT_TRUE(window.HandleKey(selectAll));
  keys[VK_CONTROL] = 0;
  ::SetKeyboardState(keys);
  EXPECT_EQ(::SendMessageW(window.LogWindow(), LB_GETSELCOUNT, 0, 0), window.Log().LineCount());
  window.Log().SelectRow(window.Log().LineCount() - 1);
  ::SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(ID_Log, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(window.LogWindow()));
  window.Log().AppendLine("later still", 0, true);
  window.Log().Publish();
  EXPECT_EQ(window.Log().CurrentRow(), window.Log().LineCount() - 1);

  ::SendMessageW(window.Handle(), WM_COMMAND, ID_ClearItem, 0);
  EXPECT_EQ(window.Log().LineCount(), 0);
  EXPECT_EQ(::SendMessageW(window.LogWindow(), LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(window.Files()->Count(), 1);
}

// What a screen reader is told, through the system's own calls: the list, its lines, their
// role and focus, the line's action; the toolbar's buttons by what they do.
TEST_F(Win32Log, ScreenReadersHearTheLogAndTheButtons) {
  MainWindow window(seams);
  if (!Fill(window)) GTEST_SKIP() << "no window can be made here (no display)";
  // As a screen reader's own process would have it.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IAccessible* list = nullptr;
  ASSERT_EQ(::AccessibleObjectFromWindow(window.LogWindow(), static_cast<DWORD>(OBJID_CLIENT),
                                         __uuidof(IAccessible), reinterpret_cast<void**>(&list)),
            S_OK);
  auto name = [&](LONG child) {
    VARIANT id{};
    id.vt = VT_I4;
    id.lVal = child;
    BSTR text = nullptr;
    std::string got =
        SUCCEEDED(list->get_accName(id, &text)) && text != nullptr ? Narrow(text) : "(none)";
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
  ::SetFocus(window.LogWindow());
  window.Log().SelectRow(4);
  VARIANT focus{};
  list->get_accFocus(&focus);
  EXPECT_EQ(focus.vt, VT_I4);
  EXPECT_EQ(focus.lVal, 5);
  list->accDoDefaultAction(five);  // opens the line, as Enter does
  EXPECT_EQ(seams.opened.back(), window.Files()->At(window.Log().LinkAt(4)));
  list->Release();
  ::CoUninitialize();
  // Their strings, never drawn, are what Windows' toolbar tells a screen reader (Wine's tells
  // none).
  for (const auto& [command, expected] :
       {std::pair<UINT, const char*>{ID_UnpackItem, "Unpack"}, {ID_PackItem, "Pack"}}) {
    wchar_t text[64] = {};
    ::SendMessageW(window.ToolBar(), TB_GETBUTTONTEXTW, command, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(Narrow(text), expected);
  }
}

}  // namespace
}  // namespace quarnel::win32
