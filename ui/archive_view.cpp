/*
 * Shows the members of an open archive as a table that can be filtered, sorted and edited, beside
 * a preview of the current one. The model holds no rows of its own: it answers Qt from the
 * session's table, and the view owns both. A step that may change which rows are shown runs inside
 * the model's Changing; one that only marks members ends with MarksChanged, whose dataChanged
 * signal also renews the counts and the window's commands. Failures travel as text, empty meaning
 * success: Open returns it, the edits emit it as EditFailed.
 */
#include "archive_view.h"
#include "window_texts.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <algorithm>
#include <QDropEvent>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "log_list.h"
#include "preview.h"

namespace quarnel {

// Keeps the order of the URLs and drops those that name no local file, so a drag of web links
// alone gives an empty list.
QStringList LocalFiles(const QMimeData& data) {
  QStringList paths;
  for (const QUrl& url : data.urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

// A valid parent has no rows below it: the table is flat, and Qt asks this of table models.
int MemberModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(session_.Table().Rows());
}

int MemberModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : MemberTable::kColumnCount;
}

// The row is checked again here because an index can outlive the rows it was made for, and a row
// past the end must not reach the table.
QVariant MemberModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto column = static_cast<MemberTable::Column>(index.column());
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return DecodeBytes(session_.Table().Text(static_cast<std::size_t>(index.row()), column));
  // The text the rename box opens with; the other columns give none, as flags lets only the name
  // be edited.
  if (role == Qt::EditRole && column == MemberTable::kName)
    return DecodeBytes(session_.Table().Text(static_cast<std::size_t>(index.row()), column));
  if (role == Qt::FontRole) {
    const MemberMark mark = session_.Table().MarkAt(static_cast<std::size_t>(index.row()));
    if (mark == MemberMark::kNone) return {};
    // Only strike-out and italic are set, so the delegate takes family and size from the view's
    // own font.
    QFont font;
    // What goes: deleted by the edit, or only in the archive compared with.
    font.setStrikeOut(mark == MemberMark::kDeleted || mark == MemberMark::kRemoved);
    font.setItalic(mark == MemberMark::kRenamed);
    return font;
  }
  if (role == Qt::TextAlignmentRole &&
      (column == MemberTable::kSize || column == MemberTable::kStored ||
       column == MemberTable::kOffset))
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QStringList MemberModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

// A drag hands over real files, so each selected member is first taken out to the temporary
// folder. One failure gives up the whole drag: with a null result Qt starts none.
QMimeData* MemberModel::mimeData(const QModelIndexList& indexes) const {
  std::vector<std::size_t> rows;
  for (const QModelIndex& index : indexes) rows.push_back(static_cast<std::size_t>(index.row()));
  // Qt passes one index for each selected cell, so a row comes once per column. Rows 3, 1, 3, 1
  // become 1, 3 and each member is taken out once; unique needs the sort, as it drops only
  // neighbours.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  QList<QUrl> files;
  const std::string temporary = QFile::encodeName(QDir::tempPath()).toStdString();
  for (const std::size_t row : rows) {
    std::string path;
    if (const std::string why = session_.TakeOut(row, temporary, path); !why.empty()) {
      // Qt's mimeData is const, while emitting the signal needs a model that is not.
      emit const_cast<MemberModel*>(this)->EditFailed(QString::fromStdString(why));
      return nullptr;
    }
    files << QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)));
  }
  auto* data = new QMimeData;
  data->setUrls(files);
  return data;
}

// Rows can be dragged, but a name can be edited only while the session neither saves nor compares
// and the member is not deleted. The rename command and F2 both go through this check, since the
// view opens no editor without the flag.
Qt::ItemFlags MemberModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.isValid()) flags |= Qt::ItemIsDragEnabled;
  if (index.isValid() && index.column() == MemberTable::kName && !session_.Saving() &&
      !session_.Comparing() &&
      session_.Table().MarkAt(static_cast<std::size_t>(index.row())) != MemberMark::kDeleted)
    flags |= Qt::ItemIsEditable;
  return flags;
}

// A new name in the Name column keeps the member's folder.
bool MemberModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  const auto row = static_cast<std::size_t>(index.row());
  // The session decides whether the name is allowed; on a refusal the table is left alone and the
  // reason goes out as EditFailed.
  if (const std::string why = session_.RenameLeaf(row, value.toString().toUtf8().toStdString());
      !why.empty()) {
    emit EditFailed(QString::fromStdString(why));
    return false;
  }
  MarksChanged();
  return true;
}

void MemberModel::MarksChanged() {
  // Covers the whole table, so the caller need not say which rows its edit touched. With no rows
  // there is no last cell to name, hence the test.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QVariant MemberModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return QString::fromLatin1(session_.Table().HeadingOf(static_cast<MemberTable::Column>(section)));
}

// A column of -1 is none: the archive's own order.
void MemberModel::sort(int column, Qt::SortOrder order) {
  const auto by = column >= 0 && column < MemberTable::kColumnCount
                      ? static_cast<MemberTable::Column>(column)
                      : MemberTable::kColumnCount;
  // The rows move, not go: the selection and the current member stay with their members.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The persistent indexes carry the selection and the current cell. Their members are noted
  // before the sort, because row numbers mean other members after it.
  const QModelIndexList before = persistentIndexList();
  std::vector<std::size_t> members;
  for (const QModelIndex& index : before) {
    members.push_back(session_.Table().MemberAt(static_cast<std::size_t>(index.row())));
  }
  session_.Table().Sort(by, order == Qt::AscendingOrder);
  QModelIndexList after;
  for (int i = 0; i < before.size(); ++i) {
    // A member at row 2 before the sort and at row 5 after it has its index moved from 2 to 5, in
    // the same column.
    const std::size_t row = session_.Table().RowOf(members[static_cast<std::size_t>(i)]);
    after << index(static_cast<int>(row), before[i].column());
  }
  // Has to happen between the two layout signals, or the view would go on with indexes to the old
  // rows.
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

ArchiveView::ArchiveView(FileSystem& fs, QWidget* parent)
    : QWidget(parent), session_(fs), model_(session_) {
  setObjectName("archiveView");
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  filter_ = new QLineEdit(this);
  filter_->setObjectName("filter");
  filter_->setAccessibleName(QStringLiteral("Filter"));
  filter_->setPlaceholderText(QStringLiteral("Filter (letters, * and ?)"));
  filter_->setClearButtonEnabled(true);
  layout->addWidget(filter_);
  auto* split = new QSplitter(Qt::Horizontal, this);
  table_ = new QTableView(split);
  table_->setObjectName("members");
  table_->setAccessibleName(QStringLiteral("Members"));
  // Has to come before any use of selectionModel() below: setting a model gives the view a new
  // selection model, and connections to an earlier one would be lost.
  table_->setModel(&model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The arrows move inside the table; Tab leaves it, for the next part of the window.
  table_->setTabKeyNavigation(false);
  // The archive's own order at first, until a header is clicked.
  table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // Turning sorting on sorts at once by the header's indicator, which is why the indicator is set
  // first.
  table_->setSortingEnabled(true);
  // The Edit column stays as narrow as its marks.
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->verticalHeader()->hide();
  // Every row as high as the first: no row measured but those in sight.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  table_->setWordWrap(false);
  preview_ = new PreviewPane(split);
  split->addWidget(table_);
  split->addWidget(preview_);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  layout->addWidget(split, 1);
  setFocusProxy(table_);
  table_->setEditTriggers(QAbstractItemView::EditKeyPressed);  // F2
  // The table's context menu; the keys shown are the table's own (Enter, F2, Delete).
  table_->setContextMenuPolicy(Qt::ActionsContextMenu);
  // Each action is a child of the table and has an object name, by which EnableMemberCommands
  // finds it again; the names in both places must agree.
  const auto command = [this](const QString& text, const char* name, auto handler) {
    auto* action = new QAction(text, table_);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    table_->addAction(action);
  };
  // Opening and renaming act on the current row, deleting on the whole selection.
  command(kOpenMemberItem, "openMember", [this] {
    if (table_->currentIndex().isValid())
      emit MemberActivated(static_cast<std::size_t>(table_->currentIndex().row()));
  });
  command(kRenameMemberItem, "renameMember", [this] {
    if (table_->currentIndex().isValid())
      table_->edit(table_->currentIndex().siblingAtColumn(MemberTable::kName));
  });
  command(kDeleteMembersItem, "deleteMembers", [this] { DeleteSelected(); });
  table_->setDragEnabled(true);
  // The table takes no drops itself, so files dropped over it reach this widget's dropEvent.
  table_->setDragDropMode(QAbstractItemView::DragOnly);
  // Both are watched: key presses come to the table, tooltip requests to its viewport.
  table_->installEventFilter(this);
  table_->viewport()->installEventFilter(this);
  connect(&model_, &MemberModel::EditFailed, this, &ArchiveView::EditFailed);
  connect(table_, &QTableView::activated, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit MemberActivated(static_cast<std::size_t>(index.row()));
  });
  // A member's program saves it while the window waits: a look every second.
  auto* watch = new QTimer(this);
  connect(watch, &QTimer::timeout, this, &ArchiveView::TakeInChanged);
  watch->start(1000);
  // An edit's marks change what the window offers (Save archive).
  connect(&model_, &MemberModel::dataChanged, this, &ArchiveView::SelectionChanged);

  connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The selection stays with the members still shown; the preview follows the filter.
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
      rows.push_back(static_cast<std::size_t>(index.row()));
    const QModelIndex current = table_->currentIndex();
    // The rows are turned into something that outlasts the filter, so this must run before
    // SetFilter gives the row numbers other meanings.
    const MemberTable::Kept kept = session_.Table().Keep(
        rows, current.isValid() ? std::optional<std::size_t>(current.row()) : std::nullopt);
    model_.Changing(
        [&] { session_.Table().SetFilter(std::string_view(bytes.constData(), bytes.size())); });
    const MemberTable::Restored restored = session_.Table().Restore(kept);
    QItemSelection selection;
    // Rows 2, 3, 4, 8 become the two ranges 2 to 4 and 8, which keeps a large selection to few
    // ranges.
    for (std::size_t i = 0; i < restored.rows.size();) {
      std::size_t last = i;  // a run of rows one after another is one range
      while (last + 1 < restored.rows.size() && restored.rows[last + 1] == restored.rows[last] + 1)
        ++last;
      selection.select(model_.index(static_cast<int>(restored.rows[i]), 0),
                       model_.index(static_cast<int>(restored.rows[last]), 0));
      i = last + 1;
    }
    auto* selecting = table_->selectionModel();
    if (restored.current) {
      // NoUpdate moves only the current row; the selection is set as a whole below.
      selecting->setCurrentIndex(model_.index(static_cast<int>(*restored.current), 0),
                                 QItemSelectionModel::NoUpdate);
    } else {
      preview_->Clear();
    }
    selecting->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Called outright, since the selection model is silent when the selection stays the same,
    // though the filter has changed the number of rows shown.
    SelectionChanged();
  });
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &ArchiveView::SelectionChanged);
  // The preview follows the current row, not the selection, so with several rows selected it shows
  // one member.
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) {
              preview_->Show(session_, static_cast<std::size_t>(current.row()));
            } else {
              preview_->Clear();
            }
          });
}

ArchiveView::~ArchiveView() = default;

std::string ArchiveView::Open(const std::string& path) {
  const std::string why = model_.Changing([&] { return session_.Open(path); });
  if (why.empty()) {
    filter_->clear();  // the last archive's filter would hide this one's
    FitColumns();
  }
  // Cleared first, so a failed open or an empty archive leaves it blank; making row 0 current then
  // fills it through currentRowChanged.
  preview_->Clear();
  if (why.empty() && model_.rowCount() > 0) {
    table_->selectionModel()->setCurrentIndex(
        model_.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  SelectionChanged();
  return why;
}

void ArchiveView::Close() {
  model_.Changing([&] { session_.Close(); });
  preview_->Clear();
  SelectionChanged();
}

// In whatever order the selection holds them; SelectedNames sorts them for itself.
std::vector<std::size_t> ArchiveView::SelectedRows() const {
  std::vector<std::size_t> rows;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows())
    rows.push_back(static_cast<std::size_t>(index.row()));
  return rows;
}

// Keys on the table (a name being edited has the keys in its own box).
// Each column as wide as its longest text (a name up to a length), Size, Stored and Offset never
// cut, the Edit column as narrow as its marks.
void ArchiveView::FitColumns() {
  // Needs one text for each column, in column order, as the loop reads it by column number.
  const std::vector<std::string> widest = session_.Table().WidestTexts();
  const QFontMetrics metrics = table_->fontMetrics();
  // Room for the cell's margins and the header's sort arrow.
  const int room = 2 * table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) +
                   metrics.horizontalAdvance(QStringLiteral("MM"));
  for (int c = 0; c < MemberTable::kColumnCount; ++c) {
    table_->setColumnWidth(
        c, metrics.horizontalAdvance(QString::fromStdString(widest[static_cast<std::size_t>(c)])) +
               room);
  }
}

// A cell cut short shows its whole text as a tooltip; one that fits shows none.
bool ArchiveView::ShowCutCell(QHelpEvent* help) {
  const QModelIndex index = table_->indexAt(help->pos());
  const QString text = index.data().toString();
  // With a text of 100 pixels and a margin of 2, 108 are needed: a cell of 107 shows the tooltip,
  // one of 108 does not. Outside any cell the index is invalid, and a tooltip still up is hidden.
  const int needed = table_->fontMetrics().horizontalAdvance(text) +
                     2 * table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 4;
  if (index.isValid() && needed > table_->visualRect(index).width()) {
    QToolTip::showText(help->globalPos(), text, table_->viewport());
  } else {
    QToolTip::hideText();
  }
  // The request counts as handled either way, so the table does not answer it as well.
  return true;
}

bool ArchiveView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_->viewport() && event->type() == QEvent::ToolTip)
    return ShowCutCell(static_cast<QHelpEvent*>(event));
  if (watched != table_ || event->type() != QEvent::KeyPress)
    return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->matches(QKeySequence::Delete)) {
    DeleteSelected();
    return true;
  }
  // Shift+F10 and the Menu key open the context menu below the current row, as on Windows.
  if (key->key() == Qt::Key_Menu ||
      (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
    // With no current row, or one that has no place in view, the rectangle is invalid and the menu
    // opens at the top of the viewport.
    const QRect row = table_->visualRect(table_->currentIndex());
    const QPoint at = row.isValid() ? row.bottomLeft() + QPoint(16, 0) : QPoint(16, 0);
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, table_->viewport()->mapToGlobal(at));
    // Sent, not posted: the event lives on the stack and is used up before this returns. The
    // table's policy then shows its actions as the menu.
    QCoreApplication::sendEvent(table_, &menu);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Deleted members keep their rows, struck out, so marks are renewed and the rows are not rebuilt.
void ArchiveView::DeleteSelected() {
  const std::string why = session_.Delete(SelectedRows());
  model_.MarksChanged();
  if (!why.empty()) emit EditFailed(QString::fromStdString(why));
}

void ArchiveView::AddTableAction(QAction* action) { table_->addAction(action); }

void ArchiveView::AddFiles(const std::vector<std::string>& files, bool replace) {
  const std::string why = model_.Changing([&] { return session_.AddFiles(files, replace); });
  SelectionChanged();
  if (!why.empty()) emit EditFailed(QString::fromStdString(why));
}

// The edit rebuilt without its last step, or with it again: the rows anew, the member at the
// current row shown.
void ArchiveView::Undo() {
  Redone([this] { return session_.Undo(); });
}
void ArchiveView::Redo() {
  Redone([this] { return session_.Redo(); });
}

// The step runs inside Changing, and a false from it ends here with selection and preview
// untouched. The row number is read first and kept, not the member: from row 4, whatever stands at
// row 4 afterwards is shown.
void ArchiveView::Redone(const std::function<bool()>& step) {
  const int row = table_->currentIndex().row();
  if (!model_.Changing(step)) return;
  if (row >= 0 && row < model_.rowCount()) {
    table_->selectionModel()->setCurrentIndex(
        model_.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Shown outright, because currentRowChanged says nothing when the same row stays current,
    // though another member may now stand there.
    preview_->Show(session_, static_cast<std::size_t>(row));
  } else {
    preview_->Clear();
  }
  SelectionChanged();
}

// Asking for the sorted column again turns its direction round; another column starts ascending.
// Going through sortByColumn keeps the header's arrow in step with the rows.
void ArchiveView::SortBy(MemberTable::Column column) {
  const MemberTable& table = session_.Table();
  if (column == MemberTable::kColumnCount) {
    table_->sortByColumn(-1, Qt::AscendingOrder);
    return;
  }
  const bool ascending = column == table.SortColumn() ? !table.SortAscending() : true;
  table_->sortByColumn(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Runs every second, so it repaints only when the session did take something in.
void ArchiveView::TakeInChanged() {
  if (session_.TakeInChanged()) model_.MarksChanged();
}

void ArchiveView::Refresh() {
  // Changes nothing itself: it makes the view read the rows anew after the session was changed
  // from outside.
  model_.Changing([] {});
  // Comparing, the Change column stands beside the names, where a narrow view still shows it.
  QHeaderView* header = table_->horizontalHeader();
  // moveSection works on visual places, so the column is looked up where it stands now. Refreshing
  // twice in the same state moves it onto itself, which does nothing.
  header->moveSection(header->visualIndex(MemberTable::kEdit),
                      session_.Comparing() ? MemberTable::kFolder : MemberTable::kEdit);
  FitColumns();
  preview_->Clear();
  SelectionChanged();
}

bool ArchiveView::HasSelection() const { return table_->selectionModel()->hasSelection(); }

bool ArchiveView::HasCurrent() const { return table_->currentIndex().isValid(); }

void ArchiveView::EnableMemberCommands(const EditCommandState& state) {
  for (const auto& [name, on] :
       {std::pair{"openMember", state.openMember}, std::pair{"renameMember", state.rename},
        std::pair{"deleteMembers", state.deleteMembers}}) {
    if (auto* action = table_->findChild<QAction*>(name)) action->setEnabled(on);
  }
}

std::vector<std::string> ArchiveView::SelectedNames() const {
  // Sorted, so the names come in the order shown and not in the order they were selected.
  std::vector<std::size_t> rows = SelectedRows();
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> names;
  for (const std::size_t row : rows) names.push_back(session_.NameAt(row));
  return names;
}

// Empty with no archive open, which clears the count for whoever shows it.
QString ArchiveView::Counts() const {
  if (!session_.IsOpen()) return {};
  return QString::fromStdString(session_.Table().Counts(SelectedRows()));
}

void ArchiveView::SelectionChanged() { emit CountsChanged(Counts()); }

void ArchiveView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ArchiveView::dropEvent(QDropEvent* event) {
  // Members dragged out of the table and back: nothing to add.
  if (event->source() == table_) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Nothing is added here: the receiver decides what to do with the files, and the list may be
  // empty.
  emit FilesDropped(LocalFiles(*event->mimeData()));
}

}  // namespace quarnel
