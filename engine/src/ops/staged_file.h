// A file written where nobody sees it, and given its name only once it is whole.
#pragma once

#include <string>

#include "quarnel/file_system.h"

namespace quarnel {

// An unnamed file where the file system offers one, else a hidden file of a fresh name in
// the same folder. A failure or a crash leaves at most that hidden file, never a short file
// under the real name.
class StagedFile {
 public:
  StagedFile(FileSystem& fs, const Folder& folder);
  ~StagedFile();  // removes the hidden file unless it was given its name
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  const File& Get() const { return file_; }
  // Runs `write`; a failure of the file, which has no name of its own that would mean anything
  // to the user, is told of the one it is to get.
  template <typename Write>
  void Fill(const std::string& name, Write&& write) {
    try {
      write();
    } catch (const FileError& error) {
      if (error.Path() != file_.Path()) throw;
      throw error.Concerning(PathInside(folder_.Path(), name));
    }
  }
  // False, leaving it as it is, when something already stands at `name`.
  bool NameNoReplace(const std::string& name);
  // Replaces whatever stands at `name` in one step; a link there is replaced, not written
  // through.
  void NameReplace(const std::string& name);
  // Kept under its hidden name, which it gets now if it has none; gives that name.
  std::string KeepHidden();

 private:
  void NameHidden();

  FileSystem& fs_;
  const Folder& folder_;
  File file_;
  std::string hidden_;  // the hidden name, once there is one
  bool named_ = false;
};

}  // namespace quarnel
