// Archives and folders built in code, shared by the tests, benchmarks and fuzz targets.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/file_system.h"
#include "quarnel/viv_format.h"

namespace quarnel::testing {

struct Member {
  std::string name;
  std::string data;
};

std::string BigEndian(std::int32_t value);
std::string HeaderBytes(std::string_view tag, std::int32_t archiveSize, std::int32_t count,
                        std::int32_t directorySize);
std::string EntryBytes(std::int32_t offset, std::int32_t size, std::string_view name);

// What the family's packers do otherwise: the tag, the size field little-endian and as the
// file's length (the strategy games' way), and a mark after the directory's entries.
struct ArchiveShape {
  std::string tag = "BIGF";
  bool littleEndianFileLength = false;
  std::string mark;
  // Where set, the members lie on no boundary: these bytes after the directory, then each
  // member right after the one before, as the strategy games' tools write them.
  std::optional<std::string> gap = std::nullopt;
};

// An archive in the packer's layout for the given kind.
std::string BuildArchive(const std::vector<Member>& members, PackKind kind = PackKind::Other,
                         const ArchiveShape& shape = {});

// `count` members named m00000.dat ... with sizes drawn from [minSize, maxSize], the same for
// the same seed.
std::vector<Member> GenerateMembers(std::uint32_t seed, int count, std::size_t minSize,
                                    std::size_t maxSize);

// The same members written straight to an archive file, for sizes that do not fit in memory:
// `count` members of sizes drawn from [minSize, maxSize].
// Text members like the games' .ini files ("data\\ini\\objectN.ini"): objects of keys and
// values from one vocabulary, lines ended by CR LF; the same for a seed.
std::vector<Member> GenerateIniMembers(std::uint32_t seed, int count);

void WriteGeneratedArchive(const std::string& path, std::uint32_t seed, int count,
                           std::size_t minSize, std::size_t maxSize,
                           PackKind kind = PackKind::Other);

// The same with the sizes given, one a member, in order.
void WriteSizedArchive(const std::string& path, std::uint32_t seed,
                       const std::vector<std::size_t>& sizes, PackKind kind = PackKind::Other);

// Where two archives differ, field by field (header, then each entry); empty where they agree
// byte for byte.
std::string ArchiveDifferences(const std::string& got, const std::string& want);

// Members in the order a pack lists them: by name, upper-cased from a to z, byte by byte.
void SortAsPacked(std::vector<Member>& members);

// The folder's entries as the real disk lists them, in its order.
std::vector<ListedEntry> Listing(const std::string& folder);
// An archive's directory entries, read as the unpacker reads them.
std::vector<VivEntry> DirectoryOf(const std::string& archivePath);

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, std::string_view bytes);
// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder);
// The open descriptors of this process, by number, each with the file it holds (none where the
// system does not list them).
std::map<int, std::pair<std::uint64_t, std::uint64_t>> OpenDescriptors();

// Whether this system can make symbolic links (Wine cannot) and FIFOs (Windows has none);
// tests that need one skip, saying so, where they cannot be made.
bool CanMakeLinks();
bool MakeFifo(const std::string& path);
// A socket bound at `path`, and a character device like /dev/null (which takes root); false
// where this system cannot make one.
bool MakeSocket(const std::string& path);
bool MakeDevice(const std::string& path);
// What std::system's result says of the program's exit code.
int ExitCodeOf(int systemResult);
// A path from the build (a program's, say) as this system names it.
std::string HostPath(const std::string& path);
#define QUARNEL_NEEDS_LINKS()                         \
  if (!::quarnel::testing::CanMakeLinks())            \
  GTEST_SKIP() << "this system cannot make symbolic " \
                  "links"

// A fresh folder, removed with everything in it when the object goes. Its paths use the
// native separator, as the log does.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  // `name` may use "/" between its parts.
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace quarnel::testing
