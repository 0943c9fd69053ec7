// What a person does or sees outside the window: choosing a file, the shell opening one, a
// message box. Tests put their own in place.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <memory>
#include <optional>
#include <string>

#include <vector>

#include "file_types.h"
#include "overlay_table.h"

#include "remembered.h"

namespace quarnel::win32 {

struct FileDialog {
  std::string title;
  std::string filter;  // "Description|pattern|...", the second preselected
  std::string folder;  // where it starts; empty for the system's choice
  std::string fileName;
  int filterIndex = 2;  // the filter shown first, from 1; the one shown last once it closes
  std::string extension =
      {};  // a save's: added to a name typed without one, where the type adds none
  // A file to open, a name to save as (a file there asked about first), or a folder.
  enum class Kind { kOpen, kSave, kFolder } kind = Kind::kOpen;
};

// The taskbar button's progress.
class TaskbarProgress {
 public:
  virtual ~TaskbarProgress() = default;
  virtual void SetState(HWND window, TBPFLAG state) = 0;
  virtual void SetValue(HWND window, ULONGLONG done, ULONGLONG total) = 0;
};

class Seams {
 public:
  virtual ~Seams() = default;
  // The chosen file (UTF-8), or nothing when the person cancels.
  virtual std::optional<std::string> Choose(HWND owner, FileDialog& dialog);
  // ShellExecuteW's "open": false when its result is 32 or less.
  virtual bool Open(HWND owner, const std::string& target);
  // The shell's "Open with" chooser for the file; false where it cannot be shown.
  virtual bool OpenWith(HWND owner, const std::string& path);
  // Explorer shows the file selected in its folder; false where it cannot.
  virtual bool ShowInFolder(const std::string& path);
  virtual void Warn(HWND owner, const std::string& title, const std::string& text);
  // A Yes/No question, No the default; true for Yes.
  virtual bool Ask(HWND owner, const std::string& title, const std::string& text);
  // A choice of two buttons, `usual` the default and Escape's; true for `other`.
  virtual bool AskTwoWays(HWND owner, const std::string& title, const std::string& text,
                          const std::string& usual, const std::string& other);
  // Changes not saved, as Windows asks: Yes saves, No discards, Cancel stays.
  // A line of text asked for in a small box; nothing when the person cancels.
  virtual std::optional<std::string> AskText(HWND owner, const std::string& title,
                                             const std::string& label);
  enum class Unsaved { kSave, kDiscard, kCancel };
  virtual Unsaved AskUnsaved(HWND owner, const std::string& title, const std::string& text);
  // Where the window's place and the dialogs' files are kept between starts: quarnel.ini in
  // the user's application data, folder Quarnel.
  virtual SettingsStore& Settings();
  // The user's own folder, where a Pack before any Unpack starts.
  virtual std::string HomeFolder();
  // The shell's taskbar list; nothing where the shell offers none.
  virtual std::unique_ptr<TaskbarProgress> Taskbar();
  // The user's own file types, under HKEY_CURRENT_USER\Software\Classes.
  virtual ClassesRegistry& Classes();
  // The Start menu's shortcut to `program`, made or taken away; false where it could not be.
  virtual bool StartMenuShortcut(bool make, const std::wstring& program);
  // "File types ...": the box with its check, set where they are registered; the check's
  // state on OK, nothing on Cancel.
  virtual std::optional<bool> AskFileTypes(HWND owner, bool registered);
  // "Look inside a folder": the names several archives share, in their box until it is closed.
  virtual void ShowOverlay(HWND owner, const std::string& summary,
                           const std::vector<OverlayRow>& rows);
};

Seams& DesktopSeams();
// The file types and the Start-menu shortcut made (`wanted`) or taken away for quarnel.exe, as
// the person asked; false where the registry or the Start menu refused.
bool ChangeFileTypes(Seams& seams, bool wanted);
// COM, on the window's thread, for the shell's dialogs, drags and the imaging component.
void StartCom();

}  // namespace quarnel::win32
