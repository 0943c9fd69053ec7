#include "quarnel/operations.h"
#include "disk_helpers.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "archive_placement.h"
#include "pack_directory.h"
#include "pack_index.h"
#include "packer.h"
#include "pack_listing.h"
#include "pack_report.h"
#include "quarnel/paths.h"
#include "quarnel/viv_format.h"
#include "quarnel/viv_reader.h"
#include "run_guard.h"
#include "small_member.h"
#include "staged_file.h"

namespace quarnel {
namespace {

constexpr char kNotAnIndex[] = "Not a IDX file";
constexpr char kNotFound[] = "*** ERROR: File not found, process aborted!";
constexpr char kMemberTooLarge[] = "*** ERROR: File is 2 GB or larger, process aborted!";
constexpr char kArchiveTooLarge[] = "*** ERROR: Viv-file would pass 2 GB, process aborted!";
constexpr char kNameRefused[] =
    "*** ERROR: File name is none an unpack would write on every system, process aborted!";
constexpr char kFolderInName[] =
    "*** ERROR: File name holds a \"\\\", which an archive reads as a folder, process aborted!";
constexpr char kDone[] = "All files imported and Viv-file written to disk.";

// An expected end of the run, reported by lines of its own.
struct Aborted {};

void WriteFill(FileSystem& fs, const File& file, std::int64_t at, std::int64_t count) {
  static constexpr std::array<char, 128> kZeros{};
  fs.WriteAt(file, at, kZeros.data(), static_cast<std::size_t>(count));
}

}  // namespace

// A folder that lacks members its index lists (after a cancelled unpack, say) would give an
// archive that lacks them too: the user, where there is one to ask, says whether it replaces
// the earlier one.
bool Packer::AskAboutMissing(const std::string& missing) {
  if (missing.empty()) return true;
  return log_.Confirm("The folder " + Printable(names_.importDirectory) +
                      " lacks members: " + missing + ".\n\nReplace " +
                      Printable(names_.outputDirectory + names_.archiveName) +
                      " with an archive without them?");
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

// Where no archive was named and no ".viv" of the index's name is there, an archive of the
// family of that name (a ".big") is the one its folder came from: it is the one replaced.
void Packer::TakeFamilyArchive(const Folder& output) {
  if (!options_.archivePath.empty() || creation_) return;
  const std::string family = FamilyArchiveFor(fs_, output, names_);
  if (!family.empty()) names_ = DerivePackPaths(path_, names_.outputDirectory + family);
}

// The tag and the size field as the archive being replaced wrote them, else as the index's own
// header and entries show, else the racing games' way; the tag asked for wins.
// The layout the same way: the archive replaced, else the index's own entries, else the
// boundary of the index's kind.
void Packer::ChooseVariant(const Folder& output, const EarlierArchive& earlier) {
  bool sizeKnown = false;
  std::optional<ArchiveLayout> layout;
  if (earlier.kind == PathKind::File) {
    const File file = fs_.OpenRead(output, earlier.name);
    if (file.IsOpen()) sizeKnown = ReadArchiveVariant(fs_, file, variant_, &layout);
  }
  if (!sizeKnown) index_.SizeWay(variant_);
  if (earlier.kind == PathKind::File) KnowEarlierMembers(output, earlier.name);
  if (options_.tag != 0) variant_.tag = options_.tag;
  layout_.alignment = AlignmentOf(names_.kind);
  if (layout) {
    layout_ = *layout;
  } else {
    index_.Layout(layout_);
  }
}

void Packer::BuildDirectory(const Folder& import, const Folder& output,
                            SpooledDirectory& directory) {
  // Only the index file itself stays out. Where the disk gives its name in another case
  // (on Windows, say), the one file that matches in any case is taken for it.
  const std::string indexUpper = UpperCase(names_.indexName);
  int caseMatches = 0;
  std::int64_t caseMatchStart = 0;
  const auto append = [&](const std::string& name) {
    const std::int64_t start = directory.Append(name);
    if (UpperCase(name) == indexUpper && caseMatches++ == 0) caseMatchStart = start;
    if (directory.Size() > kLargestField) {
      AppendSelected(log_, kArchiveTooLarge);
      throw Aborted{};
    }
  };
  std::vector<std::string> held;  // in the index's order only once all are listed
  const auto take = [&](const std::string& name, const std::string& file,
                        const std::string& shown) {
    if (file.find('\\') != std::string::npos) Refuse(shown, kFolderInName);
    // A new archive holds only names an edit would store: an unpack writes them back on
    // either system.
    if (creation_ && (!SplitMemberName(name, kWindowsRules) ||
                      !SplitMemberName(name, kPosixRules) || !PartsFit(name))) {
      Refuse(shown, kNameRefused);
    }
    report_.Present(name);
    if (options_.keepOrder) {
      held.push_back(name);
    } else {
      append(name);
    }
  };
  PackListing listing(fs_, log_, index_, names_, output, take,
                      [&](const std::string& name) { report_.Present(name); });
  if (creation_) listing.RefuseNamesAlike();
  listing.List(import);
  report_.LeftOut(listing);
  if (options_.keepOrder) {
    InIndexOrder(held);
    for (const std::string& name : held) append(name);
  }
  directory.EndListing();
  if (!listing.IndexSeen() && caseMatches == 1) {
    directory.Remove(caseMatchStart, names_.indexName.size());
  }
  if (creation_ && creation_->markLength > 0) {
    directory.AppendBytes(fs_.OpenRead(creation_->like), creation_->markStart,
                          creation_->markLength);
  }
  // The bytes its packer left after the directory's entries (a mark) go back with it.
  if (index_.MarkLength() > 0) {
    directory.AppendBytes(fs_.OpenRead(index_.Path()), index_.MarkStart(), index_.MarkLength());
    if (directory.Size() > kLargestField) {
      AppendSelected(log_, kArchiveTooLarge);
      throw Aborted{};
    }
  }
}

// The names in the order the index lists them, those it does not after them, as they came.
void Packer::InIndexOrder(std::vector<std::string>& names) const {
  std::map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < names.size(); ++i) at.emplace(CanonicalName(names[i]), i);
  std::vector<std::string> ordered;
  ordered.reserve(names.size());
  std::vector<bool> taken(names.size(), false);
  index_.ForEachName([&](const std::string& name) {
    const auto found = at.find(CanonicalName(name));
    if (found == at.end() || taken[found->second]) return;
    taken[found->second] = true;
    ordered.push_back(std::move(names[found->second]));
  });
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!taken[i]) ordered.push_back(std::move(names[i]));
  }
  names = std::move(ordered);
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

void Packer::KnowEarlierMembers(const Folder& output, const std::string& name) {
  try {
    if (ReadArchiveHead(fs_, PathInside(output.Path(), name), earlier_) != HeadStatus::Read) return;
    DirectoryWalk walk(fs_, earlier_);
    VivEntry entry;
    while (walk.Next(entry)) {
      if (MemberInRange(earlier_, entry)) {
        earlierMembers_[FoldedMemberName(entry.Name)] = {entry.Offset, entry.Size};
      }
    }
  } catch (const FormatError&) {
    // A damaged earlier archive tells nothing of its members: every file goes in as it is.
    earlierMembers_.clear();
  }
}

std::optional<RefPackForm> Packer::CompressedBefore(const std::string& name, std::int64_t size) {
  const auto found = earlierMembers_.find(FoldedMemberName(name));
  // A file of the stored size is the member as it was unpacked; only another is looked at.
  if (found == earlierMembers_.end() || found->second.second == size) return std::nullopt;
  char head[kLongestRefPackHead] = {};
  const auto wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(found->second.second, static_cast<std::int64_t>(sizeof head)));
  const std::size_t got = fs_.ReadAt(earlier_.file, found->second.first, head, wanted);
  const std::optional<RefPackHead> stream = ReadRefPackHead(
      std::string_view(head, got), static_cast<std::uint64_t>(found->second.second));
  if (!stream) return std::nullopt;
  return stream->form;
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
  const FileStamp stamp = fs_.ContentStampOf(member);
  std::int64_t size = stamp.size;
  if (size > kLargestField) Refuse(memberPath, kMemberTooLarge);
  // A member the archive held compressed, whose file holds it decoded, is compressed again.
  std::string packed;
  const std::optional<RefPackForm> packAs = CompressedBefore(entry.Name, size);
  if (packAs) {
    packed.resize(static_cast<std::size_t>(size));
    if (fs_.ReadAt(member, 0, packed.data(), packed.size()) != packed.size()) {
      throw FileError("cannot read all of", member.Path(), ErrorKind::CutShort);
    }
    CheckContentUnchanged(fs_, member, stamp);
    if (!ReadRefPackHead(packed, packed.size())) packed = EncodeRefPack(packed, *packAs);
    size = static_cast<std::int64_t>(packed.size());
    if (size > kLargestField) Refuse(memberPath, kMemberTooLarge);
  }
  if (position_ + size > kLargestField) Refuse(memberPath, kArchiveTooLarge);
  log_.AppendLine(FormatMemberLine(number, "  Importing ", entry.Name, size),
                  files_.Add(memberPath), true);
  const std::int64_t offset = position_;
  const std::int64_t fill = number < directory.Count() ? FillFor(size, layout_.alignment) : 0;
  if (packAs) {
    WritePending(temp);
    fs_.WriteAt(temp, offset, packed.data(), packed.size());
    WriteFill(fs_, temp, offset + size, fill);
  } else if (size <= kSmallMember) {
    // Read with its fill into the bytes still to write: many small members go out in one write.
    if (pending_.empty()) pendingAt_ = offset;
    const std::size_t at = pending_.size();
    pending_.resize(at + static_cast<std::size_t>(size + fill));
    if (fs_.ReadAt(member, 0, pending_.data() + at, static_cast<std::size_t>(size)) !=
        static_cast<std::size_t>(size)) {
      throw FileError("cannot read all of", member.Path(), ErrorKind::CutShort);
    }
    CheckContentUnchanged(fs_, member, stamp);
    if (pending_.size() >= kPendingMost) WritePending(temp);
  } else {
    WritePending(temp);
    fs_.CopyRange(member, 0, temp, offset, size);
    CheckContentUnchanged(fs_, member, stamp);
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
  if (!creation_) log_.AppendLine(names_.kind == PackKind::Car ? "Type: Car" : "Type: Other");
  // On a boundary, the fill to it; on none, the gap the earlier archive had, its bytes again.
  std::int64_t fill = FillFor(directorySize, layout_.alignment);
  if (layout_.alignment == 1) {
    fill = layout_.gap;
    std::string gap = layout_.gapBytes;
    gap.resize(static_cast<std::size_t>(fill), '\0');
    fs_.WriteAt(file, directorySize, gap.data(), gap.size());
  } else {
    WriteFill(fs_, file, directorySize, fill);
  }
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
  header.Magic = variant_.tag;
  header.EntryCount = count;
  header.DirectorySize = static_cast<std::int32_t>(directorySize);
  char head[kHeaderSize];
  EncodeHeader(header, head);
  StoreSizeField(head + 4, variant_, position_, ArchiveSize(position_, totalFill_));
  directory.Finish(head);
  // On disk before the earlier archive is touched, so a crash cannot cost both.
  fs_.Flush(file);
}

Outcome Packer::Run() {
  if (creation_) {
    const std::string folder = names_.listingFolder.substr(0, names_.listingFolder.size() - 1);
    LogFileLine(log_, FolderOf(folder), FileNameOf(folder));
  } else {
    LogFileLine(log_, names_.listingFolder, names_.indexName);
  }
  if (!names_.isIndex && !creation_) {
    log_.AppendLine(kNotAnIndex);
    return Outcome::NotRecognised;
  }
  try {
    const Folder import = fs_.OpenFolder(names_.listingFolder);
    const Folder output = fs_.OpenFolder(names_.outputDirectory);
    TakeFamilyArchive(output);
    if (BackupName(names_, 1).size() > kLongestFileName) {
      AppendSelected(log_, "*** ERROR: The name " + Printable(names_.baseName) +
                               " is too long for its backup name, process aborted!");
      return Outcome::Failed;
    }
    // Only an archive is ever replaced: a device, a FIFO or a folder at its name ends the run
    // before anything is written.
    const EarlierArchive earlier = FindEarlier(fs_, output, names_.archiveName);
    const std::string refused = WhyNotReplaced(earlier, names_);
    if (!refused.empty()) return FailWith(log_, kPackFatal, refused + "; nothing was written");
    if (creation_) {
      variant_ = creation_->variant;
      layout_ = creation_->layout;
    } else {
      index_.Read();
      ChooseVariant(output, earlier);
    }
    // The directory is written into the temporary archive as the folder is listed. It has no
    // name the user sees until it takes the archive's, so no failure or kill leaves one.
    StagedFile temp(fs_, output);
    SpooledDirectory directory(fs_, temp.Get());
    BuildDirectory(import, output, directory);
    LogFolders();
    if (directory.Count() == 0 && index_.Count() > 0) {
      // An empty archive in place of the user's would be a loss reported as success.
      return FailWith(log_, kPackFatal,
                      "the folder holds none of the " + std::to_string(index_.Count()) +
                          " members its index lists; the earlier archive is left as it is");
    }
    CopyMembers(import, temp.Get(), directory);
    // Let go before its name is taken: Windows renames over no file held open.
    earlier_ = OpenedArchive();
    const std::string missing = report_.MissingMembers(names_.indexName, [&](const auto& each) {
      PackListing again(
          fs_, log_, index_, names_, output,
          [&](const std::string& name, const std::string&, const std::string&) { each(name); },
          each);
      again.OnlyLook();
      again.List(import);
    });
    if (!AskAboutMissing(missing)) return EndCancelled(log_, kPackCancelled);
    StopIfAsked(log_);
    ArchivePlacement placement(fs_, log_, names_, output, temp);
    if (creation_) placement.TellOnlyRealRenames();
    if (!placement.Run()) return Outcome::Failed;
    AppendSelected(log_, kDone);
    SayIfStoppedAfter(log_);
    if (const std::string remarks = report_.Remarks(missing); !remarks.empty())
      log_.Remark(remarks);
    log_.AppendLine("");
    log_.AppendLine("");
    return Outcome::Completed;
  } catch (const Aborted&) {
    return Outcome::Failed;
  }
}

Outcome PackVIV(const std::string& path, OperationLog& log, LoggedFiles& files, FileSystem& fs) {
  return PackVIVWith(path, {}, log, files, fs);
}

Outcome PackVIVTo(const std::string& path, const std::string& archivePath, OperationLog& log,
                  LoggedFiles& files, FileSystem& fs) {
  return PackVIVWith(path, {.archivePath = archivePath}, log, files, fs);
}

Outcome PackVIVWith(const std::string& path, const PackOptions& options, OperationLog& log,
                    LoggedFiles& files, FileSystem& fs) {
  return GuardedRun(log, kPackFatal, kPackCancelled, [&] {
    const std::optional<std::string> normal = FullPath(log, path);
    if (!normal) return Outcome::Failed;
    PackOptions normalised = options;
    if (!options.archivePath.empty()) {
      const std::optional<std::string> archive = FullPath(log, options.archivePath);
      if (!archive) return Outcome::Failed;
      normalised.archivePath = *archive;
    }
    if (!normalised.archivePath.empty() && FileNameOf(normalised.archivePath).empty()) {
      AppendSelected(log,
                     "*** ERROR: Not a full path, nothing done: " + Printable(options.archivePath));
      return Outcome::Failed;
    }
    PackPaths names = normalised.archivePath.empty()
                          ? DerivePackPaths(*normal)
                          : DerivePackPaths(*normal, normalised.archivePath);
    return Packer(*normal, std::move(names), normalised, log, files, fs).Run();
  });
}

}  // namespace quarnel
