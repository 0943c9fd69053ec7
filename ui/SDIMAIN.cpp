/*
 * Builds the Qt main window and turns its menu, toolbar, dropped-file and log events into calls on
 * commands_, which uses the window in return for file dialogs, messages and the status bar. The
 * constructor's order matters: icons come before menus, menus before the toolbar that triggers
 * their actions, and the log before the commands that write to it. Paths travel as QString on the
 * Qt side and as std::string bytes on the command side, converted by Bytes and FromBytes. Closing
 * goes through closeEvent, whatever asked for it, so a refusal there keeps the window open.
 */
#include "SDIMAIN.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <utility>

#include "Splash.h"
#include "log_accessible.h"
#include "quarnel/extract_viv.h"
#include "quarnel/pack_viv.h"
#include "quarnel/paths.h"

namespace quarnel {
namespace {

// The size inside the window frame, since resize() leaves the frame out.
constexpr int kWidth = 682;
constexpr int kHeight = 481;

// The engine's paths: the system's own bytes on POSIX; UTF-8 with "\\" on Windows, where
// QFile::encodeName would give the ANSI code page.
std::string Bytes(const QString& path) {
#ifdef Q_OS_WIN
  return QDir::toNativeSeparators(path).toUtf8().toStdString();
#else
  return QFile::encodeName(path).toStdString();
#endif
}
// Undoes Bytes, except that on Windows the separators stay backslashes.
QString FromBytes(const std::string& path) {
#ifdef Q_OS_WIN
  return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
#else
  return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

// Sized in pixels rather than points, so the text height does not follow the font DPI. The style
// hint guides the choice of a substitute where the named family is not installed.
QFont PixelFont(const QString& family, int pixels, QFont::StyleHint hint) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setStyleHint(hint);
  // Asks for equal character widths even from a substitute font, because the log lines up its
  // columns with spaces.
  if (hint == QFont::TypeWriter) font.setFixedPitch(true);
  return font;
}

void SetHint(QAction& action, const QString& hint) {
  const Hint parts = SplitHint(hint);
  action.setToolTip(parts.tip);
  action.setStatusTip(parts.status);
}

// "d:\car" is a Windows folder; where it does not exist the dialog starts at home.
QString ExistingOrHome(const QString& folder) {
  // An empty path, or one that names a file, also gives the home folder, since isDir() is false
  // for both.
  return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

// After a file dialog closes, its name completer's list must not stay over the log.
void HideCompleter(QFileDialog& dialog) {
  for (QCompleter* completer : dialog.findChildren<QCompleter*>()) {
    if (completer->popup() != nullptr) completer->popup()->hide();
  }
}

void SetUpDialog(QFileDialog& dialog, const QString& name, const QString& title,
                 const QString& filter) {
  dialog.setObjectName(name);
  dialog.setWindowTitle(title);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  const QStringList filters = NameFilters(filter);
  dialog.setNameFilters(filters);
  // Must follow setNameFilters, as it selects from that list. Index 1 is the second filter;
  // value() gives an empty string when there are fewer than two, where operator[] would be out of
  // range.
  dialog.selectNameFilter(filters.value(1));
  dialog.setSizeGripEnabled(true);
  // The dialogs live as long as the window, so their file list must not keep watching the
  // folder last shown: during a run into it, every new member would be an event to handle.
  if (auto* files = dialog.findChild<QFileSystemModel*>()) {
    files->setOption(QFileSystemModel::DontWatchForChanges);
  }
}

}  // namespace

void SetHint(QWidget& widget, const QString& hint) {
  const Hint parts = SplitHint(hint);
  widget.setToolTip(parts.tip);
  widget.setStatusTip(parts.status);
}

// Cuts at the first bar only: "Unpack|Unpack a file" gives the tip "Unpack" and the status "Unpack
// a file", while "a|b|c" gives "a" and "b|c". Without a bar, both parts are the whole hint.
Hint SplitHint(const QString& hint) {
  const qsizetype bar = hint.indexOf('|');
  if (bar < 0) return {hint, hint};
  return {hint.left(bar), hint.mid(bar + 1)};
}

// Turns description and pattern pairs into Qt's form, where the pattern stands in parentheses.
// "Viv files|*.viv|All (*.*)|*.*" becomes "Viv files (*.viv)" and "All (*.*)"; the second already
// shows its pattern, so it is not added twice.
QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList filters;
  // Steps by pairs, and i + 1 leaves out a last description that has no pattern. An empty filter
  // splits into one empty part and so gives an empty list.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString& pattern = parts[i + 1];
    filters << (description.contains('(' + pattern + ')') ? description
                                                          : description + " (" + pattern + ')');
  }
  return filters;
}

DialogStart SaveDialogStart(const QString& lastArchive) {
  const SaveStart start = DeriveSaveStart(Bytes(lastArchive), Bytes(QDir::homePath()));
  return {FromBytes(start.folder), FromBytes(start.fileName)};
}

TSDIAppForm::TSDIAppForm(UiSeams& seams, FileSystem& fs, QWidget* parent)
    : QMainWindow(parent), seams_(seams), fs_(fs) {
  // Before the log exists: an interface asked for earlier would be kept in place of its own.
  static const bool kLogReadable = [] {
    // The static initializer runs once per process, so a second window does not install the
    // factory again.
    QAccessible::installFactory(&LogAccessibleFactory);
    return true;
  }();
  (void)kLogReadable;
  setObjectName("SDIAppForm");
  setWindowTitle(kCaption);
  resize(kWidth, kHeight);
  setFont(PixelFont("System", 13, QFont::System));
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  // Index 0 is pack and 1 is unpack; BuildMenus and BuildToolBar pass these numbers, so reordering
  // the list swaps the icons.
  ImageList1 = {QIcon(":/glyphs/pack.png"), QIcon(":/glyphs/unpack.png")};

  // Before BuildToolBar, whose buttons connect to FileOpenItem and FileSaveItem made here.
  BuildMenus();
  BuildToolBar();
  ListBox1 = new LogView(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setFont(PixelFont("Courier New", 13, QFont::TypeWriter));
  setCentralWidget(ListBox1);
  ListBox1->setAccessibleName(kLogName);
  log_ = std::make_unique<LogList>(*ListBox1);
  commands_ = std::make_unique<WindowCommands>(static_cast<WindowSide&>(*this), *log_, fs_);
  commands_->SetPackHome(Bytes(QDir::homePath()));
  // The log asks at call time whether to follow its tail, and the answer lives in commands_, which
  // userMoved below keeps up to date.
  log_->follows = [this] { return commands_->Tail().Following(); };
  connect(ListBox1, &LogView::activated, this, &TSDIAppForm::ListBox1DblClick);
  connect(ListBox1, &LogView::userMoved, this,
          [this](bool toLastLine) { commands_->Tail().UserMoved(toLastLine); });
  connect(ListBox1, &LogView::currentChanged, this, [this](int row) {
    // Row -1 means that no line is current, so there is no child to announce; without an active
    // accessibility client the event is not built at all.
    if (!QAccessible::isActive() || row < 0) return;
    QAccessibleEvent focus(ListBox1, QAccessible::Focus);
    focus.setChild(row);
    QAccessible::updateAccessibility(&focus);
  });
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setFixedHeight(19);
  setStatusBar(StatusBar);
  setAcceptDrops(true);
  BuildDialogs();
  BuildRunControls();
  BuildLogMenu();
  // Comes after the status bar, dialogs and log are made, because the callbacks the commands use,
  // such as ShowStatus, dereference them without a check.
  FormCreate();
  Restore();
  // The log has the focus from the start: arrows, Enter and Ctrl+C work without a click.
  setFocusProxy(ListBox1);
  ListBox1->setFocus();
}

TSDIAppForm::~TSDIAppForm() = default;

// Makes an action owned by the window. A negative glyph means no icon; any other must be a valid
// index into ImageList1.
QAction* TSDIAppForm::Command(const QString& caption, const QString& hint, int glyph,
                              void (TSDIAppForm::*handler)()) {
  auto* action = new QAction(caption, this);
  SetHint(*action, hint);
  if (glyph >= 0) action->setIcon(ImageList1[static_cast<std::size_t>(glyph)]);
  connect(action, &QAction::triggered, this, handler);
  return action;
}

void TSDIAppForm::BuildMenus() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  setMenuBar(MainMenu1);

  File1 = MainMenu1->addMenu(kFileMenu);
  File1->setObjectName("File1");
  SetHint(*File1->menuAction(), kFileMenuHint);
  FileOpenItem = Command(kUnpackItem, kUnpackHint, 1, &TSDIAppForm::FileOpen1Execute);
  FileOpenItem->setObjectName("FileOpenItem");
  FileOpenItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  FileSaveItem = Command(kPackItem, kPackHint, 0, &TSDIAppForm::FileSave1Execute);
  FileSaveItem->setObjectName("FileSaveItem");
  FileSaveItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  FileVerifyItem = Command(kVerifyItem, kVerifyHint, -1, &TSDIAppForm::FileVerifyExecute);
  FileVerifyItem->setObjectName("FileVerifyItem");
  FileExitItem = Command(kExitItem, kExitHint, -1, &TSDIAppForm::FileExit1Execute);
  FileExitItem->setObjectName("FileExitItem");
  FileExitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  File1->addAction(FileOpenItem);
  File1->addAction(FileSaveItem);
  File1->addAction(FileVerifyItem);
  N1 = File1->addSeparator();
  N1->setObjectName("N1");
  File1->addAction(FileExitItem);

  Help1 = MainMenu1->addMenu(kHelpMenu);
  Help1->setObjectName("Help1");
  SetHint(*Help1->menuAction(), kHelpMenuHint);
  HelpAboutItem = Command(kAboutItem, kAboutHint, -1, &TSDIAppForm::HelpAbout1Execute);
  HelpAboutItem->setObjectName("HelpAboutItem");
  HelpAboutItem->setShortcut(QKeySequence(Qt::Key_F1));
  Help1->addAction(HelpAboutItem);
}

void TSDIAppForm::BuildToolBar() {
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setFixedHeight(30);
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  ToolBar1->setContentsMargins(5, 0, 0, 0);  // the indent
  ToolBar1->setStyleSheet("QToolBar { border: 1px solid palette(mid); }");
  addToolBar(Qt::TopToolBarArea, ToolBar1);
  // The buttons carry captions and hints of their own and run the menu items' commands.
  auto button = [this](const char* name, const QString& caption, const QString& hint, int glyph,
                       QAction* command, const char* accessibleName) {
    auto* tool = new QToolButton(ToolBar1);
    tool->setObjectName(name);
    // The button shows only its icon, so this name is what a screen reader can say for it.
    tool->setAccessibleName(accessibleName);
    tool->setText(caption);
    // The caption is never shown, so its "&" must not add a shortcut the menus do not have.
    tool->setShortcut(QKeySequence());
    tool->setIcon(ImageList1[static_cast<std::size_t>(glyph)]);
    tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tool->setAutoRaise(true);
    SetHint(*tool, hint);
    connect(tool, &QToolButton::clicked, command, &QAction::trigger);
    ToolBar1->addWidget(tool);
    return tool;
  };
  ToolButton1 = button("ToolButton1", kUnpackButton, kUnpackHint, 1, FileOpenItem, kUnpackName);
  ToolButton2 = button("ToolButton2", kPackButton, kPackHint, 0, FileSaveItem, kPackName);
}

void TSDIAppForm::BuildDialogs() {
  OpenDialog = new QFileDialog(this);
  SetUpDialog(*OpenDialog, "OpenDialog", kOpenTitle, kOpenFilter);
  // Only the Open dialog gets a folder here; ChooseIndex sets the Save dialog's folder before each
  // use.
  OpenDialog->setDirectory(ExistingOrHome(kOpenStartFolder));
  SaveDialog = new QFileDialog(this);
  SetUpDialog(*SaveDialog, "SaveDialog", kSaveTitle, kSaveFilter);
  // finished is emitted for a choice and for a cancel alike, so the completer's list is hidden
  // either way.
  for (QFileDialog* dialog : {OpenDialog, SaveDialog}) {
    connect(dialog, &QDialog::finished, this, [dialog] { HideCompleter(*dialog); });
  }
}

void TSDIAppForm::FormCreate() { commands_->FormCreate(); }

void TSDIAppForm::FormClose() { commands_->FormClose(); }

void TSDIAppForm::FileOpen1Execute() { commands_->Unpack(); }

void TSDIAppForm::FileSave1Execute() { commands_->Pack(); }

void TSDIAppForm::FileVerifyExecute() { commands_->Verify(); }

// Exit takes the same path as the title bar's close button, so closeEvent can still refuse it.
void TSDIAppForm::FileExit1Execute() { close(); }

void TSDIAppForm::HelpAbout1Execute() {
  if (about_ != nullptr) about_->ShowAsAbout();
}

void TSDIAppForm::ListBox1DblClick() {
  const int row = ListBox1->CurrentRow();
  // With no current line, or a row the model does not hold, there is no link to look up.
  if (row < 0 || row >= log_->Model().rowCount()) return;
  commands_->OpenLine(log_->Model().LinkAt(row));
}

void TSDIAppForm::RunFiles(const QStringList& paths) {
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

std::optional<std::string> TSDIAppForm::ChooseArchive(const std::string& lastArchive,
                                                      const char* title) {
  // The dialog is kept between uses and its title comes from the caller, so it is set each time.
  OpenDialog->setWindowTitle(title);
  // With no last archive the dialog keeps its present folder, at first the one BuildDialogs gave
  // it.
  if (!lastArchive.empty()) {
    const QString last = FromBytes(lastArchive);
    OpenDialog->setDirectory(QFileInfo(last).absolutePath());
    OpenDialog->selectFile(last);
  }
  const std::optional<QString> path = seams_.Choose(*OpenDialog);
  // nullopt tells the caller that nothing was chosen, as distinct from an empty path.
  if (!path) return std::nullopt;
  return Bytes(*path);
}

std::optional<std::string> TSDIAppForm::ChooseIndex(const SaveStart& start) {
  SaveDialog->setDirectory(FromBytes(start.folder));
  SaveDialog->selectFile(FromBytes(start.fileName));
  const std::optional<QString> path = seams_.Choose(*SaveDialog);
  if (!path) return std::nullopt;
  return Bytes(*path);
}

bool TSDIAppForm::OpenFile(const std::string& path) {
  // Open is not tried when no application is found; the caller gets false in both cases and cannot
  // tell them apart.
  return seams_.HasApplicationFor(FromBytes(path)) && seams_.Open(FileUrl(path));
}

void TSDIAppForm::ShowError(const std::string& text) {
  seams_.Warn(this, "Error", DecodeBytes(text));
}

void TSDIAppForm::ShowStatus(const std::string& text) { StatusBar->showMessage(DecodeBytes(text)); }

// Still passes through closeEvent, so AskToClose is consulted again and must answer true for the
// window to go.
void TSDIAppForm::CloseNow() { close(); }

// The focus moves only if this window is active, so a run that ends behind a modal dialog does not
// take the keyboard from it.
void TSDIAppForm::RunEnded() {
  log_->Publish();
  // Back to the log, so arrows and Enter work on its lines without a click.
  if (isActiveWindow()) ListBox1->setFocus();
}

void TSDIAppForm::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers no drop unless the drag is accepted here. Links to remote places pass this test
  // too, and dropEvent leaves them out.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TSDIAppForm::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  event->acceptProposedAction();
  RunFiles(paths);
}

void TSDIAppForm::closeEvent(QCloseEvent* event) {
  // A refusal returns before Remember and FormClose, so a window that stays open has not been half
  // shut down.
  if (!commands_->AskToClose()) {
    event->ignore();
    return;
  }
  Remember();
  FormClose();
  event->accept();
}

void TSDIAppForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Qt also sends show events when a window is hidden and shown again; centring then would undo a
  // move made by the user.
  if (shownOnce_) return;
  shownOnce_ = true;
  // A window already given its place keeps it.
  if (placed_) return;
  if (const QScreen* screen = this->screen()) {
    // Shifts the present position by the distance between the two centres. On a 1920 by 1080 area,
    // a 700 by 520 frame at (100, 100) has its centre at (449, 359) against (959, 539), so it
    // moves by (510, 180) to (610, 280).
    move(screen->availableGeometry().center() - frameGeometry().center() + pos());
  }
}

}  // namespace quarnel
