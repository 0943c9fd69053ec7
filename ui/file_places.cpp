/*
 * Fills a list widget with places to jump to and reports the one picked through Chosen. Refresh
 * builds the rows, each carrying its path and whether it is a file as item data, which the handler
 * set in the constructor reads back. The recent files sit in one list for the whole process:
 * Remember changes it and Refresh reads it, so a list already built shows a new file only after
 * its next Refresh.
 */
#include "file_places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

namespace quarnel {
namespace {

constexpr int kRecentKept = 8;
constexpr int kPathRole = Qt::UserRole;
constexpr int kFileRole = Qt::UserRole + 1;

QStringList& Recent() {
  static QStringList recent;
  return recent;
}

// A volume a person mounted: the system's own mounts (/proc, /sys, /run, ...) left out.
bool IsPersonsVolume(const QStorageInfo& volume) {
  // The closing slash in each prefix matters: "/mnt/disk" is listed, "/mnt" itself is not.
  const QString root = volume.rootPath();
  return volume.isValid() && volume.isReady() &&
         (root.startsWith("/media/") || root.startsWith("/mnt/") || root.startsWith("/run/media/"));
}

}  // namespace

// A bookmarks file that is missing or cannot be opened gives an empty list.
QStringList GtkBookmarks(const QString& file) {
  QStringList folders;
  QFile bookmarks(file);
  if (!bookmarks.open(QIODevice::ReadOnly | QIODevice::Text)) return folders;
  while (!bookmarks.atEnd()) {
    const QString line = QString::fromUtf8(bookmarks.readLine()).trimmed();
    const QUrl url(line.section(u' ', 0, 0));
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) folders << url.toLocalFile();
  }
  return folders;
}

PlacesList::PlacesList(QWidget* parent) : QListWidget(parent) {
  setObjectName("places");
  setAccessibleName(QStringLiteral("Places"));
  connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    const QString path = item->data(kPathRole).toString();
    if (!path.isEmpty()) emit Chosen(path, item->data(kFileRole).toBool());
  });
  connect(this, &QListWidget::itemClicked, this, &QListWidget::itemActivated);
  Refresh();
}

void PlacesList::Refresh() {
  clear();
  const auto add = [this](const QString& text, const QString& path, bool file) {
    auto* item = new QListWidgetItem(text, this);
    item->setData(kPathRole, path);
    item->setData(kFileRole, file);
    item->setToolTip(QDir::toNativeSeparators(path));
  };
  for (const QString& file : Recent()) add(QFileInfo(file).fileName(), file, true);
  add(QStringLiteral("Home"), QDir::homePath(), false);
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // A desktop folder set to home itself would repeat the entry above.
  if (desktop != QDir::homePath() && QFileInfo(desktop).isDir()) {
    add(QStringLiteral("Desktop"), desktop, false);
  }
  add(QStringLiteral("File system"), QDir::rootPath(), false);
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (IsPersonsVolume(volume)) {
      add(volume.displayName().isEmpty() ? volume.rootPath() : volume.displayName(),
          volume.rootPath(), false);
    }
  }
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  for (const QString& folder : GtkBookmarks(config + "/gtk-3.0/bookmarks")) {
    // A path that ends in a slash, "/" among them, has no file name, so the whole path is its
    // label.
    add(QFileInfo(folder).fileName().isEmpty() ? folder : QFileInfo(folder).fileName(), folder,
        false);
  }
}

void PlacesList::Remember(const QString& file) {
  QStringList& recent = Recent();
  // Taken out before it is put in front, so a file chosen again moves up instead of being listed
  // twice.
  recent.removeAll(file);
  recent.prepend(file);
  while (recent.size() > kRecentKept) recent.removeLast();
}

}  // namespace quarnel
