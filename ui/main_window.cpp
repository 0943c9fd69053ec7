/*
 * Builds the main window and turns what the user does in menus, buttons, drops and log lines into
 * calls on the command object, which calls back for file dialogs, messages and status text. The
 * constructor sets the order: icons, menus, tool bar, views, log, commands, archive flow, then
 * dialogs and saved state, because later parts use pointers made by earlier ones. Paths are
 * QString on the Qt side and byte strings on the engine's side, and they cross over only through
 * Bytes and FromBytes. Dialogs and desktop actions go through the seams object. Closing passes
 * through closeEvent, which can refuse it.
 */
#include "main_window.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <utility>

#include "archive_view.h"
#include "file_chooser.h"
#include "splash_window.h"
#include "log_accessible.h"
#include "quarnel/operations.h"

namespace quarnel {
namespace {

// The size is in pixels, so it does not follow the screen's DPI as a point size would. The style
// hint steers Qt to a similar font where the family is not installed; for the typewriter hint
// fixed pitch is asked for too, which LogView relies on to measure ASCII lines without shaping
// them.
QFont PixelFont(const QString& family, int pixels, QFont::StyleHint hint) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setStyleHint(hint);
  if (hint == QFont::TypeWriter) font.setFixedPitch(true);
  return font;
}

// The QAction twin of the QWidget overload below: one hint string supplies both the tooltip and
// the status bar text. It is called on menus through their menuAction().
void SetHint(QAction& action, const QString& hint) {
  const Hint parts = SplitHint(hint);
  action.setToolTip(parts.tip);
  action.setStatusTip(parts.status);
}

// "d:\car" is a Windows folder; where it does not exist the dialog starts at home.
QString ExistingOrHome(const QString& folder) {
  // isDir() is false for a missing path and also for a plain file, so both fall back to home.
  return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

// Preselects the second filter of the list, index 1. value() gives an empty string instead of
// failing when the list has fewer than two entries.
void SetUpDialog(FileChooser& dialog, const QString& name, const QString& title,
                 const QString& filter) {
  dialog.setObjectName(name);
  dialog.setWindowTitle(title);
  const QStringList filters = NameFilters(filter);
  dialog.SetNameFilters(filters);
  dialog.SelectNameFilter(filters.value(1));
}

}  // namespace

// The engine's paths: the system's own bytes on POSIX; UTF-8 with "\\" on Windows, where
// QFile::encodeName would give the ANSI code page.
std::string Bytes(const QString& path) {
#ifdef Q_OS_WIN
  // Separators are turned before encoding, so "C:/a/b" reaches the engine as "C:\a\b". FromBytes
  // does not turn them back.
  return QDir::toNativeSeparators(path).toUtf8().toStdString();
#else
  // Must stay the counterpart of decodeName in FromBytes: a path shown in a dialog and chosen
  // again has to name the same file.
  return QFile::encodeName(path).toStdString();
#endif
}
QString FromBytes(const std::string& path) {
#ifdef Q_OS_WIN
  return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
#else
  return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

void SetHint(QWidget& widget, const QString& hint) {
  const Hint parts = SplitHint(hint);
  widget.setToolTip(parts.tip);
  widget.setStatusTip(parts.status);
}

// The inner call passes a std::string and so picks the engine's overload, which returns HintParts;
// this one only converts at both ends. Passing the QString itself would make it call itself
// without end.
Hint SplitHint(const QString& hint) {
  const HintParts parts = quarnel::SplitHint(hint.toStdString());
  return {QString::fromStdString(parts.tip), QString::fromStdString(parts.status)};
}

// The filter string alternates description and pattern, parted by "|". "Text|*.txt|All (*.*)|*.*"
// gives "Text (*.txt)" and "All (*.*)". A last description without a pattern is dropped by the i +
// 1 test, and an empty string gives no filters.
QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString& pattern = parts[i + 1];
    // A description that shows its patterns is used as it is ("All archives (*.viv *.big)").
    filters << (description.contains('(') ? description : description + " (" + pattern + ')');
  }
  return filters;
}

// DerivePackStart works on engine bytes, so the last archive and the home folder go in encoded and
// its folder and file name come back decoded.
DialogStart SaveDialogStart(const QString& lastArchive) {
  const PackStart start = DerivePackStart(Bytes(lastArchive), Bytes(QDir::homePath()));
  return {FromBytes(start.folder), FromBytes(start.fileName)};
}

MainWindow::MainWindow(UiSeams& seams, FileSystem& fs, QWidget* parent)
    : QMainWindow(parent), seams_(seams), fs_(fs) {
  // Before the log exists: an interface asked for earlier would be kept in place of its own.
  static const bool kLogReadable = [] {
    // The static initialiser runs once per process, so a second window does not install the
    // factory again.
    QAccessible::installFactory(&LogAccessibleFactory);
    return true;
  }();
  (void)kLogReadable;
  setObjectName("mainWindow");
  setWindowTitle(kCaption);
  resize(kWindowWidth, kWindowHeight);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  setFont(PixelFont("System", kFontPixels, QFont::System));
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  // Index 0 is pack and 1 is unpack; Command and the tool bar buttons use these numbers. The icons
  // must be loaded before BuildMenus, which already reads them.
  glyphs_ = {QIcon(":/glyphs/pack.png"), QIcon(":/glyphs/unpack.png")};

  BuildMenus();
  // After BuildMenus, since the buttons connect to the unpack and pack actions made there.
  BuildToolBar();
  auto* split = new QSplitter(Qt::Vertical, this);
  split->setObjectName("viewAndLog");
  split->setChildrenCollapsible(false);
  archiveView_ = new ArchiveView(fs_, split);
  archiveView_->hide();
  logView_ = new LogView(split);
  logView_->setObjectName("log");
  logView_->setFont(PixelFont("Courier New", kFontPixels, QFont::TypeWriter));
  // The order of the two addWidget calls fixes the indexes used by the stretch factors: the
  // archive view is 0 and the log 1, so extra height is shared three to one.
  split->addWidget(archiveView_);
  split->addWidget(logView_);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  setCentralWidget(split);
  logView_->setAccessibleName(kLogName);
  log_ = std::make_unique<LogList>(*logView_);
  // Each of these objects is built from the ones above it: the commands need the log, and the flow
  // needs the commands and the archive view's session. Moving one up would dereference a null
  // pointer.
  commands_ = std::make_unique<WindowCommands>(static_cast<WindowSide&>(*this), *log_, fs_);
  flow_ = std::make_unique<ArchiveViewFlow>(*commands_, archiveView_->Session(), fs_);
  commands_->SetPackHome(Bytes(QDir::homePath()));
  // The commands are made from the log, yet the log must ask them whether to follow the tail. The
  // callback closes that circle: it looks up commands_ when called, not when it is set.
  log_->follows = [this] { return commands_->Tail().Following(); };
  connect(logView_, &LogView::activated, this, &MainWindow::OnLogDoubleClick);
  // Only moves by the user arrive here. LogView::SetCurrentRow emits currentChanged but not
  // userMoved, so the program selecting the last line does not alter the follow rule.
  connect(logView_, &LogView::userMoved, this,
          [this](bool toLastLine) { commands_->Tail().UserMoved(toLastLine); });
  // Tells a screen reader that focus went to one line, as a child of the log counted from 0.
  // Nothing is sent for row -1, when the selection was cleared, or while no assistive technology
  // is active.
  connect(logView_, &LogView::currentChanged, this, [this](int row) {
    if (!QAccessible::isActive() || row < 0) return;
    QAccessibleEvent focus(logView_, QAccessible::Focus);
    focus.setChild(row);
    QAccessible::updateAccessibility(&focus);
  });
  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName("statusBar");
  statusBar_->setFixedHeight(kStatusBarHeight);
  setStatusBar(statusBar_);
  BuildView();
  setAcceptDrops(true);
  BuildDialogs();
  BuildRunControls();
  BuildLogMenu();
  // The counterpart, ReleaseRegistry, is called from closeEvent once the close is agreed.
  commands_->CreateRegistry();
  Restore();
  // The log has the focus from the start: arrows, Enter and Ctrl+C work without a click.
  setFocusProxy(logView_);
  logView_->setFocus();
}

// Defaulted here and not in the class, because deleting through unique_ptr needs the complete
// types of the log, commands and flow.
MainWindow::~MainWindow() = default;

// Makes an action owned by the window but puts it in no menu; the caller does that. A glyph of 0
// or 1 indexes glyphs_, and a negative one means no icon. The handler takes no arguments, so the
// checked flag of triggered is dropped.
QAction* MainWindow::Command(const QString& caption, const QString& hint, int glyph,
                             void (MainWindow::*handler)()) {
  auto* action = new QAction(caption, this);
  SetHint(*action, hint);
  if (glyph >= 0) action->setIcon(glyphs_[static_cast<std::size_t>(glyph)]);
  connect(action, &QAction::triggered, this, handler);
  return action;
}

void MainWindow::BuildMenus() {
  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName("menuBar");
  setMenuBar(menuBar_);

  fileMenu_ = menuBar_->addMenu(kFileMenu);
  fileMenu_->setObjectName("fileMenu");
  SetHint(*fileMenu_->menuAction(), kFileMenuHint);
  unpackItem_ = Command(kUnpackItem, kUnpackHint, 1, &MainWindow::OnUnpack);
  unpackItem_->setObjectName("unpackItem");
  unpackItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  packItem_ = Command(kPackItem, kPackHint, 0, &MainWindow::OnPack);
  packItem_->setObjectName("packItem");
  packItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  verifyItem_ = Command(kVerifyItem, kVerifyHint, -1, &MainWindow::OnVerify);
  verifyItem_->setObjectName("verifyItem");
  createItem_ = Command(kCreateItem, kCreateHint, -1, &MainWindow::OnCreateArchive);
  createItem_->setObjectName("createItem");
  lookInsideItem_ = Command(kLookInsideItem, kLookInsideHint, -1, &MainWindow::OnLookInside);
  lookInsideItem_->setObjectName("lookInsideItem");
  lookInsideItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  addFilesItem_ = Command(kAddFilesItem, kAddFilesHint, -1, &MainWindow::OnAddFiles);
  addFilesItem_->setObjectName("addFilesItem");
  addFilesItem_->setShortcut(QKeySequence(Qt::Key_Insert));
  // Starts disabled, like extract, both saves, undo, redo and find below. A disabled action's
  // shortcut does nothing either, so Insert is inert until the item is enabled.
  addFilesItem_->setEnabled(false);
  extractItem_ = Command(kExtractItem, kExtractHint, -1, &MainWindow::OnExtract);
  extractItem_->setObjectName("extractItem");
  extractItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  extractItem_->setEnabled(false);
  saveArchiveItem_ = Command(kSaveArchiveItem, kSaveArchiveHint, -1, &MainWindow::OnSaveArchive);
  saveArchiveItem_->setObjectName("saveArchiveItem");
  saveArchiveItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  saveArchiveItem_->setEnabled(false);
  saveAsItem_ = Command(kSaveAsItem, kSaveAsHint, -1, &MainWindow::OnSaveArchiveAs);
  saveAsItem_->setObjectName("saveAsItem");
  saveAsItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
  saveAsItem_->setEnabled(false);
  exitItem_ = Command(kExitItem, kExitHint, -1, &MainWindow::OnExit);
  exitItem_->setObjectName("exitItem");
  exitItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  fileMenu_->addAction(unpackItem_);
  fileMenu_->addAction(packItem_);
  fileMenu_->addAction(verifyItem_);
  fileMenu_->addAction(createItem_);
  fileMenu_->addAction(lookInsideItem_);
  fileMenu_->addAction(addFilesItem_);
  fileMenu_->addAction(extractItem_);
  fileMenu_->addAction(saveArchiveItem_);
  fileMenu_->addAction(saveAsItem_);
  separator_ = fileMenu_->addSeparator();
  separator_->setObjectName("separator");
  fileMenu_->addAction(exitItem_);

  // The view's edits taken back and made again.
  QMenu* editMenu = menuBar_->addMenu(kEditMenu);
  editMenu->setObjectName("editMenu");
  SetHint(*editMenu->menuAction(), kEditMenuHint);
  undoItem_ = Command(kUndoItem, kUndoHint, -1, &MainWindow::OnUndo);
  undoItem_->setObjectName("undoItem");
  undoItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  undoItem_->setEnabled(false);
  redoItem_ = Command(kRedoItem, kRedoHint, -1, &MainWindow::OnRedo);
  redoItem_->setObjectName("redoItem");
  redoItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
  redoItem_->setEnabled(false);
  findItem_ = Command(kFindItem, kFindHint, -1, &MainWindow::OnFind);
  findItem_->setObjectName("findItem");
  findItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
  findItem_->setEnabled(false);
  editMenu->addAction(undoItem_);
  editMenu->addAction(redoItem_);
  editMenu->addSeparator();
  editMenu->addAction(findItem_);
  // Needs both menus filled and lookInsideItem_ made, so it stays after the items above.
  BuildCompareItems(*fileMenu_, lookInsideItem_, *editMenu);

  // Sorting from the keyboard: the headers' order by menu.
  QMenu* viewMenu = menuBar_->addMenu(kViewMenu);
  viewMenu->setObjectName("viewMenu");
  SetHint(*viewMenu->menuAction(), kViewMenuHint);
  QMenu* sortBy = viewMenu->addMenu(kSortByMenu);
  sortBy->setObjectName("sortByMenu");
  // Runs one past the last column on purpose: the value kColumnCount gets an entry of its own
  // after a separator. SortItemText and SortBy must therefore both accept it. With four columns
  // the items are sortBy0 to sortBy4.
  for (int c = 0; c <= MemberTable::kColumnCount; ++c) {
    if (c == MemberTable::kColumnCount) sortBy->addSeparator();
    const auto column = static_cast<MemberTable::Column>(c);
    QAction* item = sortBy->addAction(QString::fromStdString(MemberTable::SortItemText(column)));
    item->setObjectName(QStringLiteral("sortBy%1").arg(c));
    // The archive view does not exist yet while the menus are built. The lambda reads archiveView_
    // through this when the item is triggered; capturing the pointer's value here would be wrong.
    // The column is copied, as the loop variable is gone by then.
    connect(item, &QAction::triggered, this, [this, column] { archiveView_->SortBy(column); });
  }

  helpMenu_ = menuBar_->addMenu(kHelpMenu);
  helpMenu_->setObjectName("helpMenu");
  SetHint(*helpMenu_->menuAction(), kHelpMenuHint);
  aboutItem_ = Command(kAboutItem, kAboutHint, -1, &MainWindow::OnAbout);
  aboutItem_->setObjectName("aboutItem");
  aboutItem_->setShortcut(QKeySequence(Qt::Key_F1));
  helpMenu_->addAction(aboutItem_);
}

void MainWindow::BuildToolBar() {
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("toolBar");
  toolBar_->setFixedHeight(kToolBarHeight);
  toolBar_->setMovable(false);
  toolBar_->setFloatable(false);
  // Qt's own button for what does not fit has no name of its own.
  if (auto* more = toolBar_->findChild<QToolButton*>("qt_toolbar_ext_button")) {
    // The button is found by a name internal to Qt, so finding none is allowed for and simply
    // skipped.
    more->setAccessibleName(kMoreCommandsName);
  }
  toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  toolBar_->setContentsMargins(5, 0, 0, 0);  // the indent
  toolBar_->setStyleSheet("QToolBar { border: 1px solid palette(mid); }");
  addToolBar(Qt::TopToolBarArea, toolBar_);
  // The buttons carry captions and hints of their own and run the menu items' commands.
  auto button = [this](const char* name, const QString& caption, const QString& hint, int glyph,
                       QAction* command, const char* accessibleName) {
    auto* tool = new QToolButton(toolBar_);
    tool->setObjectName(name);
    tool->setAccessibleName(accessibleName);
    // Must come before the empty shortcut is set: setText takes a shortcut from the "&" in the
    // caption and would bring it back.
    tool->setText(caption);
    // The caption is never shown, so its "&" must not add a shortcut the menus do not have.
    tool->setShortcut(QKeySequence());
    // Not checked as in Command, so a button must have a valid glyph index; -1 is not allowed
    // here.
    tool->setIcon(glyphs_[static_cast<std::size_t>(glyph)]);
    tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tool->setAutoRaise(true);
    SetHint(*tool, hint);
    connect(tool, &QToolButton::clicked, command, &QAction::trigger);
    toolBar_->addWidget(tool);
    return tool;
  };
  unpackButton_ = button("unpackButton", kUnpackButton, kUnpackHint, 1, unpackItem_, kUnpackName);
  packButton_ = button("packButton", kPackButton, kPackHint, 0, packItem_, kPackName);
}

// Each dialog is made once and used again, so settings carry over between uses. Whatever must
// differ from one use to the next is set in the Choose methods just before the dialog is shown.
void MainWindow::BuildDialogs() {
  openDialog_ = new FileChooser(this);
  SetUpDialog(*openDialog_, "openDialog", kOpenTitle, kOpenFilter);
  openDialog_->SetDirectory(ExistingOrHome(kOpenStartFolder));
  packDialog_ = new FileChooser(this);
  SetUpDialog(*packDialog_, "packDialog", kPackTitle, kPackFilter);
  saveAsDialog_ = new FileChooser(this);
  SetUpDialog(*saveAsDialog_, "saveAsDialog", kSaveAsTitle, kOpenFilter);
  saveAsDialog_->SetSaveMode();
  addDialog_ = new FileChooser(this);
  SetUpDialog(*addDialog_, "addDialog", kAddFilesTitle, kAllFilesFilter);
  folderDialog_ = new FileChooser(this);
  folderDialog_->setObjectName("folderDialog");
  folderDialog_->setWindowTitle(kExtractTitle);
  folderDialog_->SetFolderMode();
}

void MainWindow::OnUnpack() { commands_->Unpack(); }

void MainWindow::OnPack() { commands_->Pack(); }

void MainWindow::OnVerify() { commands_->Verify(); }

void MainWindow::OnCreateArchive() { commands_->CreateFromFolder(); }

// Goes through closeEvent like the window's own close button, so the same questions are asked.
void MainWindow::OnExit() { close(); }

void MainWindow::OnAbout() {
  if (about_ != nullptr) about_->ShowAsAbout();
}

// Also runs for Enter and Return, which emit the same signal. The row is read from the view and
// not from the signal; a double-click has already selected its line by then. The range check
// covers an empty selection, -1, and a row the model does not show.
void MainWindow::OnLogDoubleClick() {
  const int row = logView_->CurrentRow();
  if (row < 0 || row >= log_->Model().rowCount()) return;
  commands_->OpenLine(log_->Model().LinkAt(row));
}

void MainWindow::RunFiles(const QStringList& paths) {
  std::vector<std::string> files;
  for (const QString& path : paths) files.push_back(Bytes(path));
  commands_->RunFiles(files);
}

namespace {

// The path's own bytes, percent-encoded: a name that is not UTF-8 names the same file.
QUrl FileUrl(const std::string& path) {
#ifdef Q_OS_WIN
  return QUrl::fromLocalFile(FromBytes(path));
#else
  return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
#endif
}

}  // namespace

std::optional<std::string> MainWindow::ChooseArchive(const std::string& lastArchive,
                                                     const char* title) {
  openDialog_->setWindowTitle(title);
  // The stored filter number counts from 1 and the list from 0: a stored 2 selects index 1, and
  // picking that entry again stores 2. If the dialog reports a filter that is not in the list,
  // indexOf gives -1 and 0 is stored; the next call then looks up index -1, for which value()
  // returns an empty string.
  const QStringList filters = openDialog_->NameFilters();
  openDialog_->SelectNameFilter(filters.value(commands_->ArchiveFilter() - 1));
  if (!lastArchive.empty()) openDialog_->SelectFile(FromBytes(lastArchive));
  const std::optional<QString> path = seams_.Choose(*openDialog_);
  // The filter the user picked stays, whether or not a file was chosen.
  commands_->SetArchiveFilter(static_cast<int>(filters.indexOf(openDialog_->SelectedNameFilter())) +
                              1);
  if (!path) return std::nullopt;
  return Bytes(*path);
}

// Folder and file name are set afresh each time, so where the dialog was left last does not
// matter. As in the other Choose methods, nullopt means that nothing was chosen.
std::optional<std::string> MainWindow::ChooseIndex(const PackStart& start) {
  packDialog_->SetDirectory(FromBytes(start.folder));
  packDialog_->SelectFile(FromBytes(start.fileName));
  const std::optional<QString> path = seams_.Choose(*packDialog_);
  if (!path) return std::nullopt;
  return Bytes(*path);
}

// kAllArchivesFilter counts from 1, hence the subtraction. Unlike ChooseArchive, the filter picked
// here is not stored, and each use starts from all archives again.
std::optional<std::string> MainWindow::ChooseSaveAs(const std::string& archive) {
  // Every archive shown, in the archive's folder; a name typed bare gets its extension.
  saveAsDialog_->SelectNameFilter(saveAsDialog_->NameFilters().value(kAllArchivesFilter - 1));
  saveAsDialog_->SetFallbackExtension(FromBytes(ExtensionOf(archive)));
  saveAsDialog_->SelectFile(FromBytes(archive));
  const std::optional<QString> path = seams_.Choose(*saveAsDialog_);
  if (!path) return std::nullopt;
  return Bytes(*path);
}

std::optional<std::string> MainWindow::ChooseFolder(const std::string& start, const char* title) {
  folderDialog_->setWindowTitle(title);
  folderDialog_->SetDirectory(FromBytes(start));
  folderDialog_->SelectFile(QString());
  const std::optional<QString> path = seams_.Choose(*folderDialog_);
  if (!path) return std::nullopt;
  return Bytes(*path);
}

// The check comes first and short-circuits: with no application for the file, Open is not tried
// and the caller gets false, the same answer as for an open that failed.
bool MainWindow::OpenFile(const std::string& path) {
  return seams_.HasApplicationFor(FromBytes(path)) && seams_.Open(FileUrl(path));
}

bool MainWindow::OpenWith(const std::string& path) { return seams_.OpenWith(FileUrl(path)); }

bool MainWindow::ShowInFolder(const std::string& path) {
  return seams_.ShowInFolder(FileUrl(path));
}

void MainWindow::ShowError(const std::string& text) {
  // The text may hold member names in any 8-bit encoding, so it is decoded with the same rule as
  // the log's lines.
  seams_.Warn(this, "Error", DecodeBytes(text));
}

void MainWindow::ShowStatus(const std::string& text) { statusBar_->showMessage(DecodeBytes(text)); }

void MainWindow::CloseNow() { close(); }

// Publish comes first, so the run's last lines are in the list before anything else reacts.
// SaveEnded says whether the archive view must be refreshed, and may fill in a follow-up step.
// That step is queued with a zero timer so that it starts after this call has returned, and it is
// dropped if the window is destroyed first.
void MainWindow::RunEnded() {
  log_->Publish();
  if (std::function<void()> next; flow_->SaveEnded(next)) {
    archiveView_->Refresh();
    UpdateEditCommands();
    if (next) QTimer::singleShot(0, this, next);
  }
  // Back to the log, so arrows and Enter work on its lines without a click.
  if (isActiveWindow()) logView_->setFocus();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Without this acceptance Qt would not deliver the drop. URLs that are not local can still get
  // this far; dropEvent takes its paths from LocalFiles.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  RunFiles(LocalFiles(*event->mimeData()));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Unsaved edits are settled first, and AskToClose is not reached if that says no. The callback
  // calls close() again, which enters this method anew, so both questions are put once more. State
  // is remembered and the registry released only when both agree.
  if (!SettleUnsaved([this] { close(); }) || !commands_->AskToClose()) {
    event->ignore();
    return;
  }
  Remember();
  commands_->ReleaseRegistry();
  event->accept();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Later shows, such as after hiding, leave the window where the user put it. The flag is set
  // before the placed_ test, so the first show counts even when the position was already given.
  if (shownOnce_) return;
  shownOnce_ = true;
  if (placed_) return;
  if (const QScreen* screen = this->screen()) {
    // Shifts the window by the distance between the two centres, frame included. With a free area
    // of 1920 by 1040 at (0, 0) and an 800 by 600 frame at (100, 100), the centres are (959, 519)
    // and (499, 399), so the window moves to (560, 220).
    move(screen->availableGeometry().center() - frameGeometry().center() + pos());
  }
}

}  // namespace quarnel
