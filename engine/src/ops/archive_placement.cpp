#include "archive_placement.h"

#include <set>
#include <vector>

#include "archive_hold.h"
#include "disk_helpers.h"
#include "quarnel/viv_format.h"
#include "run_guard.h"

namespace quarnel {

EarlierArchive FindEarlier(FileSystem& fs, const Folder& output, const std::string& archiveName) {
  EarlierArchive found;
  const std::string wanted = UpperCase(archiveName);
  bool exact = false;
  int others = 0;
  fs.List(output, [&](const ListedEntry& entry) {
    const std::string upper = UpperCase(entry.name);
    found.upperCased.insert(upper);
    if (upper != wanted || exact) return;
    if (entry.name == archiveName) {
      exact = true;
      found.name = entry.name;
      found.kind = entry.kind;
    } else if (++others == 1) {
      found.name = entry.name;
      found.kind = entry.kind;
    }
  });
  // Two or more in other cases and none in this one: none of them is the archive's name here.
  if (!exact && others > 1) {
    found.name.clear();
    found.kind = PathKind::None;
  }
  return found;
}

std::string WhyNotReplaced(const EarlierArchive& earlier, const PackPaths& names) {
  const std::string path = Printable(names.outputDirectory + earlier.name);
  switch (earlier.kind) {
    case PathKind::None:
    case PathKind::File: return {};
    case PathKind::Folder: return path + " is a folder";
    case PathKind::Link: return path + " is a link, which is not followed";
    case PathKind::Other: break;
  }
  return path + " is not a regular file";
}

std::string FamilyArchiveFor(FileSystem& fs, const Folder& output, const PackPaths& names) {
  const std::string stem = UpperCase(names.indexName.substr(0, names.indexName.rfind('.')));
  bool vivThere = false;
  std::vector<std::string> candidates;
  fs.List(output, [&](const ListedEntry& entry) {
    const std::size_t dot = entry.name.rfind('.');
    if (dot == std::string::npos || UpperCase(entry.name.substr(0, dot)) != stem) return;
    const std::string extension = UpperCase(entry.name.substr(dot));
    if (extension == ".VIV") vivThere = true;
    if (entry.kind == PathKind::File && extension != ".VIV" && extension != ".IDX") {
      candidates.push_back(entry.name);
    }
  });
  if (vivThere) return {};
  std::vector<std::string> archives;
  for (const std::string& name : candidates) {
    const File file = fs.OpenRead(output, name);
    char tag[4];
    if (file.IsOpen() && HasArchiveTag(tag, fs.ReadAt(file, 0, tag, sizeof tag)))
      archives.push_back(name);
  }
  for (const std::string& name : archives) {
    if (UpperCase(ExtensionOf(name)) == ".BIG") return name;
  }
  return archives.size() == 1 ? archives[0] : std::string();
}

bool ArchivePlacement::Run() {
  // The earlier archive is held from here until the new one has its name: a second run that
  // replaces it waits, and then finds this run's archive there.
  const auto hold = [this](const std::string& name) {
    bool stopped = false;
    File held = HoldArchive(
        fs_, log_, names_.outputDirectory + name, [&] { return fs_.OpenRead(output_, name); },
        stopped);
    if (stopped) throw RunCancelled{};
    return held;
  };
  File heldHere;
  if (held_ == nullptr) {
    const EarlierArchive first = FindEarlier(fs_, output_, names_.archiveName);
    if (first.kind == PathKind::File) heldHere = hold(first.name);
  }
  const EarlierArchive there = FindEarlier(fs_, output_, names_.archiveName);
  // Something other than an archive may have come to stand there since the run began.
  if (const std::string refused = WhyNotReplaced(there, names_); !refused.empty()) {
    AppendSelected(log_, "*** ERROR: " + refused + ", so nothing was replaced!");
    log_.ExplainLastLine(refused);
    return false;
  }
  const bool earlier = !there.name.empty();
  File* earlierFile = held_ != nullptr ? held_ : &heldHere;
  // One that came to stand there after the look above is held as the first would have been.
  if (earlier && !earlierFile->IsOpen()) {
    heldHere = hold(there.name);
    earlierFile = &heldHere;
  }
  if (earlier && earlierFile->IsOpen()) fs_.KeepModeOf(*earlierFile, temp_.Get());
  // The new archive takes the earlier one's name, so the folder keeps one archive of it.
  const std::string target = earlier ? there.name : names_.archiveName;
  if (!keepBackup_) {
    log_.AppendLine("Writing new " + Printable(names_.archiveName) + " to disk.");
    try {
      LetGoForNaming(*earlierFile);
      temp_.NameReplace(target);
      DoneNaming();
    } catch (const FileError& error) {
      DoneNaming();
      FailedToPlace("Could not give the new Viv-file the name " + names_.outputDirectory + target);
      log_.ExplainLastLine(error.what());
      return false;
    }
    return FlushPlaced(target);
  }
  int backup = 1;
  while (there.upperCased.count(UpperCase(BackupName(names_, backup))) != 0) ++backup;
  while (true) {
    if (!earlier && onlyRealRenames_) break;
    log_.AppendLine("Renaming original file (" + Printable(names_.archiveName) + ") to " +
                    Printable(BackupName(names_, backup)));
    if (!earlier) break;
    LinkResult moved;
    try {
      moved = MoveEarlierAside(*earlierFile, target, backup);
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
  return PlaceNew(target, earlier, *earlierFile) && FlushPlaced(target);
}

void ArchivePlacement::DoneNaming() {
  fs_.EndNaming(naming_);
  naming_ = {};
}

void ArchivePlacement::LetGoForNaming(File& earlierFile) {
  if (!earlierFile.IsOpen()) return;
  naming_ = fs_.BeginNaming(earlierFile);
  if (naming_.letGo) earlierFile.Close();
}

// Gives the earlier archive its backup name as a second link, so its own name never stands
// empty; without links, as a whole copy, for the same reason.
LinkResult ArchivePlacement::MoveEarlierAside(const File& earlierFile, const std::string& earlier,
                                              int backup) {
  const std::string backupName = BackupName(names_, backup);
  if (linksWork_) {
    const LinkResult linked = fs_.Link(output_, earlier, backupName);
    if (linked != LinkResult::Unsupported) return linked;
    linksWork_ = false;
  }
  return CopyEarlierAside(earlierFile, backupName);
}

// The copy is staged like any new file and named only once whole and on the disk.
LinkResult ArchivePlacement::CopyEarlierAside(const File& earlierFile,
                                              const std::string& backupName) {
  StagedFile copy(fs_, output_);
  copy.Fill(backupName, [&] {
    const FileStamp stamp = fs_.StampOf(earlierFile);
    fs_.CopyRange(earlierFile, 0, copy.Get(), 0, stamp.size);
    CheckUnchanged(fs_, earlierFile, stamp);
    fs_.KeepModeOf(earlierFile, copy.Get());
    fs_.Flush(copy.Get());
  });
  return copy.NameNoReplace(backupName) ? LinkResult::Done : LinkResult::Exists;
}

bool ArchivePlacement::PlaceNew(const std::string& target, bool earlier, File& earlierFile) {
  const std::string failure =
      "Could not give the new Viv-file the name " + names_.outputDirectory + target;
  try {
    LetGoForNaming(earlierFile);
    // Over the earlier archive's own name only once that archive has its backup.
    const bool named = earlier ? (temp_.NameReplace(target), true) : temp_.NameNoReplace(target);
    DoneNaming();
    if (!named) {
      FailedToPlace(failure + ", a file of that name appeared meanwhile");
      return false;
    }
  } catch (const FileError& error) {
    DoneNaming();
    FailedToPlace(failure);
    log_.ExplainLastLine(error.what());
    return false;
  }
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

// The new archive is whole: it stays where the user finds it, under the temporary archive's
// name, or under its hidden one where something stands there.
void ArchivePlacement::FailedToPlace(const std::string& what) {
  std::string left;
  try {
    if (!leftover_.empty()) {
      temp_.NameReplace(leftover_);
      left = PathInside(output_.Path(), leftover_);
    } else {
      left = temp_.NameNoReplace(kTemporaryName) ? names_.temporaryFile
                                                 : PathInside(output_.Path(), temp_.KeepHidden());
    }
  } catch (const FileError&) {
    AppendSelected(log_,
                   "*** ERROR: " + Printable(what) + ", and the new Viv-file could not be kept!");
    return;
  }
  AppendSelected(log_, "*** ERROR: " + Printable(what) + ", the new Viv-file is left behind as " +
                           Printable(left) + "!");
}

}  // namespace quarnel
