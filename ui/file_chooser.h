// The window's file dialog: a folder's files by name, size, type and date, filtered by the
// dialog's file types, one file chosen. Its list is read beside the window (see
// FolderListing), so no folder, however large, holds the window up.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "folder_listing.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QToolButton;
class QTreeView;

namespace quarnel {

class PlacesList;

class FileChooser final : public QDialog {
  Q_OBJECT

 public:
  explicit FileChooser(QWidget* parent = nullptr);

  // A folder is chosen, not a file: only folders show, and a name typed that is not there
  // yet is the folder to be made.
  void SetFolderMode();
  // A file's name is chosen to write: one not there yet in a folder that is, or a file there
  // once the person agrees to replace it.
  void SetSaveMode();
  bool IsSaveMode() const { return saveMode_; }
  bool IsFolderMode() const { return folderMode_; }
  // A name to save as with the extension of the type chosen, where it has none.
  QString WithTypeChosen(const QString& path) const;
  // In save mode, the extension a name typed without one gets where the type chosen names
  // none (the open archive's).
  void SetFallbackExtension(const QString& extension) { fallback_ = extension; }
  void SetNameFilters(const QStringList& filters);
  QStringList NameFilters() const;
  void SelectNameFilter(const QString& filter);
  QString SelectedNameFilter() const;
  // Where the dialog looks when it is next shown (at once, if it is showing).
  void SetDirectory(const QString& folder);
  QString Directory() const { return folder_; }
  // A path puts the dialog in its folder with its name ready; a bare name only the name.
  void SelectFile(const QString& file);
  // The file the dialog selects once it has read its folder, or empty.
  QString Pending() const;
  // The file chosen by the last accept.
  QString SelectedFile() const { return chosen_; }
  FolderListing& Listing() { return listing_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Choose();
  void ChooseFolder();
  void MakeFolder();
  void Activate(const QModelIndex& index);
  void Read();
  void GoTo(const QString& folder);
  void GoUp();
  void Listed();
  QString PathOf(const QString& text) const;

  FolderListing listing_;
  QString folder_;
  QString pending_;  // the name to select once the folder is read
  QString chosen_;
  QLineEdit* lookIn_ = nullptr;
  QToolButton* up_ = nullptr;
  QTreeView* view_ = nullptr;
  PlacesList* places_ = nullptr;
  QLabel* state_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox* types_ = nullptr;
  QLabel* nameLabel_ = nullptr;
  QLabel* typesLabel_ = nullptr;
  bool folderMode_ = false;
  bool saveMode_ = false;
  QString fallback_;
  QPushButton* open_ = nullptr;
};

}  // namespace quarnel
