// What the Win32 window tests share: seams standing in for the person and the desktop, the
// message loop until the runs have ended, and the controls' texts.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "main_window.h"
#include "text.h"

namespace quarnel::win32::harness {

using quarnel::testing::TempDir;

// Lets a test drive a MainWindow with nobody at the screen. The test sets the answers first, the
// window asks for them while it handles messages, and what it passed is kept for the test to
// compare afterwards. Answers stay until the test changes them, except the file choices, which are
// used up from the front. The fixture holds one set of seams for the whole test, so what one
// window stored is there for a second window made later. After starting runs a test calls Finish
// before it checks their results, as the lines arrive only while messages are dispatched.
class FakeSeams final : public Seams {
 public:
  std::optional<std::string> Choose(HWND, FileDialog& dialog) override {
    // Copied before pickFilter is applied, so the entry keeps the filter the window offered, not
    // the one picked.
    seen.push_back(dialog);
    if (pickFilter != 0) dialog.filterIndex = pickFilter;
    // Runs before the choices are looked at, while the caller is still inside its command, so
    // messages pumped here reach the window as they would under an open dialog.
    if (whileChoosing) whileChoosing();
    // No choice left means Cancel, but a picked filter has already been written to the dialog and
    // reaches the caller all the same.
    if (choices.empty()) return std::nullopt;
    std::string choice = choices.front();
    choices.erase(choices.begin());
    return choice;
  }
  bool Open(HWND, const std::string& target) override {
    opened.push_back(target);
    return openWorks;
  }
  bool OpenWith(HWND, const std::string& path) override {
    // The words before the path tell this entry from one made by Open; the result is false
    // whatever openWorks says.
    opened.push_back("with " + path);
    return false;
  }
  bool ShowInFolder(const std::string& path) override {
    opened.push_back("shown in its folder " + path);
    return false;
  }
  void Warn(HWND, const std::string& title, const std::string& text) override {
    warnings.push_back(title + "|" + text);
  }
  bool Ask(HWND, const std::string& title, const std::string& text) override {
    questions.push_back(title + "|" + text);
    return answer;
  }
  bool AskTwoWays(HWND, const std::string& title, const std::string& text, const std::string& usual,
                  const std::string& other) override {
    questions.push_back(title + "|" + text + "|" + usual + "|" + other);
    // Shares answer with Ask: true stands for the usual button, false for the other.
    return answer;
  }
  Unsaved AskUnsaved(HWND, const std::string& title, const std::string& text) override {
    unsavedAsked.push_back(title + "|" + text);
    return unsaved;
  }
  std::vector<std::string> unsavedAsked;
  Unsaved unsaved = Unsaved::kCancel;
  SettingsStore& Settings() override { return settings; }
  std::string HomeFolder() override { return "C:\\users\\modder"; }
  // What the taskbar button was told, as "state" or "done/total".
  struct ToldTaskbar final : TaskbarProgress {
    explicit ToldTaskbar(std::vector<std::string>& told) : told(told) {}
    // Kept as the flag's decimal number, so TBPF_NOPROGRESS is "0" and TBPF_PAUSED is "8".
    void SetState(HWND, TBPFLAG state) override { told.push_back(std::to_string(state)); }
    void SetValue(HWND, ULONGLONG done, ULONGLONG total) override {
      told.push_back(std::to_string(done) + "/" + std::to_string(total));
    }
    // Refers to the list in FakeSeams, so the entries outlive this object, and the seams must
    // outlive it.
    std::vector<std::string>& told;
  };
  std::unique_ptr<TaskbarProgress> Taskbar() override {
    return std::make_unique<ToldTaskbar>(taskbarTold);
  }
  std::vector<std::string> taskbarTold;

  // The user's file types as a map of "key|name" to value, for the tests to look into.
  class Registry final : public ClassesRegistry {
   public:
    std::map<std::wstring, std::wstring> values;
    std::optional<std::wstring> Get(const std::wstring& key, const std::wstring& name) override {
      const auto found = values.find(key + L"|" + name);
      if (found == values.end()) return std::nullopt;
      return found->second;
    }
    bool Set(const std::wstring& key, const std::wstring& name,
             const std::wstring& value) override {
      values[key + L"|" + name] = value;
      return true;
    }
    bool DeleteValue(const std::wstring& key, const std::wstring& name) override {
      values.erase(key + L"|" + name);
      return true;
    }
    bool DeleteTree(const std::wstring& key) override {
      for (auto at = values.begin(); at != values.end();) {
        // Matches subkeys by "key\" and the key's own values by "key|". Deleting "a\b" thus takes
        // "a\b|x" and "a\b\c|x" but leaves "a\bc|x". Going on from what erase returns keeps the
        // iterator valid.
        at = at->first.rfind(key + L"\\", 0) == 0 || at->first.rfind(key + L"|", 0) == 0
                 ? values.erase(at)
                 : std::next(at);
      }
      return true;
    }
    void Changed() override { ++changes; }
    int changes = 0;
  } registry;
  ClassesRegistry& Classes() override { return registry; }
  bool StartMenuShortcut(bool make, const std::wstring&) override {
    shortcut = make;
    return true;
  }
  bool shortcut = false;
  std::optional<bool> AskFileTypes(HWND, bool registered) override {
    fileTypesShown.push_back(registered);
    return fileTypesAnswer;
  }
  std::vector<bool> fileTypesShown;
  std::optional<std::string> AskText(HWND, const std::string& title, const std::string&) override {
    questions.push_back(title);
    return text;
  }
  std::optional<std::string> text;  // the line AskText gets; nothing: the person cancels
  void ShowOverlay(HWND, const std::string& summary, const std::vector<OverlayRow>& rows) override {
    overlaySummary = summary;
    overlayRows = rows;
  }
  std::string overlaySummary;
  std::vector<OverlayRow> overlayRows;
  std::optional<bool> fileTypesAnswer;

  class Memory final : public SettingsStore {
   public:
    // A key never written reads as an empty string, and reading it adds that empty entry to
    // values.
    std::string Read(const char* key) override { return values[key]; }
    void Write(const char* key, const std::string& value) override { values[key] = value; }
    std::map<std::string, std::string> values;
  } settings;
  std::vector<std::string> questions;
  bool answer = false;
  std::function<void()> whileChoosing;  // as a modal dialog would, in its own message loop
  std::vector<std::string> choices;
  std::vector<FileDialog> seen;
  int pickFilter = 0;  // the filter the person picks in the dialog; 0: the one shown
  std::vector<std::string> opened;
  std::vector<std::string> warnings;
  bool openWorks = true;
};

inline std::string StatusText(HWND statusBar) {
  wchar_t text[512] = {};
  ::SendMessageW(statusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
  return Narrow(text);
}

inline std::string MenuText(HMENU menu, UINT item, UINT by) {
  wchar_t text[256] = {};
  ::GetMenuStringW(menu, item, text, 256, by);
  return Narrow(text);
}

inline void Pump() {
  MSG message;
  // Takes messages for any window of this thread and returns once the queue is empty, without
  // waiting for more.
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// The message loop, until no run goes on or waits (the window's timer hands the lines on).
inline void Finish(MainWindow& window) {
  const ULONGLONG start = ::GetTickCount64();
  // Waits at most 5 ms at a time, so the end of a run is noticed even when no message comes. After
  // 60 seconds it returns without failing the test, which then has to notice by its own checks.
  while ((window.Running() || window.Commands().Waiting()) && ::GetTickCount64() - start < 60000) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    Pump();
  }
}

class Win32Window : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registers the toolbar, status bar and tooltip classes among others, before a test body makes
    // its window.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
  }
  TempDir dir;
  // Destroyed only after the test body has ended, so a window local to the body is gone first.
  FakeSeams seams;
};

}  // namespace quarnel::win32::harness
