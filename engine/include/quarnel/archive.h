// An archive of the family opened once: its members, one member's bytes, an edit (members
// replaced, added, deleted, renamed) and its safe save, without unpacking anything; and the
// listing of an archive read as far as it is sound. Every call that can fail says so in its
// Result, whose reason names the file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/operation_log.h"
#include "quarnel/system.h"

namespace quarnel {

// The tags an archive of the family starts with, read big-endian.
inline constexpr std::int32_t kArchiveTag = 0x42494746;  // "BIGF"
inline constexpr std::int32_t kBig4Tag = 0x42494734;     // "BIG4": the same layout

// Whether two member names are one for the games and for an unpack: letters compared
// upper-cased from a to z, "\\" and "/" alike.
bool SameMemberName(std::string_view a, std::string_view b);
// The name as SameMemberName compares it (letters upper-cased, "\\" as "/"): a key for a map
// of member names.
std::string FoldedMemberName(std::string_view name);
// Whether `name` matches `pattern`, where "*" stands for any run of characters and "?" for
// one, the rest compared as SameMemberName does: the patterns of a driver's member names.
bool MatchesPattern(std::string_view pattern, std::string_view name);

struct ArchiveMember {
  std::string name;  // as the archive stores it
  std::int64_t offset = 0;
  std::int64_t size = 0;
  std::int32_t position = 0;  // its number in the directory, from 1
};

// How a member's bytes are kept: as they are, or compressed with the games' RefPack scheme.
struct MemberForm {
  bool refpack = false;          // compressed, and the stream decodes to the size it states
  bool wrapped = false;          // inside the strategy games' maps' "EAR\0" wrapper
  bool looksCompressed = false;  // begins as a compressed member does but does not decode
  std::uint8_t flags = 0;        // the stream's first byte, to compress new bytes the same way
  std::int64_t decodedSize = 0;  // its size decoded; its stored size where it is not compressed
};

// How an archive is laid out, as a listing shows it.
struct ArchiveShape {
  std::int32_t tag = kArchiveTag;
  // Whether its size field was written in one of the family's ways (else a save writes it the
  // racing games' way), and which.
  bool sizeWayKnown = false;
  bool littleEndianSize = false;
  bool sizeIsFileLength = false;  // else the length less the fill
  std::int64_t length = 0;
  std::int64_t directorySize = 0;  // the header and the directory
  // The bytes its packer left after the directory's entries, within its size.
  std::int64_t markLength = 0;
  // The boundary its members lie on: 128 (a car's), 16, or 1 where they lie on none.
  std::int64_t alignment = 16;
};

class ArchiveFile;

class Archive {
 public:
  explicit Archive(FileSystem& fs = NativeFileSystem());
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Opens the archive at `path` (a full path) and reads its directory, checked as an unpack
  // checks it: a tag of the family, a directory that fits the file, every member's range
  // inside it. Memory follows the directory, whatever the header claims. NotRecognised where
  // the file is no archive of the family. On failure an archive opened before stays open.
  Result Open(const std::string& path);
  // The same, held for this run's edit from before it is read until its save is placed: a
  // second run's save of it waits (saying so in `log`), then works on the archive this one
  // wrote. Cancelled where the user stopped the run while it waited.
  Result Open(const std::string& path, OperationLog& log);
  bool IsOpen() const { return file_ != nullptr; }

  // Of the archive open.
  const std::string& Path() const;
  const std::vector<ArchiveMember>& Members() const;
  ArchiveShape Shape() const;
  // The member of this name (as SameMemberName compares), the later where two have it: the one
  // the games read. Replace, Rename take the same one.
  std::optional<std::size_t> Find(std::string_view name) const;
  // For each member whose name an earlier one has, that one's position.
  std::map<std::int32_t, std::int32_t> Repeats() const;
  // The members whose names match `pattern`, in order.
  std::vector<std::size_t> Matching(std::string_view pattern) const;
  // Up to `length` bytes of the member from `from` on, fewer only at its end; fails once the
  // archive is no longer as it was opened.
  Result Read(std::size_t member, std::int64_t from, char* buffer, std::size_t length,
              std::size_t& got);
  // The member's form: where its first bytes look compressed, it is decoded once to check.
  // With `believeHead`, the stream's header is taken at its word (for a table of many).
  Result FormOf(std::size_t member, MemberForm& form, bool believeHead = false);
  // The whole member as a person reads it: decoded where it is compressed, else as stored.
  Result ReadDecoded(std::size_t member, std::string& bytes);

  // The edit, kept until Save; each fails with a clear reason where it cannot be done, and
  // does nothing then: a member that is not there, a name an unpack would refuse or that the
  // archive would then hold twice, a file that is not a regular one.
  // A file put in place of a compressed member is compressed the same way when saved, unless
  // it begins as a compressed member does or `asStored`; a new member is compressed where
  // `compress` asks (the same exception).
  Result Replace(std::string_view name, const std::string& file, bool asStored = false);
  Result Add(const std::string& storedName, const std::string& file, bool compress = false);
  // Every member that matches the pattern (a plain name matches itself in any case).
  Result Delete(std::string_view pattern);
  Result Rename(std::string_view oldName, const std::string& newName);
  bool Edited() const;
  // The edit dropped, as if none had been made.
  void DiscardEdit();
  // Whether the file at its name is still the one opened, as it was: false once another run
  // saved it, or wrote it in place.
  bool StillAsOpened() const;

  // Writes the edited archive as a temporary file beside it, whole and flushed, then keeps the
  // earlier one under its numbered backup name (unless `keepBackup` is false) and puts the new
  // one in its place, as a pack does: until then nothing of the earlier archive is touched.
  // Everything the edit did not change stays: the members' order and bytes, the bytes between
  // them, the tag, the size field's way, the mark after the directory, the alignment; added
  // members go after the others. Logs its steps, and why it failed; afterwards the object
  // holds the new archive.
  Outcome Save(OperationLog& log, bool keepBackup = true);
  // The same, written to `target` (a full path) and leaving this archive as it is; a regular
  // file at `target` is kept under its numbered backup name. Afterwards the object holds the
  // new archive, unedited.
  Outcome SaveAs(const std::string& target, OperationLog& log);

 private:
  FileSystem& fs_;
  std::unique_ptr<ArchiveFile> file_;
};

// The archive at `path` read entry by entry, each member handed to `visit` as its entry is
// read, with the position of an earlier member of its name (0 where none has it): a damaged
// archive still shows the members before the damage. NotRecognised where the file is no
// archive of the family; Failed at the damage, with what it is ("damaged archive: ...").
Result ListArchive(const std::string& path,
                   const std::function<void(const ArchiveMember&, std::int32_t nameOf)>& visit,
                   FileSystem& fs = NativeFileSystem());

}  // namespace quarnel
