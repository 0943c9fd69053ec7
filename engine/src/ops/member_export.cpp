#include "member_export.h"
#include "disk_helpers.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "quarnel/paths.h"
#include "packed_member.h"
#include "run_guard.h"
#include "small_member.h"
#include "staged_file.h"

namespace quarnel {
namespace {

constexpr char kFileExists[] = "*** WARNING: File already exists, file skipped!";
constexpr char kNotRegular[] = "*** WARNING: Not a regular file there, file skipped!";
constexpr char kNamedTwice[] =
    "*** WARNING: Named twice in the archive, the file holds the earlier copy; file skipped!";

// False when a file of that name appeared meanwhile; it is left as it is.
bool WriteMember(FileSystem& fs, const OpenedArchive& archive, const VivEntry& entry,
                 const Folder& folder, const std::string& name) {
  std::optional<FileError> failure;
  const std::vector<LinkResult> results = fs.WriteNewFiles(
      archive.file, archive.stamp, folder, {{name, entry.Offset, entry.Size}}, failure);
  if (failure) ThrowArchiveFailure(archive, *failure);
  return results.at(0) == LinkResult::Done;
}

// A member's decoded bytes, as a member's are written: named only once whole, never over
// anything. False when something stands at its name.
bool WriteDecoded(FileSystem& fs, const Folder& folder, const std::string& name,
                  const std::string& bytes) {
  StagedFile staged(fs, folder);
  staged.Fill(name, [&] { fs.WriteAt(staged.Get(), 0, bytes.data(), bytes.size()); });
  return staged.NameNoReplace(name);
}

// Why a member was not written where `there` stands at its name: a FIFO or a device is no file
// at all; a file that was not there when the run began is an earlier member's of that name
// (the games read the later one, so the user is told), unless it is the index.
const char* SkippedBecause(PathKind there, bool wasThere, const std::string& name, bool top,
                           Skips& skips) {
  if (there == PathKind::Other) return kNotRegular;
  if (wasThere) {
    ++skips.alreadyThere;
    return kFileExists;
  }
  if (top && UpperCase(name) == skips.indexUpper) return kFileExists;
  ++skips.namedTwice;
  return kNamedTwice;
}

PathKind Probed(FileSystem& fs, const Folder& folder, const std::string& name) {
  try {
    return fs.Probe(folder, name, false);
  } catch (const FileError&) {
    return PathKind::File;  // it is there all the same
  }
}

void LogMember(OperationLog& log, int number, std::int64_t total, const std::string& name,
               std::int32_t size, std::int32_t link) {
  log.AppendLine(FormatMemberLine(number, " Exporting ", name, size), link, true);
  log.Progress(number, total);
}

// Small members bound for the top of a folder this run made, written many at a time. Their
// lines are logged once they are written, in order, so the log reads as if one by one: a
// failure's line follows the member it concerns, and no later member is there.
class MemberBatch {
 public:
  explicit MemberBatch(MemberExport& run)
      : fs_(run.fs),
        log_(run.log),
        files_(run.files),
        archive_(run.archive),
        folder_(run.output),
        total_(run.total),
        skips_(run.skips) {}

  static bool Takes(const VivEntry& entry, const std::string& file) {
    // Two names that differ only in case may be one name on the disk, and which of two files
    // written at once would get it is not up to us. Such names never share a batch (see Add);
    // names beyond ASCII, whose case the disk may fold its own way, are not batched at all.
    return entry.Size <= kSmallMember &&
           std::none_of(file.begin(), file.end(), [](char c) { return (c & 0x80) != 0; });
  }

  void Add(int number, const VivEntry& entry, std::string path, const std::string& file) {
    const std::string upper = UpperCase(file);
    const std::int64_t end = std::int64_t{entry.Offset} + entry.Size;
    const std::int64_t low =
        pending_.empty() ? entry.Offset : std::min<std::int64_t>(low_, entry.Offset);
    const std::int64_t high = pending_.empty() ? end : std::max(high_, end);
    // Names as long as the directory allows would cost memory in their length: a batch is
    // bounded by its names' bytes as well.
    const std::size_t nameBytes = entry.Name.size() + path.size() + 2 * file.size();
    if (pending_.size() >= kMostMembers || high - low > kLargestSpan || upperNames_.count(upper) ||
        (!pending_.empty() && nameBytes_ + nameBytes > kMostNameBytes)) {
      Flush();
      return Add(number, entry, std::move(path), file);
    }
    low_ = low;
    high_ = high;
    nameBytes_ += nameBytes;
    upperNames_.insert(upper);
    pending_.push_back({number, entry.Name, entry.Size, std::move(path), PathKind::None});
    newFiles_.push_back({file, entry.Offset, entry.Size});
  }

  // A member whose name was there already (`there` stands at it): its lines go in their place
  // among the batch's, and it is counted as skipped once they are logged.
  void AddSkipped(int number, const VivEntry& entry, std::string path, PathKind there) {
    const std::size_t nameBytes = entry.Name.size() + path.size();
    if (pending_.size() >= kMostMembers ||
        (!pending_.empty() && nameBytes_ + nameBytes > kMostNameBytes)) {
      Flush();
    }
    nameBytes_ += nameBytes;
    pending_.push_back({number, entry.Name, entry.Size, std::move(path), there});
  }

  void Flush() {
    if (pending_.empty()) return;
    std::optional<FileError> failure;
    const std::vector<LinkResult> results =
        newFiles_.empty()
            ? std::vector<LinkResult>()
            : fs_.WriteNewFiles(archive_.file, archive_.stamp, folder_, newFiles_, failure);
    std::size_t written = 0;  // of newFiles_
    for (const Pending& p : pending_) {
      LogMember(log_, p.number, total_, p.name, p.size, files_.Add(p.path));
      if (p.there != PathKind::None) {
        AppendSelected(log_, SkippedBecause(p.there, true, p.name, true, skips_));
        continue;
      }
      const std::size_t i = written++;
      if (i >= results.size()) {
        ThrowArchiveFailure(archive_,
                            failure ? *failure : FileError("cannot write", p.path, ErrorKind::IO));
      }
      if (results[i] != LinkResult::Done) {
        const std::string& name = newFiles_[i].name;
        AppendSelected(log_, SkippedBecause(Probed(fs_, folder_, name), false, name, true, skips_));
      }
    }
    pending_.clear();
    newFiles_.clear();
    upperNames_.clear();
    nameBytes_ = 0;
  }

 private:
  static constexpr std::size_t kMostMembers = 512;
  // Of the archive at once: shorter spans make batches too small to pay, longer ones only
  // cost memory.
  static constexpr std::int64_t kLargestSpan = std::int64_t{2} << 20;
  static constexpr std::size_t kMostNameBytes = std::size_t{1} << 20;

  struct Pending {
    int number;
    std::string name;
    std::int32_t size;
    std::string path;
    PathKind there;  // what stood at its name, where it was not written for that; else None
  };

  FileSystem& fs_;
  OperationLog& log_;
  LoggedFiles& files_;
  const OpenedArchive& archive_;
  const Folder& folder_;
  std::int64_t total_;
  std::vector<Pending> pending_;
  std::vector<NewFile> newFiles_;
  std::set<std::string> upperNames_;
  std::int64_t low_ = 0;
  std::int64_t high_ = 0;
  std::size_t nameBytes_ = 0;
  Skips& skips_;
};

// Of the files of our staging form, those the archive does not name as members: a member may
// have any name, and one unpacked before is the user's file.
std::set<std::string> LeftoversNotMembers(FileSystem& fs, const OpenedArchive& archive,
                                          std::set<std::string> leftovers) {
  if (leftovers.empty()) return leftovers;
  try {
    DirectoryWalk walk(fs, archive);
    VivEntry entry;
    while (!leftovers.empty() && walk.Next(entry)) leftovers.erase(entry.Name);
  } catch (const FormatError&) {
    // The walk of the members stops at the same entry: no member after it is written.
  }
  return leftovers;
}

// One member the call-by-call way: its line, then its folder, then its file unless one stands
// there.
void ExtractOne(MemberExport& run, int number, const VivEntry& entry,
                const std::optional<MemberName>& member, const std::string* decoded = nullptr) {
  FileSystem& fs = run.fs;
  OperationLog& log = run.log;
  const OpenedArchive& archive = run.archive;
  MemberFolders& folders = run.folders;
  Skips& skips = run.skips;
  // A refused name is logged like any other, so the fatal line follows the member it
  // concerns; it names no file to open.
  const std::int32_t link = member ? run.files.Add(MemberPath(run.outputDirectory, *member)) : 0;
  LogMember(log, number, run.total, entry.Name,
            decoded ? static_cast<std::int32_t>(decoded->size()) : entry.Size, link);
  if (!member) {
    throw FormatError("the member name \"" + Printable(entry.Name) +
                      "\" is not a plain file name inside the output folder");
  }
  if (folders.IsMadeFolder(*member)) {
    throw FormatError("the member \"" + Printable(entry.Name) +
                      "\" names a folder that earlier members were written into");
  }
  const Folder& folder = folders.For(*member, entry.Name);
  const bool top = member->folders.empty();
  const auto write = [&] {
    return decoded ? WriteDecoded(fs, folder, member->file, *decoded)
                   : WriteMember(fs, archive, entry, folder, member->file);
  };
  if (folders.NeedsNoLookup(*member) && MemberInRange(archive, entry)) {
    if (!write()) {
      AppendSelected(
          log, SkippedBecause(Probed(fs, folder, member->file), false, member->file, top, skips));
    }
    return;
  }
  // A member whose data lies outside is looked up all the same, so a name already taken is
  // still just skipped.
  const PathKind there = fs.Probe(folder, member->file, false);
  if (there == PathKind::None) {
    CheckMemberRange(archive, entry);
    if (write()) return;
  }
  AppendSelected(log,
                 SkippedBecause(there, !folders.NeedsNoLookup(*member), member->file, top, skips));
}

}  // namespace

void ExportMembers(MemberExport& run) {
  const OpenedArchive& archive = run.archive;
  MemberFolders& folders = run.folders;
  DirectoryWalk walk(run.fs, archive);
  MemberBatch batch(run);
  VivEntry entry;
  run.log.Progress(0, run.total);
  int number = 0;
  for (std::size_t position = 0;; ++position) {
    // Members still waiting in the batch are dropped unwritten: only whole members stay.
    StopIfAsked(run.log);
    bool more = false;
    try {
      more = walk.Next(entry);
    } catch (...) {
      batch.Flush();  // the members before a damaged entry are there, as one by one
      throw;
    }
    if (!more) break;
    if (run.chosen && !(*run.chosen)[position]) continue;
    ++number;
    const std::optional<MemberName> member = SplitMemberName(entry.Name);
    if (run.decoded && MemberInRange(archive, entry)) {
      // Its first bytes say whether it is compressed; then it is decoded whole, in memory.
      std::string decoded;
      try {
        if (ReadMemberForm(run.fs, archive, entry.Offset, entry.Size, &decoded).refpack) {
          batch.Flush();
          ExtractOne(run, number, entry, member, &decoded);
          continue;
        }
      } catch (...) {
        batch.Flush();
        throw;
      }
    }
    const bool batchable = member && member->folders.empty() && MemberInRange(archive, entry) &&
                           MemberBatch::Takes(entry, member->file) &&
                           !folders.IsMadeFolder(*member);
    if (batchable && folders.NeedsNoLookup(*member)) {
      batch.Add(number, entry, MemberPath(run.outputDirectory, *member), member->file);
      continue;
    }
    // The rerun of an unpack that stopped halfway finds every other member there: one the
    // listing named exactly is skipped in its place in the batch, and any other name the folder
    // may hold is looked up here, the batch going on around it.
    if (batchable) {
      PathKind there = folders.ListedAsFile(*member) ? PathKind::File : PathKind::None;
      try {
        if (there == PathKind::None) there = run.fs.Probe(run.output, member->file, false);
      } catch (...) {
        // As one by one: the members before it are there, and the reason follows its line.
        batch.Flush();
        LogMember(run.log, number, run.total, entry.Name, entry.Size,
                  run.files.Add(MemberPath(run.outputDirectory, *member)));
        throw;
      }
      std::string path = MemberPath(run.outputDirectory, *member);
      if (there == PathKind::None) {
        batch.Add(number, entry, std::move(path), member->file);
      } else {
        batch.AddSkipped(number, entry, std::move(path), there);
      }
      continue;
    }
    batch.Flush();
    ExtractOne(run, number, entry, member);
  }
  batch.Flush();
}

void TakeStock(FileSystem& fs, const OpenedArchive& archive, const Folder& output,
               MemberFolders& folders) {
  std::set<std::string> leftovers;
  std::vector<std::uint64_t> names;
  bool whole = true;
  fs.List(output, [&](const ListedEntry& entry) {
    const std::uint64_t hash = MemberFolders::NameHash(entry.name);
    if (entry.kind == PathKind::File) {
      // A leftover may be removed below: only the user's files are kept by name.
      if (IsStagingName(entry.name)) {
        leftovers.insert(entry.name);
      } else {
        folders.KeepListedFile(entry.name, hash);
      }
    }
    if (names.size() < MemberFolders::kMostKnown) {
      names.push_back(hash);
    } else {
      whole = false;
    }
  });
  // A leftover removed keeps its hash: a member of its name is only looked up.
  for (const std::string& name : LeftoversNotMembers(fs, archive, std::move(leftovers)))
    fs.Remove(output, name);
  if (whole) folders.KnowOutput(std::move(names));
}

}  // namespace quarnel
