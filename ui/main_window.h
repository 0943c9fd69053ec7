// The main window: the Unpack and Pack commands, the log list and the status-bar hints.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

#include "commands.h"
#include "view_flow.h"
#include "elided_label.h"
#include "log_list.h"
#include "quarnel/system.h"
#include "quarnel/operation_log.h"
#include "seams.h"
#include "window_logic.h"
#include "window_texts.h"

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace quarnel {

class ArchiveView;
class FileChooser;
class SplashWindow;

// The engine's paths: the system's own bytes on POSIX; UTF-8 with "\\" on Windows.
std::string Bytes(const QString& path);
QString FromBytes(const std::string& path);

// A hint's two parts: before the first "|" the tooltip, after it the status-bar text.
struct Hint {
  QString tip;
  QString status;
};
Hint SplitHint(const QString& hint);
// The hint's tooltip and status-bar text on the widget.
void SetHint(QWidget& widget, const QString& hint);
// "Description|pattern|..." as the dialog's list of file types.
QStringList NameFilters(const QString& filter);
// Where the Pack dialog starts (see DerivePackStart), in the dialog's terms.
struct DialogStart {
  QString folder;
  QString fileName;
};
DialogStart SaveDialogStart(const QString& lastArchive);

class MainWindow final : public QMainWindow, private WindowSide {
  Q_OBJECT

 public:
  explicit MainWindow(UiSeams& seams = DesktopSeams(), FileSystem& fs = NativeFileSystem(),
                      QWidget* parent = nullptr);
  ~MainWindow() override;

  // The splash window, which serves as the About window too.
  void SetAboutWindow(SplashWindow* about) { about_ = about; }
  LoggedFiles* Files() const { return commands_->Files(); }
  LogList& Log() { return *log_; }
  WindowCommands& Commands() { return *commands_; }
  bool Running() const { return commands_->Running(); }

 public slots:
  void OnUnpack();
  void OnPack();
  void OnVerify();
  void OnCreateArchive();
  void OnLookInside();
  void OnExtract();
  void OnSaveArchive();
  void OnSaveArchiveAs();
  void OnExit();
  void OnAbout();
  void OnLogDoubleClick();
  void CancelRun();
  void CopyLines();
  void OpenLineFolder();
  void ClearLog();
  // Files from the desktop (the command line or a drop), each as if chosen in its dialog:
  // an archive is unpacked, an index file packed; anything else gets a line and no more.
  void RunFiles(const QStringList& paths);
  // Files the desktop handed over: an archive alone opens in the view (unless `unpack`);
  // anything else runs as RunFiles takes it.
  void OpenFiles(const QStringList& paths, bool unpack);
  // The archive in the view; false (and the "Error" box) where it cannot be opened.
  bool OpenArchive(const QString& path);
  ArchiveView& View() { return *archiveView_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolBar();
  void BuildDialogs();
  void BuildView();
  void BuildRunControls();
  void BuildLogMenu();
  void Restore();
  // True where nothing is left unsaved, or the person discards it; false where they cancel,
  // or chose to save: `next` then follows the save, once it has saved everything.
  bool SettleUnsaved(std::function<void()> next);
  void UpdateEditCommands();
  void OnAddFiles();
  // Files into the archive shown (dropped, or chosen): a name it holds already asks first.
  void AddToArchive(const std::vector<std::string>& files);
  void OnFind();
  // Compare with, Only the differences, End the comparison (in the Edit menu) and Look inside
  // a folder (in the File menu, after `after`).
  void BuildCompareItems(QMenu& fileMenu, QAction* after, QMenu& editMenu);
  void OnCompare();
  void OnChangedOnly();
  void OnEndCompare();
  void OnOverlay();
  void OnUndo();
  void OnRedo();
  void Remember();
  QAction* Command(const QString& caption, const QString& hint, int glyph,
                   void (MainWindow::*handler)());
  // What the shared commands ask of this window.
  std::optional<std::string> ChooseArchive(const std::string& lastArchive,
                                           const char* title) override;
  std::optional<std::string> ChooseIndex(const PackStart& start) override;
  std::optional<std::string> ChooseSaveAs(const std::string& archive) override;
  std::optional<std::string> ChooseFolder(const std::string& start, const char* title) override;
  bool OpenerMissing() override { return seams_.OpenerMissing(); }
  bool OpenFile(const std::string& path) override;
  bool OpenWith(const std::string& path) override;
  bool ShowInFolder(const std::string& path) override;
  void ShowError(const std::string& text) override;
  void ShowStatus(const std::string& text) override;
  void CloseNow() override;
  void RunEnded() override;
  bool AskToCancel() override;
  bool AskToCancelAll(std::size_t waiting) override;
  bool AskForRun(const std::string& question) override;
  void ShowRun(const RunState& state) override;
  void WakeFromRun() override;

  // Its parts, found by the tests by their object names.
  std::array<QIcon, 2> glyphs_;  // 0 pack, 1 unpack
  QToolBar* toolBar_ = nullptr;
  QToolButton* unpackButton_ = nullptr;
  QToolButton* packButton_ = nullptr;
  LogView* logView_ = nullptr;
  ArchiveView* archiveView_ = nullptr;  // above the log once an archive is open
  QLabel* archiveCounts_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QAction* unpackItem_ = nullptr;
  QAction* packItem_ = nullptr;
  QAction* verifyItem_ = nullptr;
  QAction* createItem_ = nullptr;
  QAction* lookInsideItem_ = nullptr;
  QAction* extractItem_ = nullptr;
  QAction* saveArchiveItem_ = nullptr;
  QAction* saveAsItem_ = nullptr;
  QAction* undoItem_ = nullptr;
  QAction* findItem_ = nullptr;
  QAction* compareItem_ = nullptr;
  QAction* changedOnlyItem_ = nullptr;
  QAction* endCompareItem_ = nullptr;
  QAction* overlayItem_ = nullptr;
  QAction* addFilesItem_ = nullptr;
  QAction* redoItem_ = nullptr;
  // What waits for the archive's save to end: the window's close, or another archive opened.
  QAction* separator_ = nullptr;
  QAction* exitItem_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QAction* aboutItem_ = nullptr;
  FileChooser* openDialog_ = nullptr;
  FileChooser* packDialog_ = nullptr;
  FileChooser* folderDialog_ = nullptr;
  FileChooser* addDialog_ = nullptr;
  FileChooser* saveAsDialog_ = nullptr;
  // A run under way: its progress, and the way to stop it.
  ElidedLabel* runLabel_ = nullptr;  // "N of M", or what the last run left to read
  QProgressBar* runProgress_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QAction* cancelItem_ = nullptr;  // Escape
  // The log's context menu.
  QAction* copyItem_ = nullptr;
  QAction* openFolderItem_ = nullptr;
  QAction* clearItem_ = nullptr;

  UiSeams& seams_;
  FileSystem& fs_;
  std::unique_ptr<LogList> log_;
  std::unique_ptr<WindowCommands> commands_;
  std::unique_ptr<ArchiveViewFlow> flow_;
  SplashWindow* about_ = nullptr;
  QTimer* poll_ = nullptr;
  bool shownOnce_ = false;
  bool placed_ = false;  // a remembered place was used
};

}  // namespace quarnel
