// The last step of a pack: the earlier archive moves to its backup name, the new one takes
// its place, and the folder is flushed, each without ever replacing a backup or leaving the
// archive's name empty.
#pragma once

#include <string>

#include "quarnel/file_system.h"
#include "quarnel/operation_log.h"
#include "quarnel/paths.h"

namespace quarnel {

// The temporary archive, held for this writer alone. Removed unless handed on, so a failed
// run leaves nothing half-written in the user's folder.
class TemporaryArchive {
 public:
  TemporaryArchive(FileSystem& fs, const Folder& folder) : fs_(fs), folder_(folder) {}
  ~TemporaryArchive() {
    if (!file_.IsOpen() || kept_) return;
    try {
      fs_.Remove(folder_, kTemporaryName);
    } catch (...) {
      // Left behind, never packed, and replaced by the next pack; a destructor must not throw.
    }
  }
  TemporaryArchive(const TemporaryArchive&) = delete;
  TemporaryArchive& operator=(const TemporaryArchive&) = delete;

  bool Open() {
    file_ = fs_.CreateLocked(folder_, kTemporaryName);
    return file_.IsOpen();
  }
  const File& Get() const { return file_; }
  void Keep() { kept_ = true; }

 private:
  FileSystem& fs_;
  const Folder& folder_;
  File file_;
  bool kept_ = false;
};

class ArchivePlacement {
 public:
  ArchivePlacement(FileSystem& fs, OperationLog& log, const PackPaths& names, const Folder& output,
                   TemporaryArchive& temp)
      : fs_(fs), log_(log), names_(names), output_(output), temp_(temp) {}

  // False, having said why in the log, where the new archive could not be put in place.
  bool Run();

 private:
  LinkResult MoveEarlierAside(const std::string& earlier, int backup);
  bool PlaceNew(const std::string& target, bool earlier);
  bool FlushPlaced(const std::string& target);
  void FailedToPlace(const std::string& what);

  FileSystem& fs_;
  OperationLog& log_;
  const PackPaths& names_;
  const Folder& output_;
  TemporaryArchive& temp_;
  bool linksWork_ = true;
};

}  // namespace quarnel
