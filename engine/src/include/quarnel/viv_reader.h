// Reading an archive: the tag first, then the header's sizes against the bytes that are really
// there, then the directory through a window of bounded size, whatever the header claims.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "quarnel/file_system.h"
#include "quarnel/viv_format.h"

namespace quarnel {

// A damaged archive: a size or an entry that does not agree with the bytes there.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A file that is no archive of the family at all.
class NotAnArchiveError : public FormatError {
 public:
  using FormatError::FormatError;
};

struct OpenedArchive {
  File file;
  FileStamp stamp;  // as it was opened: a run that reads it checks it still is
  std::int64_t length = 0;
  VivHeader header;
  std::string notAnArchive;  // why not, once ReadArchiveHead said NotAnArchive
};

// Why a file that does not begin with "BIGF" is not an archive, in words: the tag it has, or
// that it begins with a compressed header.
std::string WhyNotAnArchive(const char* bytes, std::size_t length);

enum class HeadStatus { Read, NotAnArchive };

// Reads and checks the header: an archive's tag, a DirectorySize from 16 to the file's
// length. Throws FormatError or FileError.
HeadStatus ReadArchiveHead(FileSystem& fs, const std::string& path, OpenedArchive& archive);

// The largest gap after the directory a pack writes again; a larger one is no packer's.
inline constexpr std::int64_t kLargestGap = std::int64_t{1} << 20;

// How an archive's packer laid it out: the boundary its members lie on, and the bytes between
// its directory and its first member, which a pack that replaces it writes again.
struct ArchiveLayout {
  std::int64_t alignment = 16;
  std::int64_t gap = 0;  // on no boundary: the bytes after the directory
  std::string gapBytes;  // those bytes, where they are known (else zeros)
  // Where its entries end and how many bytes of a mark follow them inside the directory.
  std::int64_t markStart = 0;
  std::int64_t markLength = 0;
};

// The tag of the archive open in `file`, where it has one of the family's, into `variant`; and
// which way it wrote its size field: false where that tells nothing (or it is no archive).
// With `layout`, its layout too, where it has members.
bool ReadArchiveVariant(FileSystem& fs, const File& file, ArchiveVariant& variant,
                        std::optional<ArchiveLayout>* layout = nullptr);

// For each entry whose name an earlier entry has already, upper-cased from a to z (as the games
// compare them, which read the later one), the number of that earliest entry. Reads the
// directory once more; its memory follows the number of entries.
std::map<std::int32_t, std::int32_t> RepeatedNames(FileSystem& fs, const OpenedArchive& archive);
// The same of the names `next` gives, one a call, until it gives false; `expected`, how many
// there may be, sizes the table once.
std::map<std::int32_t, std::int32_t> RepeatedNames(
    const std::function<bool(std::string_view&)>& next, std::size_t expected = 0);

// Whether the member's data lies inside the archive; CheckMemberRange throws FormatError
// where it does not.
bool MemberInRange(const OpenedArchive& archive, const VivEntry& entry);
void CheckMemberRange(const OpenedArchive& archive, const VivEntry& entry);

// A failure met while the archive's bytes were read, thrown in the archive's own words where the
// archive changed meanwhile; and the check, after a read, that it did not.
[[noreturn]] void ThrowArchiveFailure(const OpenedArchive& archive, const FileError& failure);
void CheckArchiveUnchanged(FileSystem& fs, const OpenedArchive& archive);

// Reads up to `length` bytes at `offset` of the directory's source; fewer only at its end.
using ReadBytes = std::function<std::size_t(std::int64_t offset, char* buffer, std::size_t length)>;

// The directory walk: EntryCount entries from offset 16 (none when the count is negative),
// each checked to fit before DirectorySize. Memory stays within one window.
class DirectoryWalk {
 public:
  static constexpr std::size_t kLongestName = std::size_t{1} << 16;

  DirectoryWalk(ReadBytes read, const VivHeader& header);
  DirectoryWalk(FileSystem& fs, const OpenedArchive& archive);

  // The next entry; false once EntryCount entries are read. Throws FormatError when the
  // entry does not fit the directory, or its name is longer than any file name can be.
  bool Next(VivEntry& entry);
  std::int32_t Count() const { return count_; }
  // Where the next entry starts: past the last one once all are read.
  std::int64_t Position() const { return position_; }

 private:
  void Fill(std::int64_t from);
  bool TryParse(VivEntry& entry);

  ReadBytes read_;
  std::int64_t end_;  // DirectorySize
  std::int32_t count_;
  std::int32_t done_ = 0;
  std::int64_t position_;  // in the file: where the next entry starts
  std::int64_t windowStart_ = 0;
  std::vector<char> window_;
};

}  // namespace quarnel
