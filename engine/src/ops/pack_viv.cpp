#include "quarnel/pack_viv.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "archive_placement.h"
#include "pack_directory.h"
#include "pack_index.h"
#include "pack_listing.h"
#include "quarnel/paths.h"
#include "quarnel/viv_format.h"
#include "run_cancelled.h"
#include "small_member.h"
#include "staged_file.h"

namespace quarnel {
namespace {

constexpr char kNotAnIndex[] = "Not a IDX file";
constexpr char kNotFullPath[] = "*** ERROR: Not a full path, nothing done: ";
constexpr char kNotFound[] = "*** ERROR: File not found, process aborted!";
constexpr char kMemberTooLarge[] = "*** ERROR: File is 2 GB or larger, process aborted!";
constexpr char kArchiveTooLarge[] = "*** ERROR: Viv-file would pass 2 GB, process aborted!";
constexpr char kFolderInName[] =
    "*** ERROR: File name holds a \"\\\", which an archive reads as a folder, process aborted!";
constexpr char kDone[] = "All files imported and Viv-file written to disk.";
constexpr char kFatal[] = "Fatal Error occured in generating viv-file process ...";
constexpr char kCancelled[] =
    "*** CANCELLED: stopped by the user; the earlier Viv-file is left as it is.";

// An expected end of the run, reported by lines of its own.
struct Aborted {};

void WriteFill(FileSystem& fs, const File& file, std::int64_t at, std::int64_t count) {
  static constexpr std::array<char, 128> kZeros{};
  fs.WriteAt(file, at, kZeros.data(), static_cast<std::size_t>(count));
}

class Packer {
 public:
  Packer(const std::string& path, PackPaths names, OperationLog& log, LoggedFiles& files,
         FileSystem& fs)
      : log_(log), files_(files), fs_(fs), names_(std::move(names)), index_(fs, path) {}

  Outcome Run();

 private:
  void Refuse(const std::string& file, const char* why);
  void BuildDirectory(const Folder& import, const Folder& output, SpooledDirectory& directory);
  void LogFolders();
  void RemarkLeftOut();
  std::string MissingMembers();
  const Folder& MemberFolder(const Folder& import, const std::vector<std::string>& parts);
  void CopyMembers(const Folder& import, const File& file, SpooledDirectory& directory);
  void WritePending(const File& temp);
  void CopyMember(std::int32_t number, const Folder& import, const File& temp,
                  SpooledDirectory& directory);

  OperationLog& log_;
  LoggedFiles& files_;
  FileSystem& fs_;
  PackPaths names_;
  std::int64_t position_ = 0;  // the temporary file's length
  std::int64_t totalFill_ = 0;
  // Small members' bytes with their fill, from pendingAt_ in the temporary archive on.
  static constexpr std::size_t kPendingMost = std::size_t{1} << 20;
  std::vector<char> pending_;
  std::int64_t pendingAt_ = 0;
  PackIndex index_;
  PackListing::LeftOut links_;
  PackListing::LeftOut notRegular_;
  PackListing::LeftOut ownOutput_;
  int leftOutFolders_ = 0;
  // The names of the members and of what stands in their place, hashed, for the missing report.
  std::vector<std::size_t> packed_;
  Folder held_;  // the subfolder the last member came from
  std::vector<std::string> heldParts_;
};

// The index's members the folder no longer holds, named; empty when none is missing.
std::string Packer::MissingMembers() {
  if (index_.Count() == 0) return {};
  std::sort(packed_.begin(), packed_.end());
  const std::string indexUpper = UpperCase(names_.indexName);
  constexpr int kNamed = 20;
  int missing = 0;
  std::string named;
  try {
    index_.ForEachName([&](const std::string& name) {
      // A member named like the index was never unpacked: the index took its place.
      if (UpperCase(name) == indexUpper) return;
      const std::size_t hash = std::hash<std::string>{}(CanonicalName(name));
      if (std::binary_search(packed_.begin(), packed_.end(), hash)) return;
      if (missing++ < kNamed) named += (named.empty() ? " " : ", ") + Printable(name);
    });
  } catch (const std::exception& error) {
    // The archive is in place by now: the pack is done, only this report is not.
    return std::string("the index could not be read again to name missing members: ") +
           error.what();
  }
  if (missing == 0) return {};
  std::string text = "the index lists " + std::to_string(missing) +
                     (missing == 1 ? " member" : " members") +
                     " the folder no longer holds:" + named;
  if (missing > kNamed) text += " and " + std::to_string(missing - kNamed) + " more";
  return text;
}

// "why: a b and 3 more", for what was left out of one kind; nothing where nothing was.
void AddRemark(std::vector<std::string>& remarks, const char* why,
               const PackListing::LeftOut& left) {
  if (left.count == 0) return;
  std::string text = why;
  for (const std::string& path : left.named) {
    text += ' ';
    text += Printable(path);
  }
  const auto unnamed = left.count - static_cast<int>(left.named.size());
  if (unnamed > 0) text += " and " + std::to_string(unnamed) + " more";
  remarks.push_back(text);
}

// Said beside the log once the run is done: what the pack left out and what it missed.
void Packer::RemarkLeftOut() {
  std::vector<std::string> remarks;
  AddRemark(remarks, "left out, as links are not followed:", links_);
  AddRemark(remarks, "left out, as they are not regular files:", notRegular_);
  AddRemark(remarks, "left out what this pack writes beside its archive:", ownOutput_);
  if (leftOutFolders_ > 0) {
    remarks.push_back("left out " + std::to_string(leftOutFolders_) +
                      (leftOutFolders_ == 1 ? " subfolder" : " subfolders") +
                      " that no member name of the index leads into");
  }
  if (std::string missing = MissingMembers(); !missing.empty()) remarks.push_back(missing);
  if (remarks.empty()) return;
  std::string text = remarks[0];
  for (std::size_t i = 1; i < remarks.size(); ++i) text += "; " + remarks[i];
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

void Packer::BuildDirectory(const Folder& import, const Folder& output,
                            SpooledDirectory& directory) {
  // Only the index file itself stays out. Where the disk gives its name in another case
  // (on Windows, say), the one file that matches in any case is taken for it.
  const std::string indexUpper = UpperCase(names_.indexName);
  int caseMatches = 0;
  std::int64_t caseMatchStart = 0;
  const auto take = [&](const std::string& name, const std::string& file,
                        const std::string& shown) {
    if (file.find('\\') != std::string::npos) Refuse(shown, kFolderInName);
    const std::int64_t start = directory.Append(name);
    packed_.push_back(std::hash<std::string>{}(CanonicalName(name)));
    if (UpperCase(name) == indexUpper && caseMatches++ == 0) caseMatchStart = start;
    if (directory.Size() > kLargestField) {
      AppendSelected(log_, kArchiveTooLarge);
      throw Aborted{};
    }
  };
  const auto present = [&](const std::string& name) {
    packed_.push_back(std::hash<std::string>{}(CanonicalName(name)));
  };
  PackListing listing(fs_, log_, index_, names_, output, take, present);
  listing.List(import);
  links_ = listing.Links();
  notRegular_ = listing.NotRegular();
  ownOutput_ = listing.OwnOutput();
  leftOutFolders_ = listing.LeftOutFolders();
  directory.EndListing();
  if (!listing.IndexSeen() && caseMatches == 1)
    directory.Remove(caseMatchStart, names_.indexName.size());
}

// The folder a member is read from: the import folder, or a subfolder of it reached without
// following a link. Members of one folder follow one another, so the last one is kept.
const Folder& Packer::MemberFolder(const Folder& import, const std::vector<std::string>& parts) {
  if (parts.size() == 1) return import;
  const std::vector<std::string> folders(parts.begin(), parts.end() - 1);
  if (!held_.IsOpen() || folders != heldParts_) {
    held_ = fs_.OpenSubfolder(import, folders);
    heldParts_ = folders;
  }
  return held_;
}

void Packer::CopyMember(std::int32_t number, const Folder& import, const File& temp,
                        SpooledDirectory& directory) {
  VivEntry entry;
  // The directory comes back from the disk: anything but plain names would lead the open out
  // of the folder.
  const std::vector<std::string> parts = directory.Next(entry)
                                             ? PackedParts(entry.Name, index_.Separator())
                                             : std::vector<std::string>{};
  if (parts.empty()) {
    throw std::runtime_error("the directory in " + names_.temporaryFile + " changed on disk");
  }
  std::string memberPath = names_.importDirectory;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    memberPath += (i == 0 ? "" : std::string(1, kNativeRules.separator)) + parts[i];
  }
  const Folder& folder = MemberFolder(import, parts);
  // Opened, not looked up first: a file that vanished since the listing is simply not there.
  const File member = fs_.OpenRead(folder, parts.back());
  if (!member.IsOpen()) Refuse(memberPath, kNotFound);
  // Copied only as it stood when opened: one changed meanwhile would be neither its old bytes
  // nor its new ones.
  const FileStamp stamp = fs_.StampOf(member);
  const std::int64_t size = stamp.size;
  if (size > kLargestField) Refuse(memberPath, kMemberTooLarge);
  if (position_ + size > kLargestField) Refuse(memberPath, kArchiveTooLarge);
  log_.AppendLine(FormatMemberLine(number, "  Importing ", entry.Name, size),
                  files_.Add(memberPath));
  log_.SelectLastLine();
  log_.ProcessPendingEvents();
  const std::int64_t offset = position_;
  const std::int64_t fill = number < directory.Count() ? FillAfter(size, names_.kind) : 0;
  if (size <= kSmallMember) {
    // Read with its fill into the bytes still to write: many small members go out in one write.
    if (pending_.empty()) pendingAt_ = offset;
    const std::size_t at = pending_.size();
    pending_.resize(at + static_cast<std::size_t>(size + fill));
    if (fs_.ReadAt(member, 0, pending_.data() + at, static_cast<std::size_t>(size)) !=
        static_cast<std::size_t>(size)) {
      throw FileError("cannot read all of", member.Path(), ErrorKind::CutShort);
    }
    CheckUnchanged(fs_, member, stamp);
    if (pending_.size() >= kPendingMost) WritePending(temp);
  } else {
    WritePending(temp);
    fs_.CopyRange(member, 0, temp, offset, size);
    CheckUnchanged(fs_, member, stamp);
    WriteFill(fs_, temp, offset + size, fill);
    fs_.StartWriteBack(temp, offset, size + fill);
  }
  position_ += size + fill;
  totalFill_ += fill;
  directory.SetFields(static_cast<std::int32_t>(offset), static_cast<std::int32_t>(size));
}

void Packer::WritePending(const File& temp) {
  if (pending_.empty()) return;
  fs_.WriteAt(temp, pendingAt_, pending_.data(), pending_.size());
  // The disk writes while the next members are read: the flush before the archive takes its
  // name then waits for the last of it only.
  fs_.StartWriteBack(temp, pendingAt_, static_cast<std::int64_t>(pending_.size()));
  pending_.clear();
}

void Packer::CopyMembers(const Folder& import, const File& file, SpooledDirectory& directory) {
  const std::int64_t directorySize = directory.Size();
  const std::int64_t fill = FillAfter(directorySize, names_.kind);
  log_.AppendLine(names_.kind == PackKind::Car ? "Type: Car" : "Type: Other");
  WriteFill(fs_, file, directorySize, fill);
  position_ = directorySize + fill;
  totalFill_ = fill;
  const std::int32_t count = directory.Count();
  log_.Progress(0, count);
  for (std::int32_t number = 1; number <= count; ++number) {
    StopIfAsked(log_);
    CopyMember(number, import, file, directory);
    log_.Progress(number, count);
  }
  WritePending(file);
  VivHeader header;
  header.Magic = kArchiveMagic;
  header.ArchiveSize = static_cast<std::int32_t>(ArchiveSize(position_, totalFill_));
  header.EntryCount = count;
  header.DirectorySize = static_cast<std::int32_t>(directorySize);
  directory.Finish(header);
  // On disk before the earlier archive is touched, so a crash cannot cost both.
  fs_.Flush(file);
}

Outcome Packer::Run() {
  try {
    AppendSelected(
        log_, "File: (" + Printable(names_.listingFolder) + ") " + Printable(names_.indexName));
  } catch (...) {
    // The first line is a courtesy: failing to compose or show it stops nothing.
  }
  if (!names_.isIndex) {
    log_.AppendLine(kNotAnIndex);
    return Outcome::NotRecognised;
  }
  try {
    if (BackupName(names_, 1).size() > kLongestFileName) {
      AppendSelected(log_, "*** ERROR: The name " + Printable(names_.baseName) +
                               " is too long for its backup name, process aborted!");
      return Outcome::Failed;
    }
    const Folder import = fs_.OpenFolder(names_.listingFolder);
    const Folder output = fs_.OpenFolder(names_.outputDirectory);
    // Only an archive is ever replaced: a device, a FIFO or a folder at its name ends the run
    // before anything is written.
    const std::string refused =
        WhyNotReplaced(FindEarlier(fs_, output, names_.archiveName), names_);
    if (!refused.empty()) return FailWith(log_, kFatal, refused + "; nothing was written");
    index_.Read();
    // The directory is written into the temporary archive as the folder is listed. It has no
    // name the user sees until it takes the archive's, so no failure or kill leaves one.
    StagedFile temp(fs_, output);
    SpooledDirectory directory(fs_, temp.Get());
    BuildDirectory(import, output, directory);
    LogFolders();
    if (directory.Count() == 0 && index_.Count() > 0) {
      // An empty archive in place of the user's would be a loss reported as success.
      return FailWith(log_, kFatal,
                      "the folder holds none of the " + std::to_string(index_.Count()) +
                          " members its index lists; the earlier archive is left as it is");
    }
    CopyMembers(import, temp.Get(), directory);
    if (!ArchivePlacement(fs_, log_, names_, output, temp).Run()) return Outcome::Failed;
    AppendSelected(log_, kDone);
    RemarkLeftOut();
    log_.AppendLine("");
    log_.AppendLine("");
    return Outcome::Completed;
  } catch (const Aborted&) {
    return Outcome::Failed;
  } catch (const RunCancelled&) {
    return EndCancelled(log_, kCancelled);
  } catch (const std::exception& error) {
    return FailWith(log_, kFatal, error.what());
  } catch (...) {
    return FailWith(log_, kFatal, "unknown failure");
  }
}

}  // namespace

Outcome PackVIV(const std::string& path, OperationLog& log, LoggedFiles& files, FileSystem& fs) {
  return PackVIVTo(path, {}, log, files, fs);
}

Outcome PackVIVTo(const std::string& path, const std::string& archivePath, OperationLog& log,
                  LoggedFiles& files, FileSystem& fs) {
  try {
    const std::optional<std::string> normal = NormalisedAbsolute(path);
    const std::optional<std::string> archive =
        archivePath.empty() ? std::optional<std::string>("") : NormalisedAbsolute(archivePath);
    if (!normal || !archive || (!archive->empty() && FileNameOf(*archive).empty())) {
      AppendSelected(log, kNotFullPath + Printable(normal ? archivePath : path));
      return Outcome::Failed;
    }
    PackPaths names =
        archive->empty() ? DerivePackPaths(*normal) : DerivePackPaths(*normal, *archive);
    return Packer(*normal, std::move(names), log, files, fs).Run();
  } catch (...) {
    return FailWith(log, kFatal, "unknown failure");
  }
}

}  // namespace quarnel
