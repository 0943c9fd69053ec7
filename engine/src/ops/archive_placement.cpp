#include "archive_placement.h"

#include <set>

namespace quarnel {
namespace {

// What stands in the output folder under the new archive's name, in any case: on Windows,
// and in the games, "CAR.VIV" and "CAR.viv" are one file.
struct OutputNames {
  std::string earlier;               // the earlier archive's own name; empty when none
  std::set<std::string> upperCased;  // every name there, upper-cased
};

OutputNames ListOutput(FileSystem& fs, const Folder& output, const std::string& archiveName) {
  OutputNames names;
  const std::string wanted = UpperCase(archiveName);
  bool exact = false;
  int others = 0;
  std::string other;
  fs.List(output, [&](const ListedEntry& entry) {
    const std::string upper = UpperCase(entry.name);
    names.upperCased.insert(upper);
    if (upper != wanted || entry.kind == PathKind::Folder) return;
    if (entry.name == archiveName) {
      exact = true;
    } else {
      ++others;
      other = entry.name;
    }
  });
  if (exact) {
    names.earlier = archiveName;
  } else if (others == 1) {
    names.earlier = other;
  }
  return names;
}

}  // namespace

bool ArchivePlacement::Run() {
  const OutputNames there = ListOutput(fs_, output_, names_.archiveName);
  const bool earlier = !there.earlier.empty();
  // The new archive takes the earlier one's name, so the folder keeps one archive of it.
  const std::string target = earlier ? there.earlier : names_.archiveName;
  int backup = 1;
  while (there.upperCased.count(UpperCase(BackupName(names_, backup))) != 0) ++backup;
  while (true) {
    log_.AppendLine("Renaming original file (" + Printable(names_.archiveName) + ") to " +
                    Printable(BackupName(names_, backup)));
    if (!earlier) break;
    LinkResult moved;
    try {
      moved = MoveEarlierAside(target, backup);
    } catch (const FileError& error) {
      FailedToPlace("Could not move " + names_.outputDirectory + target + " to its backup name");
      log_.ExplainLastLine(error.what());
      return false;
    }
    if (moved == LinkResult::Done) break;
    // A backup of that number appeared meanwhile: it is never overwritten.
    do {
      ++backup;
    } while (there.upperCased.count(UpperCase(BackupName(names_, backup))) != 0);
  }
  log_.AppendLine("Writing new " + Printable(names_.archiveName) + " to disk.");
  return PlaceNew(target, earlier) && FlushPlaced(target);
}

// Gives the earlier archive its backup name as a second link, so its own name never stands
// empty; without links, moves it there with a rename that cannot replace.
LinkResult ArchivePlacement::MoveEarlierAside(const std::string& earlier, int backup) {
  const std::string backupName = BackupName(names_, backup);
  if (linksWork_) {
    const LinkResult linked = fs_.Link(output_, earlier, backupName);
    if (linked != LinkResult::Unsupported) return linked;
    linksWork_ = false;
  }
  return fs_.RenameNoReplace(output_, earlier, backupName);
}

bool ArchivePlacement::PlaceNew(const std::string& target, bool earlier) {
  const std::string failure = "Could not give the new Viv-file the name " + names_.outputDirectory + target;
  try {
    // Over the earlier archive's own name only where that archive has its backup link.
    if (earlier && linksWork_) {
      fs_.RenameReplace(output_, kTemporaryName, target);
    } else if (fs_.RenameNoReplace(output_, kTemporaryName, target) != LinkResult::Done) {
      FailedToPlace(failure + ", a file of that name appeared meanwhile");
      return false;
    }
  } catch (const FileError& error) {
    FailedToPlace(failure);
    log_.ExplainLastLine(error.what());
    return false;
  }
  temp_.Keep();
  return true;
}

bool ArchivePlacement::FlushPlaced(const std::string& target) {
  try {
    fs_.FlushFolder(output_);
  } catch (const FileError& error) {
    AppendSelected(log_, "*** ERROR: " + Printable(names_.outputDirectory + target) +
                             " is in place, but its folder could not be flushed to disk!");
    log_.ExplainLastLine(error.what());
    return false;
  }
  return true;
}

void ArchivePlacement::FailedToPlace(const std::string& what) {
  temp_.Keep();
  AppendSelected(log_, "*** ERROR: " + Printable(what) + ", the new Viv-file is left behind as " +
                           Printable(names_.temporaryFile) + "!");
}

}  // namespace quarnel
