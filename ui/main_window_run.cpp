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

#include "SDIMAIN.h"

namespace quarnel {

// The label takes the status bar's room and gives way to a hint while one shows; the bar and
// the button stay at its right while a run goes on.
void TSDIAppForm::BuildRunControls() {
  RunLabel = new QLabel(StatusBar);
  RunLabel->setObjectName("RunLabel");
  RunLabel->setTextFormat(Qt::PlainText);
  StatusBar->addWidget(RunLabel, 1);
  RunProgress = new QProgressBar(StatusBar);
  RunProgress->setObjectName("RunProgress");
  RunProgress->setAccessibleName(kProgressName);
  RunProgress->setFixedSize(160, 14);
  RunProgress->setTextVisible(false);
  RunProgress->hide();
  StatusBar->addPermanentWidget(RunProgress);
  CancelButton = new QPushButton(kCancelButton, StatusBar);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setFixedHeight(17);
  CancelButton->setFocusPolicy(Qt::TabFocus);
  SetHint(*CancelButton, kCancelHint);
  CancelButton->hide();
  StatusBar->addPermanentWidget(CancelButton);
  connect(CancelButton, &QPushButton::clicked, this, &TSDIAppForm::CancelRun);
  CancelItem = new QAction(kCancelButton, this);
  CancelItem->setObjectName("CancelItem");
  CancelItem->setShortcut(QKeySequence(Qt::Key_Escape));
  CancelItem->setEnabled(false);
  connect(CancelItem, &QAction::triggered, this, &TSDIAppForm::CancelRun);
  addAction(CancelItem);
  poll_ = new QTimer(this);
  poll_->setInterval(16);  // a frame: the log grows at the rate it can be seen
  connect(poll_, &QTimer::timeout, this, [this] {
    commands_->Poll();
    log_->Publish();
  });
}

void TSDIAppForm::BuildLogMenu() {
  auto item = [this](const char* name, const QString& caption, const QString& hint,
                     void (TSDIAppForm::*handler)()) {
    QAction* action = Command(caption, hint, -1, handler);
    action->setObjectName(name);
    action->setShortcutContext(Qt::WidgetShortcut);
    ListBox1->addAction(action);
    return action;
  };
  CopyItem = item("CopyItem", kCopyItem, kCopyHint, &TSDIAppForm::CopyLines);
  CopyItem->setShortcut(QKeySequence::Copy);
  OpenFolderItem =
      item("OpenFolderItem", kOpenFolderItem, kOpenFolderHint, &TSDIAppForm::OpenLineFolder);
  ClearItem = item("ClearItem", kClearItem, kClearHint, &TSDIAppForm::ClearLog);
  ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  // What the menu offers depends on the line it opens on and on whether a run goes on.
  ListBox1->installEventFilter(this);
}

void TSDIAppForm::CancelRun() { commands_->Cancel(); }

void TSDIAppForm::CopyLines() {
  const QString text = ListBox1->SelectedText();
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void TSDIAppForm::OpenLineFolder() {
  const int row = ListBox1->CurrentRow();
  if (row >= 0) commands_->OpenLineFolder(log_->Model().LinkAt(row));
}

void TSDIAppForm::ClearLog() {
  if (commands_->ClearLog()) log_->Clear();
}

bool TSDIAppForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListBox1 && event->type() == QEvent::ContextMenu) {
    const int row = ListBox1->CurrentRow();
    CopyItem->setEnabled(row >= 0);
    OpenFolderItem->setEnabled(row >= 0 && log_->Model().LinkAt(row) > 0);
    ClearItem->setEnabled(!commands_->Running() && log_->Model().LineCount() > 0);
  }
  return QMainWindow::eventFilter(watched, event);
}

// The window's place and the dialogs' files from the last time, where they still fit.
void TSDIAppForm::Restore() {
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

void TSDIAppForm::Remember() {
  SettingsStore& store = seams_.Settings();
  SaveDialogFiles(store, *commands_);
  const QRect place = isMaximized() ? normalGeometry() : geometry();
  store.Write(kPlaceKey,
              PlaceText({place.x(), place.y(), place.width(), place.height(), isMaximized()}));
}

void TSDIAppForm::WakeFromRun() {
  // Queued to the window's thread: the run's end is wound up at once, not at the next tick.
  QMetaObject::invokeMethod(
      this,
      [this] {
        commands_->Poll();
        log_->Publish();
      },
      Qt::QueuedConnection);
}

bool TSDIAppForm::AskToCancel() { return seams_.Ask(this, kAskCancelTitle, kAskCancelText); }

bool TSDIAppForm::AskForRun(const std::string& question) {
  log_->Publish();  // the run's lines so far, behind the box
  return seams_.Ask(this, kAskRunTitle, DecodeBytes(question));
}

void TSDIAppForm::ShowRun(const RunState& state) {
  if (state.running && !poll_->isActive()) poll_->start();
  if (!state.running) poll_->stop();
  CancelItem->setEnabled(state.running && !state.cancelling);
  CancelButton->setEnabled(state.running && !state.cancelling);
  CancelButton->setVisible(state.running);
  RunProgress->setVisible(state.running);
  if (state.running) {
    // Busy, without a figure, while a pack lists its folder.
    RunProgress->setRange(
        0, state.total < 0 ? 0 : static_cast<int>(std::min<std::int64_t>(state.total, INT32_MAX)));
    if (state.total >= 0)
      RunProgress->setValue(static_cast<int>(std::min(state.done, state.total)));
    RunLabel->setText(state.cancelling
                          ? QString(kCancelling)
                          : QString::fromStdString(ProgressText(state.done, state.total)));
  } else {
    RunLabel->setText(DecodeBytes(state.held));
  }
}

}  // namespace quarnel
