// What a person does or sees outside the window: choosing a file, the desktop opening one,
// a message box. Tests put their own in place.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include "remembered.h"

class QWidget;

namespace quarnel {

class FileChooser;

class UiSeams {
 public:
  virtual ~UiSeams() = default;
  // The chosen file, or nothing when the person cancels.
  virtual std::optional<QString> Choose(FileChooser& dialog);
  // False when the desktop could not open it.
  virtual bool Open(const QUrl& url);
  // The desktop's chooser of a program for the file (the portal's "ask"); false where there
  // is none.
  virtual bool OpenWith(const QUrl& url);
  // The file manager shows the file selected in its folder (FileManager1's ShowItems); false
  // where none answers.
  virtual bool ShowInFolder(const QUrl& url);
  // False when the desktop can tell that no program is set to open a file of this type.
  virtual bool HasApplicationFor(const QString& path);
  // Whether the desktop's opener of files, xdg-open, is missing altogether.
  virtual bool OpenerMissing();
  virtual void Warn(QWidget* owner, const QString& title, const QString& text);
  // A Yes/No question; true for Yes.
  virtual bool Ask(QWidget* owner, const QString& title, const QString& text);
  // A choice of two buttons, `usual` the default and Escape's; true for `other`.
  virtual bool AskTwoWays(QWidget* owner, const QString& title, const QString& text,
                          const QString& usual, const QString& other);
  // A line of text asked for; nothing when the person cancels.
  virtual std::optional<QString> AskText(QWidget* owner, const QString& title,
                                         const QString& label);
  enum class Unsaved { kSave, kDiscard, kCancel };
  // Save, Discard or Cancel, for changes not saved; Escape is Cancel.
  virtual Unsaved AskUnsaved(QWidget* owner, const QString& title, const QString& text);
  // Where the window's place and the dialogs' files are kept between starts.
  virtual SettingsStore& Settings();
};

UiSeams& DesktopSeams();

}  // namespace quarnel
