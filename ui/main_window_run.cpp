// The main window's side of a run: its progress and Cancel in the status bar, the log's
// context menu, and the place and files kept between starts.
#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

#include "main_window.h"

namespace quarnel {

// The label takes the status bar's room and gives way to a hint while one shows; the bar and
// the button stay at its right while a run goes on.
void MainWindow::BuildRunControls() {
  runLabel_ = new ElidedLabel(statusBar_);
  runLabel_->setObjectName("runLabel");
  statusBar_->addWidget(runLabel_, 1);
  runProgress_ = new QProgressBar(statusBar_);
  runProgress_->setObjectName("runProgress");
  runProgress_->setAccessibleName(kProgressName);
  runProgress_->setFixedSize(160, 14);
  runProgress_->setTextVisible(false);
  runProgress_->hide();
  statusBar_->addPermanentWidget(runProgress_);
  cancelButton_ = new QPushButton(kCancelButton, statusBar_);
  cancelButton_->setObjectName("cancelButton");
  cancelButton_->setFixedHeight(17);
  cancelButton_->setFocusPolicy(Qt::TabFocus);
  SetHint(*cancelButton_, kCancelHint);
  cancelButton_->hide();
  statusBar_->addPermanentWidget(cancelButton_);
  connect(cancelButton_, &QPushButton::clicked, this, [this] { commands_->CancelAsked(); });
  cancelItem_ = new QAction(kCancelButton, this);
  cancelItem_->setObjectName("cancelItem");
  cancelItem_->setShortcut(QKeySequence(Qt::Key_Escape));
  cancelItem_->setEnabled(false);
  connect(cancelItem_, &QAction::triggered, this, &MainWindow::CancelRun);
  addAction(cancelItem_);
  poll_ = new QTimer(this);
  poll_->setInterval(16);  // a frame: the log grows at the rate it can be seen
  connect(poll_, &QTimer::timeout, this, [this] {
    commands_->Poll();
    log_->Publish();
  });
}

void MainWindow::BuildLogMenu() {
  auto item = [this](const char* name, const QString& caption, const QString& hint,
                     void (MainWindow::*handler)()) {
    QAction* action = Command(caption, hint, -1, handler);
    action->setObjectName(name);
    action->setShortcutContext(Qt::WidgetShortcut);
    logView_->addAction(action);
    return action;
  };
  copyItem_ = item("copyItem", kCopyItem, kCopyHint, &MainWindow::CopyLines);
  copyItem_->setShortcut(QKeySequence::Copy);
  openFolderItem_ =
      item("openFolderItem", kOpenFolderItem, kOpenFolderHint, &MainWindow::OpenLineFolder);
  clearItem_ = item("clearItem", kClearItem, kClearHint, &MainWindow::ClearLog);
  logView_->setContextMenuPolicy(Qt::ActionsContextMenu);
  // What the menu offers depends on the line it opens on and on whether a run goes on.
  logView_->installEventFilter(this);
}

void MainWindow::CancelRun() { commands_->Cancel(); }

void MainWindow::CopyLines() {
  const QString text = logView_->SelectedText();
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void MainWindow::OpenLineFolder() {
  const int row = logView_->CurrentRow();
  if (row >= 0) commands_->OpenLineFolder(log_->Model().LinkAt(row));
}

void MainWindow::ClearLog() {
  if (commands_->ClearLog()) log_->Clear();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == logView_ && event->type() == QEvent::ContextMenu) {
    const int row = logView_->CurrentRow();
    copyItem_->setEnabled(row >= 0);
    openFolderItem_->setEnabled(row >= 0 && log_->Model().LinkAt(row) > 0);
    clearItem_->setEnabled(!commands_->Running() && log_->Model().LineCount() > 0);
  }
  return QMainWindow::eventFilter(watched, event);
}

// The window's place and the dialogs' files from the last time, where they still fit.
void MainWindow::Restore() {
  SettingsStore& store = seams_.Settings();
  LoadDialogFiles(store, *commands_);
  if (const std::optional<WindowPlace> place = ParsePlace(store.Read(kPlaceKey))) {
    for (const QScreen* screen : QGuiApplication::screens()) {
      const QRect area = screen->availableGeometry();
      if (!PlaceShows(*place, area.x(), area.y(), area.width(), area.height())) continue;
      setGeometry(place->left, place->top, place->width, place->height);
      if (place->maximised) setWindowState(windowState() | Qt::WindowMaximized);
      placed_ = true;
      break;
    }
  }
}

void MainWindow::Remember() {
  SettingsStore& store = seams_.Settings();
  SaveDialogFiles(store, *commands_);
  const QRect place = isMaximized() ? normalGeometry() : geometry();
  store.Write(kPlaceKey,
              PlaceText({place.x(), place.y(), place.width(), place.height(), isMaximized()}));
}

void MainWindow::WakeFromRun() {
  // Queued to the window's thread: the run's end is wound up at once, not at the next tick.
  QMetaObject::invokeMethod(
      this,
      [this] {
        commands_->Poll();
        log_->Publish();
      },
      Qt::QueuedConnection);
}

bool MainWindow::AskToCancel() { return seams_.Ask(this, kAskCancelTitle, kAskCancelText); }

bool MainWindow::AskToCancelAll(std::size_t waiting) {
  return !seams_.AskTwoWays(this, kAskWhichTitle, FromBytes(StopWaitingText(waiting)),
                            kStopThemButton, kRunThemButton);
}

bool MainWindow::AskForRun(const std::string& question) {
  log_->Publish();  // the run's lines so far, behind the box
  return seams_.Ask(this, kAskRunTitle, DecodeBytes(question));
}

void MainWindow::ShowRun(const RunState& state) {
  if (state.running && !poll_->isActive()) poll_->start();
  if (!state.running) poll_->stop();
  cancelItem_->setEnabled(state.running && !state.cancelling);
  cancelButton_->setEnabled(state.running && !state.cancelling);
  cancelButton_->setVisible(state.running);
  runProgress_->setVisible(state.running);
  if (state.running) {
    // Busy, without a figure, while a pack lists its folder.
    runProgress_->setRange(
        0, state.total < 0 ? 0 : static_cast<int>(std::min<std::int64_t>(state.total, INT32_MAX)));
    if (state.total >= 0)
      runProgress_->setValue(static_cast<int>(std::min(state.done, state.total)));
  }
  runLabel_->Show(DecodeBytes(state.Text()));
}

}  // namespace quarnel
