#include "quarnel/extract_viv.h"
#include "disk_helpers.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

#include "member_folders.h"
#include "quarnel/paths.h"
#include "quarnel/viv_reader.h"
#include "run_guard.h"
#include "small_member.h"
#include "staged_file.h"

namespace quarnel {
namespace {

constexpr char kNotAnArchive[] = "Not a VIV file";
constexpr char kFileExists[] = "*** WARNING: File already exists, file skipped!";
constexpr char kNotRegular[] = "*** WARNING: Not a regular file there, file skipped!";
constexpr char kNamedTwice[] =
    "*** WARNING: Named twice in the archive, the file holds the earlier copy; file skipped!";
constexpr char kFatal[] = "FATAL ERROR:  unknown error occured in extracting process ...";
constexpr char kCancelled[] =
    "*** CANCELLED: stopped by the user; the files written so far are whole.";

// A failure met while the archive's bytes were copied, in the archive's own words where the
// archive changed meanwhile.
[[noreturn]] void ThrowFailure(const OpenedArchive& archive, const FileError& failure) {
  if (failure.Kind() == ErrorKind::Changed && failure.Path() == archive.file.Path()) {
    throw FileError("cannot read all of", failure.Path(), ErrorKind::Changed, 0,
                    "the archive changed while it was read");
  }
  throw failure;
}

void CheckArchiveUnchanged(FileSystem& fs, const OpenedArchive& archive) {
  try {
    CheckUnchanged(fs, archive.file, archive.stamp);
  } catch (const FileError& error) {
    ThrowFailure(archive, error);
  }
}

// False when a file of that name appeared meanwhile; it is left as it is.
bool WriteMember(FileSystem& fs, const OpenedArchive& archive, const VivEntry& entry,
                 const Folder& folder, const std::string& name) {
  std::optional<FileError> failure;
  const std::vector<LinkResult> results = fs.WriteNewFiles(
      archive.file, archive.stamp, folder, {{name, entry.Offset, entry.Size}}, failure);
  if (failure) ThrowFailure(archive, *failure);
  return results.at(0) == LinkResult::Done;
}

// What the run learns of the members it skips.
struct Skips {
  std::string indexUpper;  // the index's name, which a top member's name may be
  int namedTwice = 0;
};

// Why a member was not written where `there` stands at its name: a FIFO or a device is no file
// at all; a file that was not there when the run began is an earlier member's of that name
// (the games read the later one, so the user is told), unless it is the index.
const char* SkippedBecause(PathKind there, bool wasThere, const std::string& name, bool top,
                           Skips& skips) {
  if (there == PathKind::Other) return kNotRegular;
  if (wasThere || (top && UpperCase(name) == skips.indexUpper)) return kFileExists;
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
  MemberBatch(FileSystem& fs, OperationLog& log, LoggedFiles& files, const OpenedArchive& archive,
              const Folder& folder, Skips& skips)
      : fs_(fs),
        log_(log),
        files_(files),
        archive_(archive),
        folder_(folder),
        total_(archive.header.EntryCount),
        skips_(skips) {}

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
    pending_.push_back({number, entry.Name, entry.Size, std::move(path)});
    newFiles_.push_back({file, entry.Offset, entry.Size});
  }

  void Flush() {
    if (pending_.empty()) return;
    std::optional<FileError> failure;
    const std::vector<LinkResult> results =
        fs_.WriteNewFiles(archive_.file, archive_.stamp, folder_, newFiles_, failure);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      const Pending& p = pending_[i];
      LogMember(log_, p.number, total_, p.name, p.size, files_.Add(p.path));
      if (i >= results.size()) {
        ThrowFailure(archive_,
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

// The archive's own header and directory bytes with the index tag, put in place in one step:
// a link at the index name is replaced rather than written through.
void WriteIndex(FileSystem& fs, const OpenedArchive& archive, const Folder& output,
                const std::string& name) {
  StagedFile index(fs, output);
  index.Fill(name, [&] {
    fs.CopyRange(archive.file, 0, index.Get(), 0, archive.header.DirectorySize);
    CheckArchiveUnchanged(fs, archive);
    fs.WriteAt(index.Get(), 0, kIndexTag, 4);
  });
  // Where nothing stands at the name yet, an unnamed file gets it in one step, so no kill can
  // leave a staging file behind; replacing one takes two, and the next run clears what is left.
  if (!index.NameNoReplace(name)) index.NameReplace(name);
}

// The members a directory lists, as names and sizes in any order. An archive packed again from
// its folder unchanged lists the same ones, though its offsets and its order may differ.
struct MemberSum {
  std::int64_t count = 0;
  std::uint64_t sum = 0;
  bool operator==(const MemberSum&) const = default;
};

MemberSum SumOf(DirectoryWalk& walk) {
  MemberSum members;
  VivEntry entry;
  while (walk.Next(entry)) {
    // Mixed, so that no two entries' values cancel out in the sum.
    std::uint64_t x = std::hash<std::string>{}(entry.Name) ^
                      (std::uint64_t{static_cast<std::uint32_t>(entry.Size)} << 1);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    members.sum += x ^ (x >> 31);
    ++members.count;
  }
  return members;
}

// One folder holds one archive: an index there of an archive that lists other members means
// the folder is another archive's, whose files this one's would mix with ("Mod_1.0.viv" and
// "Mod_1.1.viv" both unpack into "Mod_1"). Nothing is written then. Anything else at the
// index's name is replaced as before.
void CheckFolderIsThisArchives(FileSystem& fs, const OpenedArchive& archive, const Folder& output,
                               const std::string& indexName) {
  const File index = fs.OpenRead(output, indexName);
  if (!index.IsOpen()) return;
  char head[kHeaderSize] = {};
  if (fs.ReadAt(index, 0, head, kHeaderSize) < kHeaderSize || std::memcmp(head, kIndexTag, 4) != 0)
    return;
  MemberSum listed;
  try {
    DirectoryWalk walk([&](std::int64_t offset, char* bytes,
                           std::size_t length) { return fs.ReadAt(index, offset, bytes, length); },
                       DecodeHeader(head));
    listed = SumOf(walk);
  } catch (const FormatError&) {
    return;  // a damaged index tells nothing of whose the folder is
  }
  DirectoryWalk walk(fs, archive);
  if (SumOf(walk) == listed) return;
  throw FormatError(Printable(index.Path()) +
                    " lists the members of another archive; nothing was written (unpack this one "
                    "elsewhere, or take that index away first)");
}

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

// A folder that was there before, in one listing: what a killed run of ours left in it goes
// (only names of exactly our staging form that no member has), and the names it holds are
// known from then on.
void TakeStock(FileSystem& fs, const OpenedArchive& archive, const Folder& output,
               MemberFolders& folders) {
  std::set<std::string> leftovers;
  std::unordered_set<std::string> names;
  bool whole = true;
  fs.List(output, [&](const ListedEntry& entry) {
    if (entry.kind == PathKind::File && IsStagingName(entry.name)) leftovers.insert(entry.name);
    if (names.size() < MemberFolders::kMostKnown) {
      names.insert(entry.name);
    } else {
      whole = false;
    }
  });
  for (const std::string& name : LeftoversNotMembers(fs, archive, std::move(leftovers))) {
    fs.Remove(output, name);
    names.erase(name);
  }
  if (whole) folders.KnowOutput(std::move(names));
}

// One member the call-by-call way: its line, then its folder, then its file unless one stands
// there.
void ExtractOne(FileSystem& fs, OperationLog& log, LoggedFiles& files, const OpenedArchive& archive,
                MemberFolders& folders, const std::string& outputDirectory, int number,
                const VivEntry& entry, const std::optional<MemberName>& member, Skips& skips) {
  // A refused name is logged like any other, so the fatal line follows the member it
  // concerns; it names no file to open.
  const std::int32_t link = member ? files.Add(MemberPath(outputDirectory, *member)) : 0;
  LogMember(log, number, archive.header.EntryCount, entry.Name, entry.Size, link);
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
  if (folders.NeedsNoLookup(*member) && MemberInRange(archive, entry)) {
    if (!WriteMember(fs, archive, entry, folder, member->file)) {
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
    if (WriteMember(fs, archive, entry, folder, member->file)) return;
  }
  AppendSelected(log,
                 SkippedBecause(there, !folders.NeedsNoLookup(*member), member->file, top, skips));
}

void ExtractMembers(FileSystem& fs, OperationLog& log, LoggedFiles& files,
                    const OpenedArchive& archive, const Folder& output,
                    const std::string& outputDirectory, MemberFolders& folders, Skips& skips) {
  DirectoryWalk walk(fs, archive);
  MemberBatch batch(fs, log, files, archive, output, skips);
  VivEntry entry;
  log.Progress(0, archive.header.EntryCount);
  for (int number = 1;; ++number) {
    // Members still waiting in the batch are dropped unwritten: only whole members stay.
    StopIfAsked(log);
    bool more = false;
    try {
      more = walk.Next(entry);
    } catch (...) {
      batch.Flush();  // the members before a damaged entry are there, as one by one
      throw;
    }
    if (!more) break;
    const std::optional<MemberName> member = SplitMemberName(entry.Name);
    const bool batchable = member && member->folders.empty() && folders.NeedsNoLookup(*member) &&
                           MemberInRange(archive, entry) &&
                           MemberBatch::Takes(entry, member->file) &&
                           !folders.IsMadeFolder(*member);
    if (batchable) {
      batch.Add(number, entry, MemberPath(outputDirectory, *member), member->file);
      continue;
    }
    batch.Flush();
    ExtractOne(fs, log, files, archive, folders, outputDirectory, number, entry, member, skips);
  }
  batch.Flush();
}

Folder OpenOutput(FileSystem& fs, const Folder& parent, const std::string& name,
                  const std::optional<FileError>& notMade) {
  try {
    return fs.OpenSubfolder(parent, {name});
  } catch (const FileError&) {
    if (notMade) throw *notMade;  // the real cause, not the folder's absence
    throw;
  }
}

Outcome Extract(const std::string& path, OperationLog& log, LoggedFiles& files, FileSystem& fs) {
  const UnpackPaths names = DeriveUnpackPaths(path);
  LogFileLine(log, names.shownFolder, FileNameOf(path));
  OpenedArchive archive;
  if (ReadArchiveHead(fs, path, archive) == HeadStatus::NotAnArchive) {
    AppendSelected(log, kNotAnArchive);
    log.ExplainLastLine(archive.notAnArchive);
    return Outcome::NotRecognised;
  }
  const Folder parent = fs.OpenFolder(names.archiveFolder);
  // Made only where nothing at all stands: a link there, dangling or not, is refused below
  // rather than followed. A failure to make it is told once the folder cannot be opened, after
  // the lines that say what is being done.
  bool made = false;
  std::optional<FileError> notMade;
  if (fs.Probe(parent, names.outputName, false) == PathKind::None) {
    try {
      made = fs.MakeFolder(parent, names.outputName);
    } catch (const FileError& error) {
      notMade = error;
    }
  }
  AppendSelected(log, "Creating output directory: " + Printable(names.outputDirectory));
  AppendSelected(log, "Generating index file (" + Printable(names.indexName) + ") ...");
  const Folder output = OpenOutput(fs, parent, names.outputName, notMade);
  MemberFolders folders(fs, output, made);
  if (!made) {
    CheckFolderIsThisArchives(fs, archive, output, names.indexName);
    TakeStock(fs, archive, output, folders);
  }
  WriteIndex(fs, archive, output, names.indexName);
  AppendSelected(log, "Generating files, extracting ...");
  Skips skips{UpperCase(names.indexName)};
  ExtractMembers(fs, log, files, archive, output, names.outputDirectory, folders, skips);
  const int namedTwice = skips.namedTwice;
  // The directory's last entries may have named no member written since the last look.
  CheckArchiveUnchanged(fs, archive);
  AppendSelected(log, "All files processed.");
  if (namedTwice > 0) {
    log.Remark("the archive names " + std::to_string(namedTwice) +
               (namedTwice == 1 ? " file" : " files") + " twice; " +
               (namedTwice == 1 ? "its file holds" : "each file holds") +
               " the earlier copy, where the games read the later one");
  }
  log.AppendLine("");
  log.AppendLine("");
  return Outcome::Completed;
}

}  // namespace

Outcome ExtractVIV(const std::string& path, OperationLog& log, LoggedFiles& files, FileSystem& fs) {
  return GuardedRun(log, kFatal, kCancelled, [&] {
    const std::optional<std::string> normal = FullPath(log, path);
    return normal ? Extract(*normal, log, files, fs) : Outcome::Failed;
  });
}

}  // namespace quarnel
