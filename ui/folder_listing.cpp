#include "folder_listing.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QStyle>
#include <QThreadPool>
#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quarnel {

// Between the thread that reads a folder and the listing, which may be gone by the time the
// names are in: the owner is cleared under the lock before it goes.
struct FolderListing::Mailbox {
  std::mutex lock;
  FolderListing* owner = nullptr;
  quint64 generation = 0;
  bool Current(quint64 mine) {
    std::lock_guard<std::mutex> held(lock);
    return owner != nullptr && generation == mine;
  }
};

namespace {

struct Read {
  std::vector<FolderEntry> entries;
  QString failure;
};

// Every `kBetweenChecks` names the reader asks whether it is still wanted: a folder left at
// once costs no more than that.
constexpr int kBetweenChecks = 4096;

#ifndef Q_OS_WIN
// The size and date of `entry`, asked of the disk; a link shows as what it leads to.
bool Stat(int folder, const QByteArray& name, FolderEntry& entry) {
  struct stat info;
  if (::fstatat(folder, name.constData(), &info, 0) != 0) return false;
  entry.folder = S_ISDIR(info.st_mode);
  entry.size = entry.folder ? 0 : info.st_size;
  entry.modified = static_cast<qint64>(info.st_mtim.tv_sec);
  entry.detailed = true;
  return entry.folder || S_ISREG(info.st_mode);  // no FIFO or device to choose
}

QString Failure(const QString& folder, int error) {
  return folder + QStringLiteral(": ") +
         QString::fromStdString(std::system_category().message(error));
}
#endif

// The names and their kinds as the folder itself gives them: nothing asked of a file. Only a
// link, or a name on a disk that does not tell its kind, costs a look at it.
template <typename StillWanted>
Read ReadNames(const QString& folder, bool hidden, StillWanted stillWanted) {
  Read read;
#ifndef Q_OS_WIN
  const QByteArray path = QFile::encodeName(folder);
  const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    read.failure = Failure(folder, error);
    return read;
  }
  int sinceCheck = 0;
  while (const dirent* found = ::readdir(dir)) {
    if (++sinceCheck == kBetweenChecks) {
      sinceCheck = 0;
      if (!stillWanted()) break;
    }
    // Hidden names stay hidden unless asked for (Ctrl+H), as in the desktop's own dialogs;
    // "." and ".." always.
    if (found->d_name[0] == '.' && (!hidden || found->d_name[1] == '\0' ||
                                    (found->d_name[1] == '.' && found->d_name[2] == '\0')))
      continue;
    FolderEntry entry;
    entry.name = QFile::decodeName(found->d_name);
    switch (found->d_type) {
      case DT_DIR: entry.folder = true; break;
      case DT_REG: break;
      case DT_LNK:
      case DT_UNKNOWN:
        if (!Stat(fd, found->d_name, entry)) continue;  // one that leads nowhere is left out
        break;
      default: continue;
    }
    read.entries.push_back(std::move(entry));
  }
  ::closedir(dir);
#else
  read.failure = folder;
#endif
  return read;
}

// The sizes and dates the names came without, in the names' order. A look costs the system
// more than it costs us, so a few threads share the names.
template <typename StillWanted>
void ReadDetails(const QString& folder, std::vector<FolderEntry>& entries,
                 StillWanted stillWanted) {
#ifndef Q_OS_WIN
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const auto look = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if ((i - from) % kBetweenChecks == kBetweenChecks - 1 && !stillWanted()) return;
      if (!entries[i].detailed) Stat(fd, QFile::encodeName(entries[i].name), entries[i]);
    }
  };
  constexpr std::size_t kEnoughForAThread = 8192;
  const std::size_t threads = std::clamp<std::size_t>(entries.size() / kEnoughForAThread, 1, 4);
  std::vector<std::thread> helpers;
  const std::size_t share = entries.size() / threads;
  for (std::size_t t = 1; t < threads; ++t) {
    const std::size_t from = t * share, to = t + 1 == threads ? entries.size() : from + share;
    try {
      helpers.emplace_back(look, from, to);
    } catch (const std::system_error&) {
      look(from, to);  // no thread to be had: this one looks
    }
  }
  look(0, threads == 1 ? entries.size() : share);
  for (std::thread& helper : helpers) helper.join();
  ::close(fd);
#endif
}

}  // namespace

FolderListing::FolderListing(QObject* parent)
    : QAbstractTableModel(parent), mailbox_(std::make_shared<Mailbox>()) {
  mailbox_->owner = this;
}

FolderListing::~FolderListing() {
  std::lock_guard<std::mutex> held(mailbox_->lock);
  mailbox_->owner = nullptr;
}

namespace {

// Posted under the lock, so the listing cannot go before the call is queued; a queued call to
// a listing that goes is dropped with it.
template <typename Mailbox, typename Call>
void Post(Mailbox& mailbox, quint64 mine, Call call) {
  std::lock_guard<std::mutex> held(mailbox->lock);
  if (mailbox->owner == nullptr || mailbox->generation != mine) return;
  QMetaObject::invokeMethod(mailbox->owner, std::move(call), Qt::QueuedConnection);
}

}  // namespace

void FolderListing::List(const QString& folder) {
  quint64 mine;
  {
    std::lock_guard<std::mutex> held(mailbox_->lock);
    mine = ++mailbox_->generation;
  }
  beginResetModel();
  folder_ = folder;
  failure_.clear();
  listing_ = true;
  detailed_ = false;
  entries_.clear();
  shown_.clear();
  endResetModel();
  const int column = sortColumn_;
  const Qt::SortOrder order = sortOrder_;
  const bool hidden = hidden_;
  QThreadPool::globalInstance()->start([this, mailbox = mailbox_, folder, mine, column, order,
                                        hidden] {
    const auto wanted = [&] { return mailbox->Current(mine); };
    auto read = std::make_shared<Read>(ReadNames(folder, hidden, wanted));
    if (!wanted()) return;
    SortEntries(read->entries, column, order);
    // The names are shown first; the sizes and dates follow, read in the same order.
    auto details = std::make_shared<std::vector<FolderEntry>>(read->entries);
    Post(mailbox, mine,
         [this, read, column, order] { TakeNames(read->entries, read->failure, column, order); });
    ReadDetails(folder, *details, wanted);
    Post(mailbox, mine, [this, details] { TakeDetails(*details); });
  });
}

void FolderListing::TakeNames(std::vector<FolderEntry>& entries, const QString& failure, int column,
                              Qt::SortOrder order) {
  listing_ = false;
  failure_ = failure;
  entries_ = std::move(entries);
  // Sorted for the order asked when the read began; a click on a header since then sorts
  // again.
  inReadOrder_ = column == sortColumn_ && order == sortOrder_;
  if (!inReadOrder_) SortEntries(entries_, sortColumn_, sortOrder_);
  Show();
  emit Listed(folder_);
}

void FolderListing::TakeDetails(std::vector<FolderEntry>& details) {
  if (inReadOrder_ && details.size() == entries_.size()) {
    for (std::size_t i = 0; i < details.size(); ++i) entries_[i] = std::move(details[i]);
  } else {
    QHash<QString, std::size_t> at;
    for (std::size_t i = 0; i < entries_.size(); ++i) at.insert(entries_[i].name, i);
    for (FolderEntry& entry : details) {
      if (const auto found = at.constFind(entry.name); found != at.cend())
        entries_[*found] = std::move(entry);
    }
  }
  detailed_ = true;
  if (sortColumn_ == Size || sortColumn_ == Modified) {
    SortEntries(entries_, sortColumn_, sortOrder_);
    Show();
  } else if (!shown_.empty()) {
    emit dataChanged(index(0, Size), index(rowCount() - 1, Modified));
  }
  emit DetailsRead(folder_);
}

void FolderListing::SetPatterns(const QStringList& patterns) {
  if (patterns == patterns_) return;
  patterns_ = patterns;
  filter_ = NameFilter(patterns);
  Show();
}

void FolderListing::SetFilesShown(bool shown) {
  if (shown == filesShown_) return;
  filesShown_ = shown;
  Show();
}

void FolderListing::Show() {
  beginResetModel();
  shown_.clear();
  shown_.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].folder || (filesShown_ && filter_.Matches(entries_[i].name)))
      shown_.push_back(static_cast<int>(i));
  }
  endResetModel();
}

int FolderListing::RowOf(const QString& name) const {
  for (std::size_t row = 0; row < shown_.size(); ++row) {
    if (entries_[shown_[row]].name == name) return static_cast<int>(row);
  }
  return -1;
}

int FolderListing::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int FolderListing::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant FolderListing::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const FolderEntry& entry = EntryAt(index.row());
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    switch (index.column()) {
      case Name: return entry.name;
      case Size:
        if (entry.folder || !entry.detailed) return QString();
        return entry.size == 1 ? QStringLiteral("1 byte") : QLocale().formattedDataSize(entry.size);
      case Type: return TypeByName(entry);
      case Modified:
        if (!entry.detailed) return QString();
        return QLocale().toString(QDateTime::fromSecsSinceEpoch(entry.modified),
                                  QLocale::ShortFormat);
      default: return {};
    }
  }
  if (role == Qt::DecorationRole && index.column() == Name) {
    // Made once: the style's lookup costs more than the rest of a row.
    static const QIcon folder = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    static const QIcon file = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return entry.folder ? folder : file;
  }
  if (role == Qt::TextAlignmentRole && index.column() == Size)
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant FolderListing::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case Name: return QStringLiteral("Name");
    case Size: return QStringLiteral("Size");
    case Type: return QStringLiteral("Type");
    case Modified: return QStringLiteral("Date Modified");
    default: return {};
  }
}

void FolderListing::sort(int column, Qt::SortOrder order) {
  if (column == sortColumn_ && order == sortOrder_) return;
  sortColumn_ = column;
  sortOrder_ = order;
  inReadOrder_ = false;
  SortEntries(entries_, column, order);
  Show();
}

}  // namespace quarnel
