// The runs the engine does on an archive or a folder, each from its first log line to its last:
// the unpack, the pack, a new archive from a folder, the verify, the members taken out; and the
// names an unpack derives, for a window that shows where it will write.
#pragma once

#include <cstdint>
#include <functional>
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

// What changed from one archive to another, either of them a folder read as CreateArchive would
// pack it (every regular file at any depth, "\\" between folders). Names are one as
// SameMemberName has it, and where an archive names a member twice, the later copy counts.
struct MemberChange {
  enum class Kind { kOnlyInA, kOnlyInB, kChanged, kMoved };
  Kind kind = Kind::kChanged;
  std::string name;  // B's, or A's for a member only in A
  std::string from;  // A's name of a member moved: the same bytes under B's name
  // A changed member compressed with the games' RefPack (on either side), and whether its
  // decoded bytes differ too.
  bool compressed = false;
  bool decodedDiffer = false;
};
// In the order of B, those only in A after them, in A's; empty where the two hold the same.
Result CompareArchives(const std::string& a, const std::string& b,
                       std::vector<MemberChange>& changes, FileSystem& fs = NativeFileSystem());

// A member name that more than one archive of a folder holds: the archives in the order
// Windows lists them, the first the one whose copy a game reads (the games take the first
// archive in that order; within one archive, the later copy of a name).
struct OverlaidName {
  std::string name;
  std::vector<std::string> archives;
};
Result OverlayOf(const std::string& folder, std::vector<OverlaidName>& names,
                 FileSystem& fs = NativeFileSystem());

// Where a text stands in the members of an archive (or a folder's files, as above), each read
// decoded where it is compressed with RefPack.
struct SearchOptions {
  std::string pattern;
  bool ignoreCase = false;  // letters a to z in either case
  bool regex = false;       // an extended regular expression, not a fixed string
};
struct SearchHit {
  std::size_t index = 0;  // the member's place in the archive's directory, from 0
  std::string member;
  bool text = false;        // a member with no NUL byte among its first 8 KiB
  std::int64_t offset = 0;  // where the hit starts in the member's bytes
  std::string line;         // a text's line that holds it, without its line end
};
// `found` gets each line of a text member that holds the pattern once, and each hit in any
// other member, in the members' order. Fails for a pattern that is no expression, naming it.
Result SearchMembers(const std::string& path, const SearchOptions& options,
                     const std::function<void(const SearchHit&)>& found,
                     FileSystem& fs = NativeFileSystem());
// The same as a window's run: its progress a member at a time, and Cancelled where the person
// stopped it.
Result SearchMembers(const std::string& path, const SearchOptions& options,
                     const std::function<void(const SearchHit&)>& found, OperationLog& log,
                     FileSystem& fs = NativeFileSystem());
// The archives of the family in a folder (not below it), in the order Windows lists them:
// names upper-cased from a to z, compared byte by byte.
Result ArchivesIn(const std::string& folder, std::vector<std::string>& archives,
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
