/*
 * A dialog for choosing a file to open, a file to save to or a folder. Moves between folders meet
 * in SetDirectory, which sets folder_ and, while the dialog is visible, calls Read; listing_
 * answers with Listed, which selects the name held in pending_. Enter and the Open button run
 * Choose, a double-click in the list runs Activate. Both put the result in chosen_ before they
 * accept, and done then hands it to PlacesList::Remember. Modes, filters and the starting folder
 * can be set before the dialog is shown, since showEvent does the first read.
 */
#include "file_chooser.h"
#include "window_logic.h"
#include "file_places.h"

#include <QComboBox>
#include <QCompleter>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QSplitter>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>

namespace quarnel {

FileChooser::FileChooser(QWidget* parent) : QDialog(parent), listing_(this) {
  auto* layout = new QGridLayout(this);
  auto* lookInLabel = new QLabel(QStringLiteral("Look &in:"), this);
  lookIn_ = new QLineEdit(this);
  lookIn_->setObjectName("lookIn");
  lookInLabel->setBuddy(lookIn_);
  // These buttons show an icon alone, so the accessible name is what a screen reader has to go by.
  const auto tool = [this](QStyle::StandardPixmap icon, const QString& name, const QString& tip) {
    auto* button = new QToolButton(this);
    button->setIcon(style()->standardIcon(icon));
    button->setAccessibleName(name);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
  };
  up_ = tool(QStyle::SP_FileDialogToParent, QStringLiteral("Parent folder"),
             QStringLiteral("Parent folder (Alt+Up)"));
  up_->setObjectName("up");
  QToolButton* home =
      tool(QStyle::SP_DirHomeIcon, QStringLiteral("Home folder"), QStringLiteral("Home folder"));
  QToolButton* newFolder = tool(QStyle::SP_FileDialogNewFolder, QStringLiteral("New folder"),
                                QStringLiteral("New folder (Ctrl+Shift+N)"));
  newFolder->setObjectName("newFolder");
  auto* top = new QHBoxLayout;
  top->addWidget(lookIn_, 1);
  top->addWidget(up_);
  top->addWidget(home);
  top->addWidget(newFolder);
  layout->addWidget(lookInLabel, 0, 0);
  layout->addLayout(top, 0, 1, 1, 2);

  view_ = new QTreeView(this);
  view_->setObjectName("files");
  view_->setAccessibleName(QStringLiteral("Files"));
  // Setting the model also creates the view's selection model. The currentChanged connection below
  // hangs on that object, so it has to come after this line, and a later setModel would lose it.
  view_->setModel(&listing_);
  view_->setRootIsDecorated(false);
  view_->setItemsExpandable(false);
  view_->setUniformRowHeights(true);  // no row measured but those in sight
  view_->setAllColumnsShowFocus(true);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setSortingEnabled(true);
  view_->sortByColumn(FolderListing::Name, Qt::AscendingOrder);
  view_->installEventFilter(this);
  const int character = fontMetrics().averageCharWidth();
  view_->header()->setStretchLastSection(false);
  view_->header()->setSectionResizeMode(FolderListing::Name, QHeaderView::Stretch);
  view_->setColumnWidth(FolderListing::Size, character * 11);
  view_->setColumnWidth(FolderListing::Type, character * 12);
  // Day, month, hour and minute all have two digits here, so the column is wide enough for dates
  // with shorter numbers too, in the order and separators of the user's locale.
  const QString sampleDate =
      QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
  view_->setColumnWidth(FolderListing::Modified,
                        fontMetrics().horizontalAdvance(sampleDate) + character * 3);
  places_ = new PlacesList(this);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(places_);
  split->addWidget(view_);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 4);
  layout->addWidget(split, 1, 0, 1, 3);
  layout->setRowStretch(1, 1);
  state_ = new QLabel(this);
  state_->setObjectName("state");
  layout->addWidget(state_, 2, 0, 1, 3);

  nameLabel_ = new QLabel(QStringLiteral("File &name:"), this);
  name_ = new QLineEdit(this);
  name_->setObjectName("fileName");
  nameLabel_->setBuddy(name_);
  open_ = new QPushButton(QStringLiteral("&Open"), this);
  open_->setObjectName("open");
  // Enter in a text field or in the list clicks the default button, so it ends in Choose.
  open_->setDefault(true);
  layout->addWidget(nameLabel_, 3, 0);
  layout->addWidget(name_, 3, 1);
  layout->addWidget(open_, 3, 2);
  typesLabel_ = new QLabel(QStringLiteral("Files of &type:"), this);
  types_ = new QComboBox(this);
  types_->setObjectName("fileTypes");
  typesLabel_->setBuddy(types_);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  // A push button in a dialog is auto-default unless told otherwise, and would take Enter over
  // from Open while it has the focus.
  cancel->setAutoDefault(false);
  layout->addWidget(typesLabel_, 4, 0);
  layout->addWidget(types_, 4, 1);
  layout->addWidget(cancel, 4, 2);
  layout->setColumnStretch(1, 1);
  setSizeGripEnabled(true);
  resize(character * 100, fontMetrics().height() * 30);
  // Each call places its second widget right after its first, so the pairs have to follow one
  // another in this order to make one chain.
  setTabOrder(lookIn_, places_);
  setTabOrder(places_, view_);
  setTabOrder(view_, name_);
  setTabOrder(name_, types_);
  setTabOrder(types_, open_);
  setTabOrder(open_, cancel);

  connect(open_, &QPushButton::clicked, this, &FileChooser::Choose);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(up_, &QToolButton::clicked, this, &FileChooser::GoUp);
  connect(home, &QToolButton::clicked, this, [this] { GoTo(QDir::homePath()); });
  connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this), &QShortcut::activated, this,
          &FileChooser::GoUp);
  connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this,
          [this] { Read(); });
  // Hidden names on Ctrl+H, as in the desktop's dialogs.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this), &QShortcut::activated, this,
          [this] {
            listing_.SetHiddenShown(!listing_.HiddenShown());
            Read();
          });
  connect(newFolder, &QToolButton::clicked, this, &FileChooser::MakeFolder);
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), this),
          &QShortcut::activated, this, &FileChooser::MakeFolder);
  connect(places_, &PlacesList::Chosen, this, [this](const QString& path, bool file) {
    if (file) {
      SelectFile(path);
    } else {
      GoTo(path);
    }
  });
  // A path typed is completed from the disk, in the background.
  auto* completer = new QCompleter(this);
  // One completer serves both path fields, so the dialog owns it and neither field does.
  auto* disk = new QFileSystemModel(completer);
  // The model reads nothing from the disk until a root path is set.
  disk->setRootPath(QString());
  disk->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
  completer->setModel(disk);
  name_->setCompleter(completer);
  lookIn_->setCompleter(completer);
  // Keys choose through the default button; a double-click is the mouse's Enter.
  connect(view_, &QTreeView::doubleClicked, this, &FileChooser::Activate);
  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // Only a file's name is copied down. Moving over folders leaves the name field alone,
            // so a name typed for saving survives a walk through the list.
            if (current.isValid() && !listing_.EntryAt(current.row()).folder)
              name_->setText(listing_.EntryAt(current.row()).name);
          });
  connect(types_, &QComboBox::currentTextChanged, this,
          [this](const QString& filter) { listing_.SetPatterns(FilterPatterns(filter)); });
  connect(&listing_, &FolderListing::Listed, this, &FileChooser::Listed);
  name_->setFocus();
}

void FileChooser::SetSaveMode() {
  saveMode_ = true;
  open_->setText(QStringLiteral("&Save"));
}

// Besides the labels, this makes Choose end in ChooseFolder. With no files listed there is nothing
// for a type filter to do, so that row is hidden.
void FileChooser::SetFolderMode() {
  folderMode_ = true;
  listing_.SetFilesShown(false);
  nameLabel_->setText(QStringLiteral("Folder &name:"));
  open_->setText(QStringLiteral("&Choose"));
  types_->hide();
  typesLabel_->hide();
}

// Filling the emptied box makes its first entry current, and the currentTextChanged connection
// then passes that entry's patterns to the listing.
void FileChooser::SetNameFilters(const QStringList& filters) {
  types_->clear();
  types_->addItems(filters);
}

QStringList FileChooser::NameFilters() const {
  QStringList filters;
  for (int i = 0; i < types_->count(); ++i) filters << types_->itemText(i);
  return filters;
}

void FileChooser::SelectNameFilter(const QString& filter) {
  const int at = types_->findText(filter);
  // A filter that is not in the box leaves the present one chosen.
  if (at >= 0) types_->setCurrentIndex(at);
}

QString FileChooser::SelectedNameFilter() const { return types_->currentText(); }

void FileChooser::SetDirectory(const QString& folder) {
  // Cleaning drops a trailing slash and resolves dots: "/srv/data/../old/" becomes "/srv/old".
  // GoUp needs this, as the file name of a path that ends in a slash is empty.
  folder_ = QDir::cleanPath(QDir(folder).absolutePath());
  lookIn_->setText(QDir::toNativeSeparators(folder_));
  up_->setEnabled(!QDir(folder_).isRoot());
  // While hidden, only the folder is noted; showEvent reads it later.
  if (isVisible()) Read();
}

void FileChooser::Read() {
  state_->setText(QStringLiteral("Reading the folder ..."));
  listing_.List(folder_);
}

// "/srv/data/a.zip" moves to "/srv/data" and leaves "a.zip" pending, while a bare "a.zip" stays in
// the folder shown. The name is set after SetDirectory, so Listed must arrive after this returns
// to select it.
void FileChooser::SelectFile(const QString& file) {
  const QFileInfo info(file);
  if (file.contains(u'/')) SetDirectory(info.absolutePath());
  pending_ = info.fileName();
  name_->setText(pending_);
}

QString FileChooser::Pending() const {
  return pending_.isEmpty() ? QString() : QDir(folder_).filePath(pending_);
}

// Read anew each time, since the folder may have changed while the dialog was closed.
void FileChooser::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // chosen_ is set only just before accept, so a dialog shown again and then cancelled does not
  // give back the earlier path.
  chosen_.clear();
  places_->Refresh();
  Read();
  name_->setFocus();
}

bool FileChooser::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    // Backspace goes up only from the list; in the text fields it still deletes, since the filter
    // is installed on view_ alone.
    GoUp();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Enter or Open: the folder typed above, the line in the list, or the name typed below.
void FileChooser::Choose() {
  // Enter clicks Open without moving the focus, so the focus still tells which field it was
  // pressed in.
  if (lookIn_->hasFocus()) {
    GoTo(PathOf(lookIn_->text()));
    return;
  }
  // This comes before the folder mode's test, so Enter on a line there walks into that folder
  // instead of choosing it.
  if (view_->hasFocus() && view_->currentIndex().isValid()) {
    Activate(view_->currentIndex());
    return;
  }
  if (folderMode_) {
    ChooseFolder();
    return;
  }
  const QString text = name_->text().trimmed();
  if (text.isEmpty()) return;
  // A pattern typed as the name shows the files it takes, as in the desktop's dialogs.
  if (text.contains(u'*') || text.contains(u'?')) {
    // "*.zip *.tar" becomes two patterns. The dialog stays open, and the text is never taken as a
    // path.
    listing_.SetPatterns(text.split(u' ', Qt::SkipEmptyParts));
    return;
  }
  QString path = PathOf(text);
  // The path of an existing folder is left as typed, so that it is entered below rather than
  // changed into a file's name.
  if (saveMode_ && !QFileInfo(path).isDir()) path = WithTypeChosen(path);
  // Looked up only after the extension is settled, so the question about replacing is asked for
  // the name that will be returned.
  const QFileInfo info(path);
  if (info.isDir()) {
    name_->clear();
    GoTo(path);
  } else if (info.isFile()) {
    if (saveMode_ && QMessageBox::question(this, windowTitle(),
                                           QDir::toNativeSeparators(path) +
                                               QStringLiteral(" already exists.\nDo you want to "
                                                              "replace it?")) != QMessageBox::Yes)
      return;
    chosen_ = path;
    accept();
  } else if (saveMode_ && !info.exists() && QFileInfo(info.absolutePath()).isDir()) {
    // A new file needs its folder to be there: "new/a.zip" ends in the warning while "new" does
    // not exist. So does a name that exists as neither file nor folder, such as a device.
    chosen_ = path;
    accept();
  } else {
    QMessageBox::warning(this, windowTitle(),
                         QDir::toNativeSeparators(path) +
                             QStringLiteral("\nFile not found.\nPlease verify the correct file "
                                            "name was given."));
  }
}

QString FileChooser::WithTypeChosen(const QString& path) const {
  return QString::fromStdString(WithChosenExtension(
      path.toStdString(), FilterPatterns(SelectedNameFilter()).join(u' ').toStdString(),
      fallback_.toStdString()));
}

void FileChooser::MakeFolder() {
  bool asked = false;
  const QString name =
      QInputDialog::getText(this, QStringLiteral("New folder"), QStringLiteral("Folder name:"),
                            QLineEdit::Normal, QString(), &asked)
          .trimmed();
  if (!asked || name.isEmpty()) return;
  // The tests run left to right, so mkdir is tried only for a plain name directly in this folder.
  // It also fails when the name is already taken, which leads to the same warning.
  if (name.contains(u'/') || name == "." || name == ".." || !QDir(folder_).mkdir(name)) {
    QMessageBox::warning(this, windowTitle(),
                         QDir::toNativeSeparators(QDir(folder_).filePath(name)) +
                             QStringLiteral("\nThe folder cannot be made there."));
    return;
  }
  // Set before the read, so that Listed selects the new folder.
  pending_ = name;
  Read();
}

// Both accept and reject pass through here, which makes it the one place to remember a choice,
// whichever way it was made.
void FileChooser::done(int result) {
  if (result == QDialog::Accepted && !chosen_.isEmpty()) PlacesList::Remember(chosen_);
  QDialog::done(result);
}

// The folder shown, or the one named below: there already, or to be made in one that is.
void FileChooser::ChooseFolder() {
  const QString text = name_->text().trimmed();
  const QString path = text.isEmpty() ? folder_ : PathOf(text);
  const QFileInfo info(path);
  // Nothing is created here. With "/srv" shown, "new" gives "/srv/new" even if it is missing, but
  // "new/sub" is refused until "/srv/new" exists. An existing file fails both tests.
  if (info.isDir() || (!info.exists() && QFileInfo(info.absolutePath()).isDir())) {
    chosen_ = path;
    accept();
    return;
  }
  QMessageBox::warning(
      this, windowTitle(),
      QDir::toNativeSeparators(path) + QStringLiteral("\nThe folder cannot be made there."));
}

void FileChooser::Activate(const QModelIndex& index) {
  if (!index.isValid()) return;
  const FolderEntry& entry = listing_.EntryAt(index.row());
  // The path is built before GoTo starts another listing, because entry is only a reference into
  // the present one.
  const QString path = QDir(folder_).filePath(entry.name);
  if (entry.folder) {
    GoTo(path);
    return;
  }
  chosen_ = path;
  accept();
}

void FileChooser::GoTo(const QString& folder) {
  if (!QFileInfo(folder).isDir()) {
    QMessageBox::warning(
        this, windowTitle(),
        QDir::toNativeSeparators(folder) + QStringLiteral("\nThe folder does not exist."));
    return;
  }
  // A name pending for the old folder must not be selected in the new one. SetDirectory leaves
  // this to its callers, as SelectFile and GoUp set a name of their own.
  pending_.clear();
  SetDirectory(folder);
}

// Up a level, with the folder left behind selected.
void FileChooser::GoUp() {
  QDir parent(folder_);
  // At the root there is no parent and nothing happens. Alt+Up and Backspace get here even while
  // the button is disabled.
  if (!parent.cdUp()) return;
  const QString left = QFileInfo(folder_).fileName();
  SetDirectory(parent.absolutePath());
  // From "/srv/data" this shows "/srv" with "data" pending. SetDirectory has already asked for the
  // read, so the selection relies on Listed coming after this line.
  pending_ = left;
}

void FileChooser::Listed() {
  state_->setText(listing_.Failure());
  if (pending_.isEmpty()) return;
  const int row = listing_.RowOf(pending_);
  // The name may be gone or filtered out; the selection is then left as it is.
  if (row < 0) return;
  const QModelIndex index = listing_.index(row, FolderListing::Name);
  // This fires currentChanged, so a pending file's name is also written into the name field.
  // pending_ stays set, and a later read of the same folder selects it again.
  view_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

QString FileChooser::PathOf(const QString& text) const {
  QString path = QDir::fromNativeSeparators(text.trimmed());
  // mid(1) drops only the tilde, so "~/docs" becomes the home folder followed by "/docs". "~docs"
  // is not expanded and stays a plain name.
  if (path == u"~" || path.startsWith(QStringLiteral("~/"))) path = QDir::homePath() + path.mid(1);
  // An absolute path is kept and a relative one starts from the folder shown: with "/srv/data"
  // open, "../x" gives "/srv/x".
  return QDir::cleanPath(QDir(folder_).absoluteFilePath(path));
}

}  // namespace quarnel
