// Path rules as pure string functions, and the names both operations derive from a path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/operations.h"
#include "quarnel/system.h"
#include "quarnel/viv_format.h"

namespace quarnel {

// The longest file name the file systems we write to take.
inline constexpr std::size_t kLongestFileName = 255;

// An absolute path with its "." parts, empty parts and repeated separators taken out (and,
// under the Windows rules, "/" read as "\\"). Empty when the path is relative or holds a
// ".." part, whose meaning depends on the links along the way.
std::optional<std::string> NormalisedAbsolute(std::string_view path,
                                              const PathRules& rules = kNativeRules);

inline constexpr char kTemporaryName[] = "_TEMPVIV.$$$";

struct PackPaths {
  std::string listingFolder;
  std::string importDirectory;
  std::string outputDirectory;
  std::string temporaryFile;
  std::string indexName;  // the index file's own name, left out of the archive
  std::string baseName;
  std::string archiveName;  // baseName + extension
  std::string extension = ".viv";
  PackKind kind = PackKind::Other;
  bool isIndex = false;  // the extension is ".idx" in any case
};
PackPaths DerivePackPaths(std::string_view indexPath, const PathRules& rules = kNativeRules);
// The same, with the archive written to `archivePath` (a full path) in place of beside the
// folder: the name up to its last "." is the base of its backups, the rest their extension.
PackPaths DerivePackPaths(std::string_view indexPath, std::string_view archivePath,
                          const PathRules& rules = kNativeRules);
// The names of an archive edited where it stands: its folder, its name, its backups' base and
// extension, as a pack with that archive named would have them.
PackPaths ArchivePaths(std::string_view archivePath, const PathRules& rules = kNativeRules);
std::string BackupSuffix(int number, std::string_view extension = ".viv");  // "_0001.viv"
std::string BackupName(const PackPaths& paths, int number);
// Whether `name` is one of the archive's backup names, in any case.
bool IsBackupName(const PackPaths& paths, std::string_view name);
// Whether `name` is one of the names a pack writes beside its archive: the archive's own (in
// any case), its backups, the temporary archive, and the engine's staging files.
bool IsPackOutputName(const PackPaths& paths, std::string_view name);

// A member name taken apart at "\" and "/" alike. Empty when the name would leave its
// folder or cannot name a file: empty, absolute, with a drive prefix, with an empty, "." or
// ".." part, or leading through more than kDeepestMember folders (no game's tree comes near,
// and a stranger's name thousands deep would cost memory in the square of its depth). Under
// the Windows rules also any part Windows would alias or take for a device: "CON", "NUL",
// "COM1" and the like with or without an extension, a part ending in "." or " ", a ":" (a
// stream), any of <>"|?* or a byte from 1 to 31.
inline constexpr std::size_t kDeepestMember = 32;
struct MemberName {
  std::vector<std::string> folders;  // the subfolders it leads through
  std::string file;
};
std::optional<MemberName> SplitMemberName(std::string_view name,
                                          const PathRules& rules = kNativeRules);
std::string MemberPath(std::string_view outputDirectory, const MemberName& member,
                       const PathRules& rules = kNativeRules);

// Whether one of two member names is a folder of the other ("a" and "a\\b", in any case and
// with either separator): no folder can hold both, so an unpack refuses them.
bool FileAndFolder(std::string_view a, std::string_view b);
// The pairs of members (by index: the one used as a file, one beneath it) of which one is a
// folder of the other, in the order the later is met.
std::vector<std::pair<std::size_t, std::size_t>> FileAndFolderPairs(
    const std::vector<std::string_view>& names);
// Whether every part of the name is kLongestFileName bytes or shorter: no file system holds
// a longer one.
bool PartsFit(std::string_view name);
// The name with every separator the one given.
std::string WithSeparator(std::string name, char separator);

}  // namespace quarnel
