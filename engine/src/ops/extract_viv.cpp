#include "quarnel/operations.h"
#include "disk_helpers.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

#include "member_export.h"
#include "member_folders.h"
#include "quarnel/paths.h"
#include "quarnel/viv_reader.h"
#include "run_guard.h"
#include "small_member.h"
#include "staged_file.h"

namespace quarnel {
namespace {

constexpr char kNotAnArchive[] = "Not a VIV file";
constexpr char kFatal[] = "FATAL ERROR:  unknown error occured in extracting process ...";
constexpr char kCancelled[] =
    "*** CANCELLED: stopped by the user; the files written so far are whole.";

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

// Which members a run writes and where: an unpack writes all of them and their index into the
// folder beside the archive; an extract the chosen ones, into that folder or the one named.
struct Choice {
  const std::vector<std::string>* patterns = nullptr;  // none: an unpack
  std::string folder;                                  // a full path; empty: the unpack's
  bool decoded = false;                                // compressed members decoded
};

// The members the patterns name (every one where none is given), each checked before anything
// is written: a pattern that names none, or a name an unpack would refuse, ends the run.
std::vector<bool> ChosenMembers(FileSystem& fs, const OpenedArchive& archive,
                                const std::vector<std::string>& patterns, std::int64_t& count,
                                std::string& unmatched) {
  std::vector<bool> chosen;
  std::vector<bool> used(patterns.size(), false);
  DirectoryWalk walk(fs, archive);
  VivEntry entry;
  count = 0;
  while (walk.Next(entry)) {
    bool take = patterns.empty();
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      if (MatchesPattern(patterns[p], entry.Name)) take = used[p] = true;
    }
    chosen.push_back(take);
    if (!take) continue;
    ++count;
    if (!SplitMemberName(entry.Name)) {
      throw FormatError("the member name \"" + Printable(entry.Name) +
                        "\" is not a plain file name inside the output folder; nothing was "
                        "written");
    }
    CheckMemberRange(archive, entry);
  }
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    if (!used[p]) {
      unmatched = patterns[p];
      break;
    }
  }
  return chosen;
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

Folder OpenNamed(FileSystem& fs, const std::string& path, const std::optional<FileError>& notMade) {
  try {
    return fs.OpenFolder(path);
  } catch (const FileError&) {
    if (notMade) throw *notMade;
    throw;
  }
}

// The folder at `path` (ending in a separator), as the user's path leads, links and all; the
// levels missing below the last that stands are made one at a time inside it, as mkdir -p
// makes them, and never through a link.
Folder OpenMakingFolders(FileSystem& fs, const std::string& path) {
  std::vector<std::string> missing;
  std::string at = path;
  while (true) {
    try {
      Folder folder = fs.OpenFolder(at);
      for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
        fs.MakeFolder(folder, *name);
        folder = fs.OpenSubfolder(folder, {*name});
      }
      return folder;
    } catch (const FileError& error) {
      const std::string trimmed = at.substr(0, at.size() - 1);
      if (error.Kind() != ErrorKind::NotFound || FileNameOf(trimmed).empty() ||
          FolderOf(trimmed).empty() || missing.size() == kDeepestMember) {
        throw;
      }
      missing.push_back(FileNameOf(trimmed));
      at = FolderOf(trimmed);
    }
  }
}

// The folder named for an extract: the user's own, links on its way followed; its last level
// is made where nothing stands there.
UnpackPaths NamedOutput(const UnpackPaths& unpack, const std::string& folder) {
  UnpackPaths names = unpack;
  names.outputDirectory = WithTrailingSeparator(folder);
  const std::string trimmed = names.outputDirectory.substr(0, names.outputDirectory.size() - 1);
  names.archiveFolder = FolderOf(trimmed);
  names.outputName = FileNameOf(trimmed);
  return names;
}

Outcome Extract(const std::string& path, const Choice& choice, OperationLog& log,
                LoggedFiles& files, FileSystem& fs) {
  const bool unpack = choice.patterns == nullptr;
  const UnpackPaths names = choice.folder.empty()
                                ? DeriveUnpackPaths(path)
                                : NamedOutput(DeriveUnpackPaths(path), choice.folder);
  LogFileLine(log, DeriveUnpackPaths(path).shownFolder, FileNameOf(path));
  OpenedArchive archive;
  if (ReadArchiveHead(fs, path, archive) == HeadStatus::NotAnArchive) {
    AppendSelected(log, kNotAnArchive);
    log.ExplainLastLine(archive.notAnArchive);
    return Outcome::NotRecognised;
  }
  std::vector<bool> chosen;
  std::int64_t total = archive.header.EntryCount;
  if (!unpack) {
    std::string unmatched;
    chosen = ChosenMembers(fs, archive, *choice.patterns, total, unmatched);
    // Not a failure of the run's own: said as the one reason there is.
    if (!unmatched.empty()) {
      const std::string reason =
          "no member of the archive matches \"" + Printable(unmatched) + "\"; nothing was written";
      AppendSelected(log, "*** ERROR: No member matches, nothing written!");
      log.ExplainLastLine(reason);
      return Outcome::Failed;
    }
  }
  // Made only where nothing at all stands: a link there, dangling or not, is refused below
  // rather than followed (a folder the user named is reached as the user's path leads, links
  // and all). A failure to make it is told once the folder cannot be opened, after the lines
  // that say what is being done.
  const bool named = !choice.folder.empty();
  const bool root = names.outputName.empty();  // a named root has no parent to make it in
  const Folder parent = root    ? Folder()
                        : named ? OpenMakingFolders(fs, names.archiveFolder)
                                : fs.OpenFolder(names.archiveFolder);
  bool made = false;
  std::optional<FileError> notMade;
  if (!root && fs.Probe(parent, names.outputName, named) == PathKind::None) {
    try {
      made = fs.MakeFolder(parent, names.outputName);
    } catch (const FileError& error) {
      notMade = error;
    }
  }
  AppendSelected(log, "Creating output directory: " + Printable(names.outputDirectory));
  if (unpack) AppendSelected(log, "Generating index file (" + Printable(names.indexName) + ") ...");
  const Folder output = named ? OpenNamed(fs, choice.folder, notMade)
                              : OpenOutput(fs, parent, names.outputName, notMade);
  MemberFolders folders(fs, output, made);
  if (!made) {
    if (unpack) CheckFolderIsThisArchives(fs, archive, output, names.indexName);
    TakeStock(fs, archive, output, folders);
  }
  if (unpack) WriteIndex(fs, archive, output, names.indexName);
  AppendSelected(log, "Generating files, extracting ...");
  MemberExport run{fs,
                   log,
                   files,
                   archive,
                   output,
                   names.outputDirectory,
                   folders,
                   {unpack ? UpperCase(names.indexName) : std::string()},
                   unpack ? nullptr : &chosen,
                   total,
                   choice.decoded};
  ExportMembers(run);
  const int namedTwice = run.skips.namedTwice;
  const std::int64_t alreadyThere = run.skips.alreadyThere;
  // The directory's last entries may have named no member written since the last look.
  CheckArchiveUnchanged(fs, archive);
  AppendSelected(log, "All files processed.");
  // One remark of what was not written, so a rerun's thousands of skip lines are counted.
  std::string remark;
  if (alreadyThere > 0) {
    remark =
        GroupedCount(alreadyThere) + (alreadyThere == 1 ? " member already there was skipped"
                                                        : " members already there were skipped");
  }
  if (namedTwice > 0) {
    if (!remark.empty()) remark += "; ";
    remark += "the archive names " + std::to_string(namedTwice) +
              (namedTwice == 1 ? " file" : " files") + " twice; " +
              (namedTwice == 1 ? "its file holds" : "each file holds") +
              " the earlier copy, where the games read the later one";
  }
  if (!remark.empty()) log.Remark(remark);
  log.AppendLine("");
  log.AppendLine("");
  return Outcome::Completed;
}

}  // namespace

namespace {

Outcome Unpack(const std::string& path, OperationLog& log, LoggedFiles& files, FileSystem& fs,
               bool decoded) {
  return GuardedRun(log, kFatal, kCancelled, [&] {
    const std::optional<std::string> normal = FullPath(log, path);
    return normal ? Extract(*normal, {nullptr, {}, decoded}, log, files, fs) : Outcome::Failed;
  });
}

}  // namespace

Outcome ExtractVIV(const std::string& path, OperationLog& log, LoggedFiles& files, FileSystem& fs) {
  return Unpack(path, log, files, fs, false);
}

Outcome ExtractVIVDecoded(const std::string& path, OperationLog& log, LoggedFiles& files,
                          FileSystem& fs) {
  return Unpack(path, log, files, fs, true);
}

Outcome ExtractVIVMembers(const std::string& path, const std::vector<std::string>& patterns,
                          const std::string& folder, OperationLog& log, LoggedFiles& files,
                          FileSystem& fs, bool decoded) {
  return GuardedRun(log, kFatal, kCancelled, [&] {
    const std::optional<std::string> normal = FullPath(log, path);
    if (!normal) return Outcome::Failed;
    Choice choice{&patterns, {}, decoded};
    if (!folder.empty()) {
      const std::optional<std::string> named = FullPath(log, folder);
      if (!named) return Outcome::Failed;
      choice.folder = *named;
    }
    return Extract(*normal, choice, log, files, fs);
  });
}

}  // namespace quarnel
