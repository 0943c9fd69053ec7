// The archive behind Archive: opened once, its members, one member's bytes, an edit (members
// replaced, added, deleted, renamed) and its safe save. Its calls throw, for the engine's own
// use and its tests; Archive turns each failure into a Result.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/archive.h"
#include "quarnel/file_system.h"
#include "quarnel/operation_log.h"
#include "quarnel/viv_format.h"
#include "quarnel/viv_reader.h"
#include "refpack.h"

namespace quarnel {

// The user stopped the run before it could begin.
class RunStopped : public FileError {
 public:
  using FileError::FileError;
};

class ArchiveFile {
 public:
  // Opens the archive at `path` (a full path) and reads its directory, checked as an unpack
  // checks it: a tag of the family, a directory that fits the file, every member's range
  // inside it. Memory follows the directory, whatever the header claims. Throws FileError or
  // FormatError with the reason.
  explicit ArchiveFile(const std::string& path, FileSystem& fs = NativeFileSystem());
  // The same, held for this run's edit from before it is read until its save is placed: a
  // second run's save of it waits (saying so in `log`), then works on the archive this one
  // wrote. Throws FileError where the user stopped the run while it waited.
  ArchiveFile(const std::string& path, OperationLog& log, FileSystem& fs = NativeFileSystem());

  const std::string& Path() const { return path_; }
  const std::vector<ArchiveMember>& Members() const { return members_; }
  const ArchiveVariant& Variant() const { return variant_; }
  // Whether its size field was written in one of the family's ways (else a save writes it the
  // racing games' way).
  bool SizeWayKnown() const { return sizeWayKnown_; }
  std::int64_t Length() const { return opened_.length; }
  std::int64_t DirectorySize() const { return opened_.header.DirectorySize; }
  // The bytes its packer left after the directory's entries, within its size.
  std::int64_t MarkLength() const { return opened_.header.DirectorySize - entriesEnd_; }
  // The boundary its members lie on: 128 (a car's), 16, or 1 where they lie on none.
  std::int64_t Alignment() const { return alignment_; }

  // The member of this name (as SameMemberName compares), the later where two have it: the one
  // the games read. Replace, Rename take the same one.
  std::optional<std::size_t> Find(std::string_view name) const;
  // For each member whose name an earlier one has (as RepeatedNames tells), that one's position.
  std::map<std::int32_t, std::int32_t> Repeats() const;
  // The members whose names match `pattern` ("*" and "?", letters in any case), in order.
  std::vector<std::size_t> Matching(std::string_view pattern) const;
  // Up to `length` bytes of the member from `from` on, fewer only at its end; fails once the
  // archive is no longer as it was opened.
  std::size_t Read(std::size_t member, std::int64_t from, char* buffer, std::size_t length);
  // Its form, decoded once to check unless `believeHead` (see Archive::FormOf).
  MemberForm FormOf(std::size_t member, bool believeHead = false);
  // The whole member, decoded where it is compressed.
  std::string ReadDecoded(std::size_t member);

  // The edit, kept until Save; each throws FormatError with a clear reason where it cannot be
  // done: a member that is not there, a name an unpack would refuse or that the archive would
  // then hold twice, a file that is not a regular one.
  void Replace(std::string_view name, const std::string& file, bool asStored = false);
  void Add(const std::string& storedName, const std::string& file, bool compress = false);
  // Every member that matches the pattern (a plain name matches itself in any case).
  void Delete(std::string_view pattern);
  void Rename(std::string_view oldName, const std::string& newName);
  bool Edited() const { return !said_.empty(); }
  void DiscardEdit() {
    plan_.clear();
    planned_ = false;
    said_.clear();
  }
  // Whether the file at its name is still the one opened, as it was: false once another run
  // saved it, or wrote it in place.
  bool StillAsOpened() const;

  // Writes the edited archive as a temporary file beside it, whole and flushed, then keeps the
  // earlier one under its numbered backup name (unless `keepBackup` is false) and puts the new
  // one in its place, as a pack does: until then nothing of the earlier archive is touched.
  // Everything the edit did not change stays: the members' order and bytes, the bytes between
  // them, the tag, the size field's way, the mark after the directory, the alignment; added
  // members go after the others. Logs its steps; afterwards the object holds the new archive.
  Outcome Save(OperationLog& log, bool keepBackup = true);
  // The same, written to `target` (a full path) and leaving this archive as it is; a regular
  // file at `target` is kept under its numbered backup name. Afterwards the object holds the
  // new archive, unedited.
  Outcome SaveAs(const std::string& target, OperationLog& log);

 private:
  // One member of the archive a save writes: from the archive as it is, or from a file.
  struct Planned {
    std::string name;
    std::optional<std::size_t> original;  // the member of the archive as opened it stands for
    std::string file;                     // where not empty, the file its bytes come from
    std::optional<RefPackForm> packAs;    // the file's bytes compressed so, once saved
  };
  struct Layout;
  void Load();
  Layout PlanLayout() const;
  void WriteEdited(const File& temp, const Layout& layout, OperationLog& log);
  void CheckStillThere(const Folder& output, const std::string& name) const;
  // The earlier archive is let go while the new one takes its name, and held again after.
  void Reopen();
  // `inPlace`: the archive at `target` is this one, and must still be.
  Outcome SaveTo(const std::string& target, bool inPlace, OperationLog& log, bool keepBackup);
  void CheckHeld() const;
  // Holds the archive at its name, as opened; throws where it is no longer that one.
  void Hold(OperationLog& log);
  std::size_t PlannedIndex(std::string_view name) const;
  std::string StoredName(std::string name) const;
  void CheckNewName(const std::string& name, std::optional<std::size_t> except) const;
  void CheckFile(const std::string& file) const;

  std::string path_;
  FileSystem& fs_;
  OpenedArchive opened_;
  File held_;  // while a save of this run's may replace it
  std::vector<ArchiveMember> members_;
  std::vector<std::optional<MemberForm>> forms_;  // each member's, once checked
  ArchiveVariant variant_;
  bool sizeWayKnown_ = false;
  std::int64_t entriesEnd_ = 0;
  std::int64_t alignment_ = 16;
  void Plan();
  std::vector<Planned> plan_;  // made by the first edit
  bool planned_ = false;
  std::vector<std::string> said_;  // the log's line for each edit, in order
};

}  // namespace quarnel
