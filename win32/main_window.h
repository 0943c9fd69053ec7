// The main window with Win32 controls: menu, toolbar, the log's list box and the status bar.
// It draws and forwards; what a command decides lives in app/.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "quarnel/system.h"
#include "archive_view.h"
#include "log_accessibility.h"
#include "log_box.h"
#include "run_bar.h"
#include "seams.h"
#include "commands.h"
#include "view_flow.h"
#include "window_logic.h"

namespace quarnel::win32 {

class SplashWindow;

inline constexpr wchar_t kMainClass[] = L"QuarnelMainWindow";
// The run's thread wakes the window with a message of the program's own as the run ends.
inline constexpr UINT kWakeMessage = WM_APP + 1;
// The box of a game folder's shared names, once the run that found them has wound up.
inline constexpr UINT kOverlayMessage = WM_APP + 2;

class MainWindow final : private WindowSide {
 public:
  explicit MainWindow(Seams& seams = DesktopSeams(), FileSystem& fs = NativeFileSystem());
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND Handle() const { return window_; }
  HWND LogWindow() const { return list_; }
  HWND StatusBar() const { return statusBar_; }
  HWND ToolBar() const { return toolBar_; }
  UINT Dpi() const { return dpi_; }
  // Shown maximised, as it was when it last closed.
  bool StartsMaximised() const { return maximised_; }
  LogBox& Log() { return log_; }
  WindowCommands& Commands() { return *commands_; }
  RunBar& Run() { return runBar_; }
  LoggedFiles* Files() const { return commands_->Files(); }
  bool Running() const { return commands_->Running(); }
  void SetAboutWindow(SplashWindow* about) { about_ = about; }

  void OnUnpack();
  void OnPack();
  void OnVerify();
  void OnCreateArchive();
  void OnExit();
  void OnAbout();
  void OnLogDoubleClick();
  // The archive view (main_window_view.cpp).
  void OnLookInside();
  void OnExtract();
  void OnSaveArchive();
  void OnSaveArchiveAs();
  bool OpenArchive(const std::string& path);
  // Files from the command line: one archive opens in the view, the rest run as dropped on
  // the log; with `unpack` every one runs.
  void OpenFiles(const std::vector<std::string>& paths, bool unpack);
  ArchiveView& View() { return view_; }
  void CancelRun() { commands_->Cancel(); }
  void CopyLines();
  void OpenLineFolder();
  void ClearLog();
  // Files from the command line or a drop, as if chosen in the dialogs.
  void RunFiles(const std::vector<std::string>& paths);
  // The keys a dialog manager would give (Tab between the toolbar and the log, arrows and
  // Enter or Space on the toolbar) and the window's own (Ctrl+O, Ctrl+S, Ctrl+Q, F1, Escape,
  // Ctrl+C on the log). True when the message was one of them and is handled.
  bool HandleKey(const MSG& message);

 private:
  template <class Window>
  friend LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT OnMessage(UINT message, WPARAM w, LPARAM l);
  // One handler a message (main_window_messages.cpp).
  LRESULT OnSize();
  LRESULT OnMinMaxInfo(MINMAXINFO& info) const;
  LRESULT OnDpiChanged(UINT dpi, const RECT& suggested);
  LRESULT OnSetFocus();
  LRESULT OnPoll();
  bool OnCommand(UINT command, UINT code);
  LRESULT OnLogMenu(LPARAM at);
  LRESULT OnMenuSelect(UINT item, UINT flags, LPARAM menu);
  LRESULT OnMeasureItem(MEASUREITEMSTRUCT& measure) const;
  LRESULT OnDrawItem(WPARAM control, const DRAWITEMSTRUCT& item) const;
  LRESULT OnLogKey(UINT key);
  LRESULT OnDropFiles(HDROP drop);
  void BuildView();
  void DropOnView(const std::vector<std::string>& files);
  void AddToArchive(const std::vector<std::string>& files);
  void OnAddFiles();
  void OnFileTypes();
  void OnFind();
  void OnCompare();
  void OnChangedOnly();
  void OnEndCompare();
  void OnOverlay();
  void ShowOverlay();
  void ShowMemberMenu(LPARAM at);
  void OpenCurrentMember();
  void UpdateEditCommands();
  // Changes not saved: true where the window may go on; else `next` runs once the save asked
  // for has ended well (or never, on Cancel).
  bool SettleUnsaved(std::function<void()> next);
  void SaveEnded();
  LRESULT OnClose();
  LRESULT OnDestroy();
  static constexpr int kGlyphSize = 16;
  void BuildMenus();
  void BuildToolBar();
  void Layout();
  void ShowStatus(const std::wstring& text);
  void ShowHintOf(UINT command);
  // What the shared commands ask of this window.
  std::optional<std::string> ChooseArchive(const std::string& lastArchive,
                                           const char* title) override;
  std::optional<std::string> ChooseIndex(const PackStart& start) override;
  std::optional<std::string> ChooseSaveAs(const std::string& archive) override;
  std::optional<std::string> ChooseFolder(const std::string& start, const char* title) override;
  bool OpenFile(const std::string& path) override;
  bool OpenWith(const std::string& path) override { return seams_.OpenWith(window_, path); }
  bool ShowInFolder(const std::string& path) override { return seams_.ShowInFolder(path); }
  void ShowError(const std::string& text) override;
  void ShowStatus(const std::string& text) override;
  void CloseNow() override;
  void RunEnded() override;
  bool AskToCancel() override;
  bool AskToCancelAll(std::size_t waiting) override;
  bool AskForRun(const std::string& question) override;
  void ShowRun(const RunState& state) override;
  void WakeFromRun() override;
  LRESULT Notify(const NMHDR& header);
  void ShowLogMenu(LPARAM at);
  void LogScrolled();
  void Restore();
  void Remember();
  void BuildLineTips();
  void ApplyDpi();
  HIMAGELIST MakeGlyphs() const;
  static HACCEL MakeAccelerators();
  static LRESULT CALLBACK ListProcedure(HWND list, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                        DWORD_PTR self);

  Seams& seams_;
  FileSystem& fs_;
  HWND window_ = nullptr;
  HWND wake_ = nullptr;  // the window, as the run's thread reads it: set once
  HWND toolBar_ = nullptr;
  HWND list_ = nullptr;
  HWND statusBar_ = nullptr;
  HWND lineTips_ = nullptr;
  UINT dpi_ = 96;
  int tipRow_ = -1;
  bool maximised_ = false;
  HIMAGELIST glyphs_ = nullptr;
  HFONT windowFont_ = nullptr;
  HACCEL accelerators_ = nullptr;
  HFONT listFont_ = nullptr;
  LogBox log_;
  LogAccessibility accessibility_;
  RunBar runBar_;
  std::unique_ptr<WindowCommands> commands_;
  std::unique_ptr<ArchiveViewFlow> flow_;
  std::string title_ = kCaption;  // as the window shows it
  std::optional<std::pair<std::string, std::vector<OverlayRow>>> overlay_;  // waiting to show
  ArchiveView view_;
  SplashWindow* about_ = nullptr;
};

}  // namespace quarnel::win32
