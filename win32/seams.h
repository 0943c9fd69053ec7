// What a person does or sees outside the window: choosing a file, the shell opening one, a
// message box. Tests put their own in place.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "remembered.h"

namespace quarnel::win32 {

struct FileDialog {
  std::string title;
  std::string filter;  // "Description|pattern|...", the second preselected
  std::string folder;  // where it starts; empty for the system's choice
  std::string fileName;
};

class Seams {
 public:
  virtual ~Seams() = default;
  // The chosen file (UTF-8), or nothing when the person cancels.
  virtual std::optional<std::string> Choose(HWND owner, const FileDialog& dialog);
  // ShellExecuteW's "open": false when its result is 32 or less.
  virtual bool Open(HWND owner, const std::string& target);
  virtual void Warn(HWND owner, const std::string& title, const std::string& text);
  // A Yes/No question, No the default; true for Yes.
  virtual bool Ask(HWND owner, const std::string& title, const std::string& text);
  // Where the window's place and the dialogs' files are kept between starts: quarnel.ini in
  // the user's application data, folder Quarnel.
  virtual SettingsStore& Settings();
  // The user's own folder, where a Pack before any Unpack starts.
  virtual std::string HomeFolder();
};

Seams& DesktopSeams();

}  // namespace quarnel::win32
