// Archive, the engine's face of ArchiveFile: the same calls, each failure a Result.
#include "quarnel/archive.h"

#include "quarnel/archive_file.h"
#include "quarnel/paths.h"
#include "quarnel/viv_reader.h"
#include "result_of.h"

namespace quarnel {

// No archive is open yet: file_ stays null until an Open succeeds. Calls that use file_ without
// testing it, from Path to Rename as well as Save and SaveAs, need that first.
Archive::Archive(FileSystem& fs) : fs_(fs) {}
Archive::~Archive() = default;

Result Archive::Open(const std::string& path) {
  std::unique_ptr<ArchiveFile> opened;
  Result result = ResultOf(path, [&] { opened = std::make_unique<ArchiveFile>(path, fs_); });
  // Put in place only on success, so a failed Open leaves the archive opened before, with any edit
  // planned on it, as it was.
  if (result) file_ = std::move(opened);
  return result;
}

// Unlike the other Open, this one may wait for another run's hold on the archive; a cancel
// requested through the log ends the wait as a failure.
Result Archive::Open(const std::string& path, OperationLog& log) {
  std::unique_ptr<ArchiveFile> opened;
  Result result = ResultOf(path, [&] { opened = std::make_unique<ArchiveFile>(path, log, fs_); });
  if (result) file_ = std::move(opened);
  return result;
}

const std::string& Archive::Path() const { return file_->Path(); }
const std::vector<ArchiveMember>& Archive::Members() const { return file_->Members(); }

// Gathers the values Load found into one plain struct, turning the meaning of the size field into
// a flag. Look at sizeWayKnown before relying on littleEndianSize or sizeIsFileLength.
ArchiveShape Archive::Shape() const {
  const ArchiveVariant& v = file_->Variant();
  return {.tag = v.tag,
          .sizeWayKnown = file_->SizeWayKnown(),
          .littleEndianSize = v.littleEndianSize,
          .sizeIsFileLength = v.sizeMeaning == SizeMeaning::FileLength,
          .length = file_->Length(),
          .directorySize = file_->DirectorySize(),
          .markLength = file_->MarkLength(),
          .alignment = file_->Alignment()};
}

std::optional<std::size_t> Archive::Find(std::string_view name) const { return file_->Find(name); }
std::map<std::int32_t, std::int32_t> Archive::Repeats() const { return file_->Repeats(); }
std::vector<std::size_t> Archive::Matching(std::string_view pattern) const {
  return file_->Matching(pattern);
}

Result Archive::Read(std::size_t member, std::int64_t from, char* buffer, std::size_t length,
                     std::size_t& got) {
  // Set first, so a failed read reports 0 bytes. A successful result with 0 means that nothing was
  // asked for or that from lies outside the member.
  got = 0;
  return ResultOf(file_->Path(), [&] { got = file_->Read(member, from, buffer, length); });
}

Result Archive::FormOf(std::size_t member, MemberForm& form, bool believeHead) {
  // The assignment comes after the call returns, so a failure leaves the caller's form untouched.
  return ResultOf(file_->Path(), [&] { form = file_->FormOf(member, believeHead); });
}

Result Archive::ReadDecoded(std::size_t member, std::string& bytes) {
  return ResultOf(file_->Path(), [&] { bytes = file_->ReadDecoded(member); });
}

Result Archive::Replace(std::string_view name, const std::string& file, bool asStored) {
  // The path passed on is that of the file being taken in, not the archive's.
  return ResultOf(file, [&] { file_->Replace(name, file, asStored); });
}
Result Archive::Add(const std::string& storedName, const std::string& file, bool compress) {
  return ResultOf(file, [&] { file_->Add(storedName, file, compress); });
}
// Their reasons name the members.
Result Archive::Delete(std::string_view pattern) {
  return ResultOf({}, [&] { file_->Delete(pattern); });
}
Result Archive::Rename(std::string_view oldName, const std::string& newName) {
  return ResultOf({}, [&] { file_->Rename(oldName, newName); });
}

bool Archive::Edited() const { return file_ != nullptr && file_->Edited(); }
void Archive::DiscardEdit() {
  if (file_ != nullptr) file_->DiscardEdit();
}
// False has two meanings here: no archive is open, or the open one no longer matches.
bool Archive::StillAsOpened() const { return file_ != nullptr && file_->StillAsOpened(); }
// Not wrapped in ResultOf: how the run ended comes back as the Outcome alone.
Outcome Archive::Save(OperationLog& log, bool keepBackup) { return file_->Save(log, keepBackup); }
Outcome Archive::SaveAs(const std::string& target, OperationLog& log) {
  Outcome outcome = Outcome::Failed;
  // Only a target that is no full path throws; the run's own failures are lines of the log.
  const Result result = ResultOf(target, [&] { outcome = file_->SaveAs(target, log); });
  // If SaveAs threw, outcome was never assigned, so the reason is written to the log here and
  // FailWith supplies the return value.
  return result ? outcome : FailWith(log, "*** ERROR: The archive was not saved!", result.reason);
}

// Walks the directory without building an ArchiveFile and hands over each member as it is read. If
// a later entry is damaged, visit has already been called for those before it, so a caller must be
// ready to drop what it gathered.
Result ListArchive(const std::string& path,
                   const std::function<void(const ArchiveMember&, std::int32_t nameOf)>& visit,
                   FileSystem& fs) {
  return ResultOf(path, [&] {
    try {
      OpenedArchive archive;
      if (ReadArchiveHead(fs, path, archive) == HeadStatus::NotAnArchive) {
        throw NotAnArchiveError("not a VIV file: " + archive.notAnArchive);
      }
      // A name the games read only once, from its later entry, is marked where it comes again.
      const std::map<std::int32_t, std::int32_t> repeated = RepeatedNames(fs, archive);
      // The repeats are complete before this walk starts, so visit can be told of one at the
      // moment its entry comes up.
      DirectoryWalk walk(fs, archive);
      VivEntry entry;
      // Numbers start at 1 to match the keys of repeated, which leaves 0 free to mean that the
      // name is no repeat.
      for (std::int32_t number = 1; walk.Next(entry); ++number) {
        CheckMemberRange(archive, entry);
        const auto again = repeated.find(number);
        // The member is a temporary, so visit must copy what it wants to keep beyond the call.
        visit({std::move(entry.Name), entry.Offset, entry.Size, number},
              again == repeated.end() ? 0 : again->second);
      }
    } catch (const NotAnArchiveError&) {
      // Passed on unchanged, so that a file of another kind is not reported as a damaged archive.
      throw;
    } catch (const FormatError& error) {
      throw FormatError(std::string("damaged archive: ") + error.what());
    }
  });
}

}  // namespace quarnel
