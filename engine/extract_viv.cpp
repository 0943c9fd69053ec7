#include "extract_viv.h"

#include "paths.h"

namespace quarnel {
namespace {

constexpr char kNotAnArchive[] = "Not a VIV file";
constexpr char kNoOutputFolder[] =
    "*** ERROR: No output directory can be named after this file: it needs a name before "
    "an extension!";
constexpr char kFileExists[] = "*** WARNING: File already exists, file skipped!";
constexpr char kFatal[] = "FATAL ERROR:  unknown error occured in extracting process ...";

// A member may lead through subfolders that are already there, but only real folders: a link
// could carry its file anywhere.
void RequireRealFolders(FileSystem& fs, const std::string& outputDirectory,
                        const MemberName& member) {
  std::string folder = outputDirectory;
  for (const std::string& part : member.folders) {
    folder += part;
    if (fs.Probe(folder, false) != PathKind::Folder) {
      throw FormatError("member leads through " + folder + ", which is not a folder");
    }
    folder += kNativeRules.separator;
  }
}

// The member appears at its path only once all its bytes are there, so a failure or a crash
// leaves no truncated file that a later run would skip as already extracted.
bool WriteMember(FileSystem& fs, const OpenedArchive& archive, const VivEntry& entry,
                 const std::string& folder, const std::string& path) {
  File out = fs.CreateUnnamed(folder);
  if (out.IsOpen()) {
    fs.CopyRange(archive.file, entry.Offset, out, 0, entry.Size);
    return fs.NameUnnamed(out, path) == LinkResult::Done;
  }
  out = fs.CreateExclusive(path);
  if (!out.IsOpen()) return false;
  try {
    fs.CopyRange(archive.file, entry.Offset, out, 0, entry.Size);
  } catch (...) {
    out.Close();
    try {
      fs.Remove(path);
    } catch (...) {
    }
    throw;
  }
  return true;
}

void ExtractMembers(FileSystem& fs, OperationLog& log, LoggedFiles& files,
                    OpenedArchive& archive, const std::string& outputDirectory) {
  const std::int32_t count = archive.header.EntryCount < 0 ? 0 : archive.header.EntryCount;
  VivEntry entry;
  for (std::int32_t number = 1; number <= count; ++number) {
    if (!archive.image.ReadEntry(entry)) throw FormatError("entry does not fit the directory");
    const auto member = SplitMemberName(entry.Name);
    if (!member) throw FormatError("member name leaves the output folder");
    const std::string path = MemberPath(outputDirectory, *member);
    log.AppendLine(FormatMemberLine(number, " Exporting ", entry.Name, entry.Size),
                   files.Add(path));
    log.SelectLastLine();
    log.ProcessPendingEvents();
    RequireRealFolders(fs, outputDirectory, *member);
    if (fs.Probe(path, false) == PathKind::None) {
      CheckMemberRange(archive, entry);
      if (WriteMember(fs, archive, entry, FolderOf(path), path)) continue;
    }
    AppendSelected(log, kFileExists);
  }
}

}  // namespace

HeadStatus ReadArchiveHead(FileSystem& fs, const std::string& path, OpenedArchive& archive) {
  archive.file = fs.OpenRead(path);
  archive.length = fs.SizeOf(archive.file);
  std::vector<char>& bytes = archive.image.Bytes();
  bytes.assign(kHeaderSize, 0);
  const std::size_t got = fs.ReadAt(archive.file, 0, bytes.data(), kHeaderSize);
  if (!HasArchiveTag(bytes.data(), got)) return HeadStatus::NotAnArchive;
  if (got < kHeaderSize) throw FormatError("header cut short");
  archive.header = archive.image.Header();
  const std::int64_t directorySize = archive.header.DirectorySize;
  if (directorySize < static_cast<std::int64_t>(kHeaderSize) || directorySize > archive.length) {
    throw FormatError("directory size does not fit the archive");
  }
  bytes.resize(static_cast<std::size_t>(directorySize));
  const std::size_t rest = bytes.size() - kHeaderSize;
  if (fs.ReadAt(archive.file, kHeaderSize, bytes.data() + kHeaderSize, rest) != rest) {
    throw FormatError("directory cut short");
  }
  archive.image.Seek(kHeaderSize);
  return HeadStatus::Read;
}

void CheckMemberRange(const OpenedArchive& archive, const VivEntry& entry) {
  if (entry.Offset < 0 || entry.Size < 0 ||
      std::int64_t{entry.Offset} + entry.Size > archive.length) {
    throw FormatError("member data lies outside the archive");
  }
}

Outcome ExtractVIV(const std::string& path, OperationLog& log, LoggedFiles& files,
                   FileSystem& fs) {
  UnpackPaths names;
  try {
    names = DeriveUnpackPaths(path);
    AppendSelected(log, "File: (" + names.shownFolder + ") " + FileNameOf(path));
  } catch (...) {
  }
  try {
    OpenedArchive archive;
    if (ReadArchiveHead(fs, path, archive) == HeadStatus::NotAnArchive) {
      AppendSelected(log, kNotAnArchive);
      return Outcome::NotRecognised;
    }
    if (names.outputDirectory.empty()) {
      AppendSelected(log, kNoOutputFolder);
      return Outcome::Failed;
    }
    const std::string& outputDirectory = names.outputDirectory;
    const std::string folder = outputDirectory.substr(0, outputDirectory.size() - 1);
    // A failure to make it shows when the index file cannot be written.
    if (fs.Probe(folder, true) != PathKind::Folder) fs.MakeFolder(folder);
    AppendSelected(log, "Creating output directory: " + outputDirectory);
    AppendSelected(log, "Generating index file (" + names.indexName + ") ...");
    archive.image.SetTag(kIndexTag);
    File index = fs.CreateOrReplace(outputDirectory + names.indexName);
    fs.WriteAt(index, 0, archive.image.Bytes().data(), archive.image.Length());
    index.Close();
    AppendSelected(log, "Generating files, extracting ...");
    ExtractMembers(fs, log, files, archive, outputDirectory);
    AppendSelected(log, "All files processed.");
    log.AppendLine("");
    log.AppendLine("");
    return Outcome::Completed;
  } catch (...) {
    try {
      AppendSelected(log, kFatal);
    } catch (...) {
    }
    return Outcome::Failed;
  }
}

}  // namespace quarnel
