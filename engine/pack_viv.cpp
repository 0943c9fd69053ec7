#include "pack_viv.h"

#include <array>
#include <optional>
#include <set>
#include <utility>

#include "pack_directory.h"
#include "paths.h"
#include "viv_format.h"

namespace quarnel {
namespace {

constexpr std::int64_t kSmallMember = 64 * 1024;
constexpr char kNotAnIndex[] = "Not a IDX file";
constexpr char kNotFullPath[] = "*** ERROR: Not a full path, nothing done: ";
constexpr char kNotFound[] = "*** ERROR: File not found, process aborted!";
constexpr char kMemberTooLarge[] = "*** ERROR: File is 2 GB or larger, process aborted!";
constexpr char kArchiveTooLarge[] = "*** ERROR: Viv-file would pass 2 GB, process aborted!";
constexpr char kFolderInName[] =
    "*** ERROR: File name holds a \"\\\", which an archive reads as a folder, process aborted!";
constexpr char kDone[] = "All files imported and Viv-file written to disk.";
constexpr char kFatal[] = "Fatal Error occured in generating viv-file process ...";

// An expected end of the run, reported by lines of its own.
struct Aborted {};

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

void WriteFill(FileSystem& fs, const File& file, std::int64_t at, std::int64_t count) {
  static constexpr std::array<char, 128> kZeros{};
  fs.WriteAt(file, at, kZeros.data(), static_cast<std::size_t>(count));
}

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

class Packer {
 public:
  Packer(const std::string& path, OperationLog& log, LoggedFiles& files, FileSystem& fs)
      : log_(log), files_(files), fs_(fs), names_(DerivePackPaths(path)) {}

  Outcome Run();

 private:
  void Refuse(const std::string& file, const char* why);
  void BuildDirectory(const Folder& import, SpooledDirectory& directory);
  void LogFolders();
  void RemarkLeftOut();
  void CopyMembers(const Folder& import, const File& file, SpooledDirectory& directory);
  void CopyMember(std::int32_t number, const Folder& import, const File& temp,
                  SpooledDirectory& directory);
  bool PutInPlace(const Folder& output, TemporaryArchive& temp);
  LinkResult MoveEarlierAside(const Folder& output, const std::string& earlier, int backup,
                              bool& linksWork);
  void FailedToPlace(TemporaryArchive& temp, const std::string& what);

  OperationLog& log_;
  LoggedFiles& files_;
  FileSystem& fs_;
  PackPaths names_;
  std::int64_t position_ = 0;  // the temporary file's length
  std::int64_t totalFill_ = 0;
  std::vector<char> small_;
  std::vector<std::string> leftOutLinks_;
};

void Packer::RemarkLeftOut() {
  if (leftOutLinks_.empty()) return;
  std::string text = "left out, as links are not followed:";
  for (const std::string& path : leftOutLinks_) text += " " + path;
  log_.Remark(text);
}

void Packer::LogFolders() {
  log_.AppendLine("Output Directory: " + Printable(names_.outputDirectory));
  log_.AppendLine("Import Directory: " + Printable(names_.importDirectory));
  AppendSelected(log_, "Generating Viv-file, importing files ...");
}

void Packer::Refuse(const std::string& file, const char* why) {
  log_.AppendLine("*** FILE: " + Printable(file));
  AppendSelected(log_, why);
  throw Aborted{};
}

void Packer::BuildDirectory(const Folder& import, SpooledDirectory& directory) {
  // Only the index file itself stays out. Where the disk gives its name in another case
  // (on Windows, say), the one file that matches in any case is taken for it.
  const std::string indexUpper = UpperCase(names_.indexName);
  bool indexSeen = false;
  int caseMatches = 0;
  std::int64_t caseMatchStart = 0;
  std::vector<std::string> leftovers;
  fs_.List(import, [&](const ListedEntry& entry) {
    // A link is not followed: a folder from a stranger could lead the pack to any file the
    // user can read. It is left out, and said so.
    if (entry.kind == PathKind::Link) leftOutLinks_.push_back(names_.importDirectory + entry.name);
    // Folders are left out, and so is whatever is not a regular file: a FIFO or a device
    // would hang the run or stream without end.
    if (entry.kind != PathKind::File) return;
    // Our own staging files, left by a run that was killed, are never members; the unpack's
    // are removed here, a temporary archive only skipped (another pack may hold it).
    if (IsStagingName(entry.name)) {
      leftovers.push_back(entry.name);
      return;
    }
    if (entry.name == kTemporaryName) return;
    if (entry.name == names_.indexName) {
      indexSeen = true;
    } else {
      if (entry.name.find('\\') != std::string::npos) {
        Refuse(names_.importDirectory + entry.name, kFolderInName);
      }
      const std::int64_t start = directory.Append(entry.name);
      if (UpperCase(entry.name) == indexUpper && caseMatches++ == 0) caseMatchStart = start;
      if (directory.Size() > kLargestField) {
        AppendSelected(log_, kArchiveTooLarge);
        throw Aborted{};
      }
    }
    log_.ProcessPendingEvents();
  });
  directory.EndListing();
  for (const std::string& name : leftovers) fs_.Remove(import, name);
  if (!indexSeen && caseMatches == 1) directory.Remove(caseMatchStart, names_.indexName.size());
}

// The directory comes back from the disk: anything but one plain name would lead the open
// out of the folder.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

void Packer::CopyMember(std::int32_t number, const Folder& import, const File& temp,
                        SpooledDirectory& directory) {
  VivEntry entry;
  if (!directory.Next(entry) || !IsPlainName(entry.Name)) {
    throw std::runtime_error("the directory in " + names_.temporaryFile + " changed on disk");
  }
  const std::string memberPath = names_.importDirectory + entry.Name;
  // Opened, not looked up first: a file that vanished since the listing is simply not there.
  const File member = fs_.OpenRead(import, entry.Name);
  if (!member.IsOpen()) Refuse(memberPath, kNotFound);
  const std::int64_t size = fs_.SizeOf(member);
  if (size > kLargestField) Refuse(memberPath, kMemberTooLarge);
  if (position_ + size > kLargestField) Refuse(memberPath, kArchiveTooLarge);
  log_.AppendLine(FormatMemberLine(number, "  Importing ", entry.Name, size),
                  files_.Add(memberPath));
  log_.SelectLastLine();
  log_.ProcessPendingEvents();
  const std::int64_t offset = position_;
  const std::int64_t fill = number < directory.Count() ? FillAfter(size, names_.kind) : 0;
  if (size <= kSmallMember) {
    // Read and written with its fill in one go: one call less for each of many small files.
    small_.assign(static_cast<std::size_t>(size + fill), 0);
    if (fs_.ReadAt(member, 0, small_.data(), static_cast<std::size_t>(size)) !=
        static_cast<std::size_t>(size)) {
      throw FileError("cannot read all of", member.Path(), ErrorKind::CutShort);
    }
    fs_.WriteAt(temp, offset, small_.data(), small_.size());
  } else {
    fs_.CopyRange(member, 0, temp, offset, size);
    WriteFill(fs_, temp, offset + size, fill);
  }
  position_ += size + fill;
  totalFill_ += fill;
  directory.SetFields(static_cast<std::int32_t>(offset), static_cast<std::int32_t>(size));
}

void Packer::CopyMembers(const Folder& import, const File& file, SpooledDirectory& directory) {
  const std::int64_t directorySize = directory.Size();
  const std::int64_t fill = FillAfter(directorySize, names_.kind);
  log_.AppendLine(names_.kind == PackKind::Car ? "Type: Car" : "Type: Other");
  WriteFill(fs_, file, directorySize, fill);
  position_ = directorySize + fill;
  totalFill_ = fill;
  const std::int32_t count = directory.Count();
  for (std::int32_t number = 1; number <= count; ++number) {
    CopyMember(number, import, file, directory);
  }
  VivHeader header;
  header.Magic = kArchiveMagic;
  header.ArchiveSize = static_cast<std::int32_t>(ArchiveSize(position_, totalFill_));
  header.EntryCount = count;
  header.DirectorySize = static_cast<std::int32_t>(directorySize);
  directory.Finish(header);
  // On disk before the earlier archive is touched, so a crash cannot cost both.
  fs_.Flush(file);
}

void Packer::FailedToPlace(TemporaryArchive& temp, const std::string& what) {
  temp.Keep();
  AppendSelected(log_, "*** ERROR: " + Printable(what) + ", the new Viv-file is left behind as " +
                           Printable(names_.temporaryFile) + "!");
}

// Gives the earlier archive its backup name as a second link, so its own name never stands
// empty; without links, moves it there with a rename that cannot replace.
LinkResult Packer::MoveEarlierAside(const Folder& output, const std::string& earlier, int backup,
                                    bool& linksWork) {
  const std::string backupName = BackupName(names_, backup);
  if (linksWork) {
    const LinkResult linked = fs_.Link(output, earlier, backupName);
    if (linked != LinkResult::Unsupported) return linked;
    linksWork = false;
  }
  return fs_.RenameNoReplace(output, earlier, backupName);
}

bool Packer::PutInPlace(const Folder& output, TemporaryArchive& temp) {
  const OutputNames there = ListOutput(fs_, output, names_.archiveName);
  const bool earlier = !there.earlier.empty();
  // The new archive takes the earlier one's name, so the folder keeps one archive of it.
  const std::string target = earlier ? there.earlier : names_.archiveName;
  auto taken = [&](int number) {
    return there.upperCased.count(UpperCase(BackupName(names_, number))) != 0;
  };
  int backup = 1;
  while (taken(backup)) ++backup;
  bool linksWork = true;
  while (true) {
    log_.AppendLine("Renaming original file (" + Printable(names_.archiveName) + ") to " +
                    Printable(names_.baseName) + BackupSuffix(backup));
    if (!earlier) break;
    LinkResult moved;
    try {
      moved = MoveEarlierAside(output, target, backup, linksWork);
    } catch (const FileError& error) {
      FailedToPlace(temp, "Could not move " + names_.outputDirectory + target + " to its backup name");
      log_.ExplainLastLine(error.what());
      return false;
    }
    if (moved == LinkResult::Done) break;
    // A backup of that number appeared meanwhile: it is never overwritten.
    do {
      ++backup;
    } while (taken(backup));
  }
  log_.AppendLine("Writing new " + Printable(names_.archiveName) + " to disk.");
  const std::string placeFailure =
      "Could not give the new Viv-file the name " + names_.outputDirectory + target;
  try {
    if (earlier && linksWork) {
      fs_.RenameReplace(output, kTemporaryName, target);
    } else if (fs_.RenameNoReplace(output, kTemporaryName, target) != LinkResult::Done) {
      FailedToPlace(temp, placeFailure + ", a file of that name appeared meanwhile");
      return false;
    }
  } catch (const FileError& error) {
    FailedToPlace(temp, placeFailure);
    log_.ExplainLastLine(error.what());
    return false;
  }
  temp.Keep();
  try {
    fs_.FlushFolder(output);
  } catch (const FileError& error) {
    AppendSelected(log_, "*** ERROR: " + Printable(names_.outputDirectory + target) +
                             " is in place, but its folder could not be flushed to disk!");
    log_.ExplainLastLine(error.what());
    return false;
  }
  return true;
}

Outcome Packer::Run() {
  try {
    AppendSelected(log_, "File: (" + Printable(names_.listingFolder) + ") " +
                             Printable(names_.indexName));
  } catch (...) {
  }
  if (!names_.isIndex) {
    log_.AppendLine(kNotAnIndex);
    return Outcome::NotRecognised;
  }
  try {
    if (names_.baseName.size() + BackupSuffix(1).size() > kLongestFileName) {
      AppendSelected(log_, "*** ERROR: The name " + Printable(names_.baseName) +
                               " is too long for its backup name, process aborted!");
      return Outcome::Failed;
    }
    const Folder import = fs_.OpenFolder(names_.listingFolder);
    const Folder output = fs_.OpenFolder(names_.outputDirectory);
    // The directory is written into the temporary archive as the folder is listed.
    TemporaryArchive temp(fs_, output);
    if (!temp.Open()) {
      LogFolders();
      AppendSelected(log_, "*** ERROR: Another pack is writing " +
                               Printable(names_.temporaryFile) + ", process aborted!");
      log_.ExplainLastLine(FileError("cannot hold", names_.temporaryFile, ErrorKind::Busy).what());
      return Outcome::Failed;
    }
    SpooledDirectory directory(fs_, temp.Get());
    BuildDirectory(import, directory);
    LogFolders();
    CopyMembers(import, temp.Get(), directory);
    if (!PutInPlace(output, temp)) return Outcome::Failed;
    AppendSelected(log_, kDone);
    RemarkLeftOut();
    log_.AppendLine("");
    log_.AppendLine("");
    return Outcome::Completed;
  } catch (const Aborted&) {
    return Outcome::Failed;
  } catch (const std::exception& error) {
    return FailWith(log_, kFatal, error.what());
  } catch (...) {
    return FailWith(log_, kFatal, "unknown failure");
  }
}

}  // namespace

Outcome PackVIV(const std::string& path, OperationLog& log, LoggedFiles& files, FileSystem& fs) {
  try {
    const std::optional<std::string> normal = NormalisedAbsolute(path);
    if (!normal) {
      AppendSelected(log, kNotFullPath + Printable(path));
      return Outcome::Failed;
    }
    return Packer(*normal, log, files, fs).Run();
  } catch (...) {
    return FailWith(log, kFatal, "unknown failure");
  }
}

}  // namespace quarnel
