// The last step of a pack: the earlier archive moves to its backup name, the new one takes
// its place, and the folder is flushed, each without ever replacing a backup or leaving the
// archive's name empty. Only a regular file is ever taken for the earlier archive.
#pragma once

#include <set>
#include <string>

#include "quarnel/file_system.h"
#include "quarnel/operation_log.h"
#include "quarnel/paths.h"
#include "staged_file.h"

namespace quarnel {

// What stands in the output folder under the new archive's name, in any case: on Windows,
// and in the games, "CAR.VIV" and "CAR.viv" are one file.
struct EarlierArchive {
  std::string name;  // its own name; empty when nothing stands there
  PathKind kind = PathKind::None;
  std::set<std::string> upperCased;  // every name in the folder, upper-cased
};
EarlierArchive FindEarlier(FileSystem& fs, const Folder& output, const std::string& archiveName);
// Why what stands there is not replaced, naming it; empty for a regular file or nothing.
std::string WhyNotReplaced(const EarlierArchive& earlier, const PackPaths& names);
// The archive of the family a pack replaces where none was named and no "NAME.viv" stands in
// the output folder (NAME being the index's name up to its last dot): "NAME.big", or the one
// other file "NAME.*" that begins with BIGF or BIG4. Empty where there is none.
std::string FamilyArchiveFor(FileSystem& fs, const Folder& output, const PackPaths& names);

class ArchivePlacement {
 public:
  // Without `keepBackup`, the earlier archive is replaced in one step and kept nowhere.
  // `held`: the earlier archive, held by the caller since it read it; else it is held here.
  ~ArchivePlacement() { fs_.EndNaming(naming_); }
  ArchivePlacement(const ArchivePlacement&) = delete;
  ArchivePlacement& operator=(const ArchivePlacement&) = delete;
  ArchivePlacement(FileSystem& fs, OperationLog& log, const PackPaths& names, const Folder& output,
                   StagedFile& temp, bool keepBackup = true, File* held = nullptr)
      : fs_(fs),
        log_(log),
        names_(names),
        output_(output),
        temp_(temp),
        keepBackup_(keepBackup),
        held_(held) {}

  // False, having said why in the log, where the new archive could not be put in place. The
  // new archive gets the earlier one's mode.
  bool Run();
  // Where it cannot be put in place, the new archive is kept under this hidden name, not as
  // the temporary archive.
  void KeepLeftoverAs(std::string name) { leftover_ = std::move(name); }
  // Where no earlier archive stands, no line tells of a rename that does not happen.
  void TellOnlyRealRenames() { onlyRealRenames_ = true; }

 private:
  LinkResult MoveEarlierAside(const File& earlierFile, const std::string& earlier, int backup);
  LinkResult CopyEarlierAside(const File& earlierFile, const std::string& backupName);
  bool PlaceNew(const std::string& target, bool earlier, File& earlierFile);
  // Where the system replaces no file held open, the hold ends just before the new archive
  // takes the name.
  void LetGoForNaming(File& earlierFile);
  void DoneNaming();
  bool FlushPlaced(const std::string& target);
  void FailedToPlace(const std::string& what);

  FileSystem& fs_;
  OperationLog& log_;
  const PackPaths& names_;
  const Folder& output_;
  StagedFile& temp_;
  bool keepBackup_;
  File* held_;
  bool linksWork_ = true;
  bool onlyRealRenames_ = false;
  std::string leftover_;
  FileSystem::Naming naming_;
};

}  // namespace quarnel
