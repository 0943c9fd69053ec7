// The main window's view of an open archive: a filter box, the members' table and the
// preview of the one selected. What it shows and in which order is the shared session's;
// this only draws it and forwards what the person does.
#pragma once

#include <QAbstractTableModel>
#include <QHelpEvent>
#include <functional>
#include <QWidget>
#include <type_traits>

#include "archive_session.h"
#include "view_flow.h"

class QAction;
class QLineEdit;
class QMimeData;
class QTableView;

namespace quarnel {

// The local files a drop brings, as paths.
QStringList LocalFiles(const QMimeData& data);

class PreviewPane;

class MemberModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit MemberModel(ArchiveSession& session, QObject* parent = nullptr)
      : QAbstractTableModel(parent), session_(session) {}
  // `change` alters the table under the model: its rows are read again after it.
  template <typename Change>
  auto Changing(Change change) {
    beginResetModel();
    if constexpr (std::is_void_v<decltype(change())>) {
      change();
      endResetModel();
    } else {
      auto result = change();
      endResetModel();
      return result;
    }
  }
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // A drag out of the table: the members taken out (see ArchiveSession::TakeOut), as files.
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  // Every row's texts and marks read again, the rows and the selection kept.
  void MarksChanged();

 signals:
  void EditFailed(const QString& reason);

 private:
  ArchiveSession& session_;
};

class ArchiveView final : public QWidget {
  Q_OBJECT

 public:
  explicit ArchiveView(FileSystem& fs, QWidget* parent = nullptr);
  ~ArchiveView() override;

  // Empty on success, else the reason; the archive shown before stays on failure.
  std::string Open(const std::string& path);
  void Close();
  bool IsOpen() const { return session_.IsOpen(); }
  ArchiveSession& Session() { return session_; }
  // A command of the window in the table's context menu (Shift+F10, the Menu key).
  void AddTableAction(QAction* action);
  // Files added to the edit, or put in place of the members of their names.
  void AddFiles(const std::vector<std::string>& files, bool replace);
  // The selected members deleted from the edit (the Delete key): each stays, marked.
  void DeleteSelected();
  // The table read again, after a save.
  void Refresh();
  // As a header click or the View menu's "Sort by" chooses (kColumnCount: the archive's order).
  void SortBy(MemberTable::Column column);
  void Undo();
  void Redo();
  // The members taken out that their programs saved since, taken into the edit.
  void TakeInChanged();
  // The members' and the selection's counts, for the status bar.
  QString Counts() const;
  bool HasSelection() const;
  bool HasCurrent() const;
  // The member menu's Open, Rename and Delete enabled as the flow says.
  void EnableMemberCommands(const EditCommandState& state);
  // The selected members' names as the archive stores them, in the table's order.
  std::vector<std::string> SelectedNames() const;

 signals:
  void CountsChanged(const QString& counts);
  // An edit could not be done: why.
  void EditFailed(const QString& reason);
  // Double-click or Enter on a member: the desktop's program is to open it.
  void MemberActivated(std::size_t row);
  // Files dropped on the view, as local paths.
  void FilesDropped(const QStringList& paths);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void Redone(const std::function<bool()>& step);
  void FitColumns();
  bool ShowCutCell(QHelpEvent* help);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<std::size_t> SelectedRows() const;
  void SelectionChanged();

  ArchiveSession session_;
  MemberModel model_;
  QLineEdit* filter_ = nullptr;
  QTableView* table_ = nullptr;
  PreviewPane* preview_ = nullptr;
};

}  // namespace quarnel
