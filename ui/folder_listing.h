// The file dialogs' list of a folder: read on a thread of its own with one stat a name, sorted
// there, and handed to the window whole, so a folder of a hundred thousand files never holds
// the window up. Only a name, its size, its date and its type by its suffix are asked for.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace quarnel {

struct FolderEntry {
  QString name;
  qint64 size = 0;
  qint64 modified = 0;  // seconds since the epoch
  bool folder = false;
  bool detailed = false;  // size and date read
};

// The names in folders first, then by `column` (0 name, 1 size, 2 type, 3 date); names as a
// person reads them: case aside, "m2" before "m10".
void SortEntries(std::vector<FolderEntry>& entries, int column, Qt::SortOrder order);
bool NaturalLess(const QString& a, const QString& b);
// "*.viv *.big" against names, case aside ("*" any run of characters, "?" one), in one pass
// that goes back only to just after the last "*": never more than the name's length times the
// pattern's. "*" and "*.*" take every name, and so does no pattern.
class NameFilter {
 public:
  NameFilter() = default;
  explicit NameFilter(const QStringList& patterns);
  bool Matches(const QString& name) const;

 private:
  bool everyName_ = true;
  QStringList folded_;
};
bool MatchesAny(const QStringList& patterns, const QString& name);
// The patterns of a dialog's filter, "NFS Viv files (*.viv)" giving "*.viv".
QStringList FilterPatterns(const QString& filter);
// As Windows names a type it has no program for: "VIV File", "File", "Folder".
QString TypeByName(const FolderEntry& entry);

class FolderListing final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Name, Size, Type, Modified, ColumnCount };

  explicit FolderListing(QObject* parent = nullptr);
  ~FolderListing() override;

  // Reads `folder` anew; what an earlier read brings later is dropped.
  void List(const QString& folder);
  QString Folder() const { return folder_; }
  bool Listing() const { return listing_; }
  // Whether the sizes and dates are in too.
  bool Detailed() const { return detailed_; }
  // Why the folder could not be read, or empty.
  QString Failure() const { return failure_; }
  // Files whose names match none of these are not shown; folders always are.
  void SetPatterns(const QStringList& patterns);
  // Where false, folders only, for choosing one.
  void SetFilesShown(bool shown);
  // Names that begin with "." listed too, from the next listing on.
  void SetHiddenShown(bool shown) { hidden_ = shown; }
  bool HiddenShown() const { return hidden_; }

  const FolderEntry& EntryAt(int row) const { return entries_[shown_[row]]; }
  // The row of `name`, or -1 where it is not shown.
  int RowOf(const QString& name) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;

 signals:
  // The folder's names are in (or its failure known).
  void Listed(const QString& folder);
  // Their sizes and dates are in.
  void DetailsRead(const QString& folder);

 private:
  struct Mailbox;
  void TakeNames(std::vector<FolderEntry>& entries, const QString& failure, int column,
                 Qt::SortOrder order);
  void TakeDetails(std::vector<FolderEntry>& details);
  void Show();

  std::shared_ptr<Mailbox> mailbox_;
  QString folder_;
  QString failure_;
  bool listing_ = false;
  bool detailed_ = false;
  bool hidden_ = false;
  bool inReadOrder_ = false;  // entries_ in the order its sizes are read in
  QStringList patterns_;
  NameFilter filter_;
  bool filesShown_ = true;
  int sortColumn_ = Name;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  std::vector<FolderEntry> entries_;
  std::vector<int> shown_;
};

}  // namespace quarnel
