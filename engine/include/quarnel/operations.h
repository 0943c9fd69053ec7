// The runs the engine does on an archive or a folder, each from its first log line to its last:
// the unpack, the pack, a new archive from a folder, the verify, the members taken out; and the
// names an unpack derives, for a window that shows where it will write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/archive.h"
#include "quarnel/operation_log.h"
#include "quarnel/system.h"

namespace quarnel {

// The unpack: never throws, every failure ends in a line of the log.
Outcome ExtractVIV(const std::string& path, OperationLog& log, LoggedFiles& files,
                   FileSystem& fs = NativeFileSystem());
// The same, with the members compressed with the games' RefPack written decoded.
Outcome ExtractVIVDecoded(const std::string& path, OperationLog& log, LoggedFiles& files,
                          FileSystem& fs = NativeFileSystem());

// The members whose names match any of `patterns` (see MatchesPattern; every member where none
// is given) written into `folder` (a full path; empty: the folder an unpack would make), as an
// unpack writes them but with no index: member folders made inside it, never through a link,
// no file there overwritten. A pattern that matches nothing, or a chosen name an unpack
// refuses, ends the run before anything is written. `decoded`: compressed members written
// decoded. Never throws.
Outcome ExtractVIVMembers(const std::string& path, const std::vector<std::string>& patterns,
                          const std::string& folder, OperationLog& log, LoggedFiles& files,
                          FileSystem& fs = NativeFileSystem(), bool decoded = false);

// The pack, of a folder unpacked back into an archive beside it. What a pack may be told besides
// its index file.
struct PackOptions {
  // The archive to write (a full path), its backups beside it; empty: beside the folder, as
  // the index's name says.
  std::string archivePath;
  // The tag to write, kArchiveTag or kBig4Tag; 0: the earlier archive's, else "BIGF".
  std::int32_t tag = 0;
  // Members in the order the index lists them, files it does not name after them; by default
  // in the order of their names.
  bool keepOrder = false;
};

Outcome PackVIV(const std::string& path, OperationLog& log, LoggedFiles& files,
                FileSystem& fs = NativeFileSystem());
// The same, writing the archive under `archivePath` (a full path) with its backups beside it.
Outcome PackVIVTo(const std::string& path, const std::string& archivePath, OperationLog& log,
                  LoggedFiles& files, FileSystem& fs = NativeFileSystem());
Outcome PackVIVWith(const std::string& path, const PackOptions& options, OperationLog& log,
                    LoggedFiles& files, FileSystem& fs = NativeFileSystem());

// What a new archive made from a folder tree is told besides its name and the folder.
struct CreateOptions {
  // The tag to write, kArchiveTag or kBig4Tag; 0: "BIGF".
  std::int32_t tag = 0;
  // An archive of the family (a full path) whose tag, size field, mark, gap after the
  // directory and boundary the new one takes; empty: the layout of its extension's games.
  std::string like;
};
// Every regular file under `folder` (a full path), at any depth and hidden ones too, packed
// into the archive at `archivePath` (a full path), as a pack writes one: in the order Windows
// lists the tree, "\\" between folders, no link followed (each left out is named), a regular
// file there kept under its numbered backup name, no index written. A ".viv" gets the racing
// games' layout (16-byte boundaries, the size field big-endian as the length less the fill),
// any other name the strategy games' (no fill, the size field little-endian as the length). A
// name no unpack would write on both systems, or two that differ only in case, end the run
// before the archive is written, naming them.
Outcome CreateArchive(const std::string& archivePath, const std::string& folder,
                      const CreateOptions& options, OperationLog& log, LoggedFiles& files,
                      FileSystem& fs = NativeFileSystem());

// Checking an archive without writing anything: whether it is sound, and whether the folder it
// was unpacked into still holds what it holds.
// Reads the whole archive once and checks its header, every entry's range within the file, the
// names, and names or ranges that two entries share. Each finding is a line of the log: a
// fault (a range outside the file, a header that does not add up, a name an unpack would
// refuse) fails the run; a remark (a name twice, shared bytes, a control character in a name)
// does not.
Outcome VerifyVIV(const std::string& archivePath, OperationLog& log, LoggedFiles& files,
                  FileSystem& fs = NativeFileSystem());

// The same, and every member compared with the file of its name in the index's folder, as a
// pack would find it: a member whose file differs or is missing, and a file a pack would add,
// fail the run too, each named.
Outcome VerifyVIVAgainst(const std::string& archivePath, const std::string& indexPath,
                         OperationLog& log, LoggedFiles& files,
                         FileSystem& fs = NativeFileSystem());

// The names an unpack of the archive at `archivePath` derives.
struct UnpackPaths {
  std::string shownFolder;    // for the "File:" line
  std::string archiveFolder;  // where the archive is, and the output folder is made
  std::string
      outputName;  // the output folder's name in it: NAME_unpacked without a name before a "."
  std::string outputDirectory;  // ends with a separator; empty with outputName
  std::string indexName;
};
UnpackPaths DeriveUnpackPaths(std::string_view archivePath, const PathRules& rules = kNativeRules);

}  // namespace quarnel
