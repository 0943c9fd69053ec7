// The places beside the project's own file dialog, as the desktop's dialogs list them: the
// files chosen lately, home, the desktop, the mounted volumes and the GTK bookmarks.
#pragma once

#include <QListWidget>
#include <QString>
#include <QStringList>

namespace quarnel {

class PlacesList final : public QListWidget {
  Q_OBJECT

 public:
  explicit PlacesList(QWidget* parent = nullptr);
  // Listed anew: the volumes and bookmarks may have changed since it was last shown.
  void Refresh();
  // A file chosen, for the recent ones (the last few of this run, newest first).
  static void Remember(const QString& file);

 signals:
  // A folder to go to, or a file to go to and select.
  void Chosen(const QString& path, bool file);
};

// The folders the GTK bookmarks file lists (lines "file:///path name"), those that are there.
QStringList GtkBookmarks(const QString& file);

}  // namespace quarnel
