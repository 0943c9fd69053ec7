#include "pack_viv.h"

#include <array>
#include <utility>

#include "paths.h"
#include "viv_format.h"

namespace quarnel {
namespace {

constexpr char kNotAnIndex[] = "Not a IDX file";
constexpr char kNotFound[] = "*** ERROR: File not found, process aborted!";
constexpr char kMemberTooLarge[] = "*** ERROR: File is 2 GB or larger, process aborted!";
constexpr char kArchiveTooLarge[] = "*** ERROR: Viv-file would pass 2 GB, process aborted!";
constexpr char kDone[] = "All files imported and Viv-file written to disk.";
constexpr char kFatal[] = "Fatal Error occured in generating viv-file process ...";

// An expected end of the run, reported by lines of its own.
struct Aborted {};

// The temporary archive, held for this writer alone. Removed unless handed on, so a failed
// run leaves nothing half-written in the user's folder.
class TemporaryArchive {
 public:
  TemporaryArchive(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  ~TemporaryArchive() {
    if (!file_.IsOpen() || kept_) return;
    try {
      fs_.Remove(path_);
    } catch (...) {
    }
  }
  TemporaryArchive(const TemporaryArchive&) = delete;
  TemporaryArchive& operator=(const TemporaryArchive&) = delete;

  bool Open() {
    file_ = fs_.CreateLocked(path_);
    return file_.IsOpen();
  }
  const File& Get() const { return file_; }
  const std::string& Path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  FileSystem& fs_;
  std::string path_;
  File file_;
  bool kept_ = false;
};

void WriteFill(FileSystem& fs, const File& file, std::int64_t at, std::int64_t count) {
  static constexpr std::array<char, 128> kZeros{};
  fs.WriteAt(file, at, kZeros.data(), static_cast<std::size_t>(count));
}

class Packer {
 public:
  Packer(const std::string& path, OperationLog& log, LoggedFiles& files, FileSystem& fs)
      : path_(path), log_(log), files_(files), fs_(fs), names_(DerivePackPaths(path)),
        temp_(fs, names_.temporaryFile) {}

  Outcome Run();

 private:
  void BuildDirectory();
  void CopyMembers();
  void CopyMember(std::int32_t number);
  bool PutInPlace();
  LinkResult MoveEarlierAside(int backup, bool& linksWork);
  void FailedToPlace(const std::string& what);

  const std::string& path_;
  OperationLog& log_;
  LoggedFiles& files_;
  FileSystem& fs_;
  PackPaths names_;
  TemporaryArchive temp_;
  DirectoryImage image_;
  std::int32_t count_ = 0;
  std::int64_t position_ = 0;  // the temporary file's length
  std::int64_t totalFill_ = 0;
};

void Packer::BuildDirectory() {
  image_.Bytes().assign(kHeaderSize, 0);
  const std::string index = UpperCase(FileNameOf(path_));
  // A listing that fails would make an empty archive look like success.
  for (const ListedEntry& entry : fs_.List(names_.listingFolder)) {
    // Folders are left out, and so is whatever is not a regular file: a FIFO or a device
    // would hang the run or stream without end.
    if (entry.kind != PathKind::File) continue;
    if (UpperCase(entry.name) != index) {
      image_.AppendEntry(entry.name);
      ++count_;
    }
    log_.ProcessPendingEvents();
  }
  if (static_cast<std::int64_t>(image_.Length()) > kLargestField) {
    AppendSelected(log_, kArchiveTooLarge);
    throw Aborted{};
  }
}

void Packer::CopyMember(std::int32_t number) {
  const std::size_t entryStart = image_.Cursor();
  VivEntry entry;
  image_.ReadEntry(entry);
  const std::string memberPath = names_.importDirectory + entry.Name;
  if (fs_.Probe(memberPath, true) != PathKind::File) {
    log_.AppendLine("*** FILE: " + memberPath);
    AppendSelected(log_, kNotFound);
    throw Aborted{};
  }
  const File member = fs_.OpenRead(memberPath);
  const std::int64_t size = fs_.SizeOf(member);
  if (size > kLargestField || position_ + size > kLargestField) {
    log_.AppendLine("*** FILE: " + memberPath);
    AppendSelected(log_, size > kLargestField ? kMemberTooLarge : kArchiveTooLarge);
    throw Aborted{};
  }
  log_.AppendLine(FormatMemberLine(number, "  Importing ", entry.Name, size),
                  files_.Add(memberPath));
  log_.SelectLastLine();
  log_.ProcessPendingEvents();
  const std::int64_t offset = position_;
  fs_.CopyRange(member, 0, temp_.Get(), offset, size);
  position_ += size;
  if (number < count_) {
    const std::int64_t fill = FillAfter(size, names_.kind);
    WriteFill(fs_, temp_.Get(), position_, fill);
    position_ += fill;
    totalFill_ += fill;
  }
  image_.WriteEntryFields(entryStart, static_cast<std::int32_t>(offset),
                          static_cast<std::int32_t>(size));
}

void Packer::CopyMembers() {
  const auto directorySize = static_cast<std::int64_t>(image_.Length());
  fs_.WriteAt(temp_.Get(), 0, image_.Bytes().data(), image_.Length());
  const std::int64_t fill = FillAfter(directorySize, names_.kind);
  log_.AppendLine(names_.kind == PackKind::Car ? "Type: Car" : "Type: Other");
  WriteFill(fs_, temp_.Get(), directorySize, fill);
  position_ = directorySize + fill;
  totalFill_ = fill;
  image_.Seek(kHeaderSize);
  for (std::int32_t number = 1; number <= count_; ++number) CopyMember(number);
  VivHeader header;
  header.Magic = kArchiveMagic;
  header.ArchiveSize = static_cast<std::int32_t>(ArchiveSize(position_, totalFill_));
  header.EntryCount = count_;
  header.DirectorySize = static_cast<std::int32_t>(directorySize);
  image_.SetHeader(header);
  fs_.WriteAt(temp_.Get(), 0, image_.Bytes().data(), image_.Length());
  // On disk before the earlier archive is touched, so a crash cannot cost both.
  fs_.Flush(temp_.Get());
}

void Packer::FailedToPlace(const std::string& what) {
  temp_.Keep();
  AppendSelected(log_, "*** ERROR: " + what + ", the new Viv-file is left behind as " + temp_.Path() + "!");
}

// Gives the earlier archive its backup name as a second link, so its own name never stands
// empty; without links, moves it there with a rename that cannot replace.
LinkResult Packer::MoveEarlierAside(int backup, bool& linksWork) {
  const std::string backupPath = BackupPath(names_, backup);
  if (linksWork) {
    const LinkResult linked = fs_.Link(names_.newArchive, backupPath);
    if (linked != LinkResult::Unsupported) return linked;
    linksWork = false;
  }
  return fs_.RenameNoReplace(names_.newArchive, backupPath);
}

bool Packer::PutInPlace() {
  const std::string archiveName = names_.baseName + ".viv";
  int backup = 1;
  while (fs_.Probe(BackupPath(names_, backup), false) != PathKind::None) ++backup;
  const bool earlier = fs_.Probe(names_.newArchive, false) != PathKind::None;
  bool linksWork = true;
  while (true) {
    log_.AppendLine("Renaming original file (" + archiveName + ") to " + names_.baseName +
                    BackupSuffix(backup));
    if (!earlier) break;
    LinkResult moved;
    try {
      moved = MoveEarlierAside(backup, linksWork);
    } catch (const FileError&) {
      FailedToPlace("Could not move " + names_.newArchive + " to its backup name");
      return false;
    }
    if (moved == LinkResult::Done) break;
    // A backup of that number appeared meanwhile: it is never overwritten.
    while (fs_.Probe(BackupPath(names_, ++backup), false) != PathKind::None) {
    }
  }
  log_.AppendLine("Writing new " + archiveName + " to disk.");
  const std::string placeFailure = "Could not give the new Viv-file the name " + names_.newArchive;
  try {
    if (earlier && linksWork) {
      fs_.RenameReplace(temp_.Path(), names_.newArchive);
    } else if (fs_.RenameNoReplace(temp_.Path(), names_.newArchive) != LinkResult::Done) {
      FailedToPlace(placeFailure + ", a file of that name appeared meanwhile");
      return false;
    }
  } catch (const FileError&) {
    FailedToPlace(placeFailure);
    return false;
  }
  temp_.Keep();
  try {
    fs_.FlushFolder(names_.outputDirectory);
  } catch (const FileError&) {
    AppendSelected(log_, "*** ERROR: " + names_.newArchive +
                  " is in place, but its folder could not be flushed to disk!");
    return false;
  }
  return true;
}

Outcome Packer::Run() {
  try {
    AppendSelected(log_, "File: (" + names_.listingFolder + ") " + FileNameOf(path_));
  } catch (...) {
  }
  if (!names_.isIndex) {
    log_.AppendLine(kNotAnIndex);
    return Outcome::NotRecognised;
  }
  try {
    BuildDirectory();
    log_.AppendLine("Output Directory: " + names_.outputDirectory);
    log_.AppendLine("Import Directory: " + names_.importDirectory);
    AppendSelected(log_, "Generating Viv-file, importing files ...");
    if (!temp_.Open()) {
      AppendSelected(log_, "*** ERROR: Another pack is writing " + names_.temporaryFile +
                    ", process aborted!");
      return Outcome::Failed;
    }
    CopyMembers();
    if (!PutInPlace()) return Outcome::Failed;
    AppendSelected(log_, kDone);
    log_.AppendLine("");
    log_.AppendLine("");
    return Outcome::Completed;
  } catch (const Aborted&) {
    return Outcome::Failed;
  } catch (...) {
    try {
      AppendSelected(log_, kFatal);
    } catch (...) {
    }
    return Outcome::Failed;
  }
}

}  // namespace

Outcome PackVIV(const std::string& path, OperationLog& log, LoggedFiles& files, FileSystem& fs) {
  return Packer(path, log, files, fs).Run();
}

}  // namespace quarnel
