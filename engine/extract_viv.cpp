#include "extract_viv.h"

#include <optional>
#include <vector>

#include "paths.h"
#include "staged_file.h"
#include "viv_reader.h"

namespace quarnel {
namespace {

constexpr char kNotAnArchive[] = "Not a VIV file";
constexpr char kNotFullPath[] = "*** ERROR: Not a full path, nothing done: ";
constexpr char kNoOutputFolder[] =
    "*** ERROR: No output directory can be named after this file: it needs a name before "
    "an extension!";
constexpr char kFileExists[] = "*** WARNING: File already exists, file skipped!";
constexpr char kFatal[] = "FATAL ERROR:  unknown error occured in extracting process ...";

// The folder a member goes into, reached from the output folder without following any link.
// Members of one folder mostly follow one another, so the last one reached is kept.
class MemberFolders {
 public:
  MemberFolders(FileSystem& fs, const Folder& output) : fs_(fs), output_(output) {}

  const Folder& For(const std::vector<std::string>& parts) {
    if (parts.empty()) return output_;
    if (!held_.IsOpen() || parts != heldParts_) {
      held_ = fs_.OpenSubfolder(output_, parts);
      heldParts_ = parts;
    }
    return held_;
  }

 private:
  FileSystem& fs_;
  const Folder& output_;
  Folder held_;
  std::vector<std::string> heldParts_;
};

// False when a file of that name appeared meanwhile; it is left as it is.
bool WriteMember(FileSystem& fs, const OpenedArchive& archive, const VivEntry& entry,
                 const Folder& folder, const std::string& name) {
  StagedFile member(fs, folder);
  fs.CopyRange(archive.file, entry.Offset, member.Get(), 0, entry.Size);
  return member.NameNoReplace(name);
}

// The archive's own header and directory bytes with the index tag, put in place in one step:
// a link at the index name is replaced rather than written through.
void WriteIndex(FileSystem& fs, const OpenedArchive& archive, const Folder& output,
                const std::string& name) {
  StagedFile index(fs, output);
  fs.CopyRange(archive.file, 0, index.Get(), 0, archive.header.DirectorySize);
  fs.WriteAt(index.Get(), 0, kIndexTag, 4);
  index.NameReplace(name);
}

void ExtractMembers(FileSystem& fs, OperationLog& log, LoggedFiles& files,
                    const OpenedArchive& archive, const Folder& output,
                    const std::string& outputDirectory, bool madeByThisRun) {
  DirectoryWalk walk(fs, archive);
  MemberFolders folders(fs, output);
  VivEntry entry;
  for (int number = 1; walk.Next(entry); ++number) {
    const std::optional<MemberName> member = SplitMemberName(entry.Name);
    // A refused name is logged like any other, so the fatal line follows the member it
    // concerns; it names no file to open.
    const std::int32_t link = member ? files.Add(MemberPath(outputDirectory, *member)) : 0;
    log.AppendLine(FormatMemberLine(number, " Exporting ", entry.Name, entry.Size), link);
    log.SelectLastLine();
    log.ProcessPendingEvents();
    if (!member) {
      throw FormatError("the member name \"" + Printable(entry.Name) +
                        "\" is not a plain file name inside the output folder");
    }
    const Folder& folder = folders.For(member->folders);
    // In an output folder this run made, only this run's own files can stand, and naming a
    // member never replaces one: the name need not be looked up first. A member whose data
    // lies outside is looked up all the same, so a name already taken is still just skipped.
    if (madeByThisRun && member->folders.empty() && MemberInRange(archive, entry)) {
      if (!WriteMember(fs, archive, entry, folder, member->file)) AppendSelected(log, kFileExists);
      continue;
    }
    if (fs.Probe(folder, member->file, false) == PathKind::None) {
      CheckMemberRange(archive, entry);
      if (WriteMember(fs, archive, entry, folder, member->file)) continue;
    }
    AppendSelected(log, kFileExists);
  }
}

Outcome Extract(const std::string& path, OperationLog& log, LoggedFiles& files, FileSystem& fs) {
  const UnpackPaths names = DeriveUnpackPaths(path);
  try {
    AppendSelected(log, "File: (" + Printable(names.shownFolder) + ") " +
                            Printable(FileNameOf(path)));
  } catch (...) {
  }
  OpenedArchive archive;
  if (ReadArchiveHead(fs, path, archive) == HeadStatus::NotAnArchive) {
    AppendSelected(log, kNotAnArchive);
    return Outcome::NotRecognised;
  }
  if (names.outputName.empty()) {
    AppendSelected(log, kNoOutputFolder);
    return Outcome::Failed;
  }
  const Folder parent = fs.OpenFolder(names.archiveFolder);
  // Made only where nothing at all stands: a link there, dangling or not, is refused below
  // rather than followed. A failure to make it shows when the folder is opened.
  const bool made = fs.Probe(parent, names.outputName, false) == PathKind::None &&
                    fs.MakeFolder(parent, names.outputName);
  AppendSelected(log, "Creating output directory: " + Printable(names.outputDirectory));
  AppendSelected(log, "Generating index file (" + Printable(names.indexName) + ") ...");
  const Folder output = fs.OpenSubfolder(parent, {names.outputName});
  WriteIndex(fs, archive, output, names.indexName);
  AppendSelected(log, "Generating files, extracting ...");
  ExtractMembers(fs, log, files, archive, output, names.outputDirectory, made);
  AppendSelected(log, "All files processed.");
  log.AppendLine("");
  log.AppendLine("");
  return Outcome::Completed;
}

}  // namespace

Outcome ExtractVIV(const std::string& path, OperationLog& log, LoggedFiles& files,
                   FileSystem& fs) {
  try {
    const std::optional<std::string> normal = NormalisedAbsolute(path);
    if (!normal) {
      AppendSelected(log, kNotFullPath + Printable(path));
      return Outcome::Failed;
    }
    return Extract(*normal, log, files, fs);
  } catch (const std::exception& error) {
    return FailWith(log, kFatal, error.what());
  } catch (...) {
    return FailWith(log, kFatal, "unknown failure");
  }
}

}  // namespace quarnel
