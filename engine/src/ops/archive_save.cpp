// Writing an edited archive: the unchanged members copied by the kernel in as few spans as their
// layout allows, into a temporary archive that takes the earlier one's place as a pack's does.
#include <algorithm>
#include <array>

#include "archive_hold.h"
#include "archive_placement.h"
#include "disk_helpers.h"
#include "packed_member.h"
#include "quarnel/archive_file.h"
#include "quarnel/paths.h"
#include "run_guard.h"
#include "staged_file.h"

namespace quarnel {
namespace {

constexpr char kFatal[] =
    "*** ERROR: The changes could not be saved; the archive is left as it is.";
constexpr char kCancelled[] = "*** CANCELLED: stopped by the user; the archive is left as it is.";
constexpr char kDone[] = "All changes written to disk.";
constexpr char kChangedSinceOpened[] =
    "the archive was changed since it was opened; nothing was written";

// The directory goes out in writes of this size at most.
constexpr std::size_t kDirectoryChunk = std::size_t{1} << 20;

void WriteZeros(FileSystem& fs, const File& file, std::int64_t at, std::int64_t count) {
  static constexpr std::array<char, 4096> kZeros{};
  while (count > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count, kZeros.size()));
    fs.WriteAt(file, at, kZeros.data(), n);
    at += static_cast<std::int64_t>(n);
    count -= static_cast<std::int64_t>(n);
  }
}

void CheckFits(std::int64_t end) {
  if (end > kLargestField) throw FormatError("the edited archive would pass 2 GB");
}

}  // namespace

// Where each member of the edited archive goes, and what is copied where: spans of the earlier
// archive (members that follow one another there and here, with the bytes between them) and
// the files' bytes, in the order they lie in the new archive, with zeros between.
struct ArchiveFile::Layout {
  struct Copy {
    std::int64_t at = 0;    // in the new archive
    std::int64_t from = 0;  // in its source
    std::int64_t length = 0;
    int file = -1;    // an index into `files`; -1: the earlier archive
    int packed = -1;  // where not -1, an index into `packed`: bytes compressed for the save
  };
  struct Source {
    std::string path;
    FileStamp stamp;  // as its size was taken
  };
  std::int64_t directorySize = 0;
  std::vector<std::int64_t> offsets;  // of each planned member
  std::vector<std::int64_t> sizes;
  std::vector<Copy> copies;
  std::vector<Source> files;
  std::vector<std::string> packed;
  std::int64_t length = 0;
  std::int64_t memberBytes = 0;

  // Bytes of the earlier archive at `at`, joined to the copy before where they follow it there.
  void CopyOriginal(std::int64_t at, std::int64_t from, std::int64_t count) {
    if (!copies.empty()) {
      Copy& last = copies.back();
      if (last.file < 0 && last.packed < 0 && last.at + last.length == at &&
          last.from + last.length == from) {
        last.length += count;
        return;
      }
    }
    copies.push_back({at, from, count, -1});
  }
};

ArchiveFile::Layout ArchiveFile::PlanLayout() const {
  Layout layout;
  std::int64_t directorySize = static_cast<std::int64_t>(kHeaderSize) + MarkLength();
  for (const Planned& p : plan_) {
    directorySize += static_cast<std::int64_t>(kEntryFixedSize + 1 + p.name.size());
  }
  if (directorySize > kLargestField) throw FormatError("the edited directory would pass 2 GB");
  layout.directorySize = directorySize;
  // Where the member before each one ended in the earlier archive (the directory, for the
  // first), and where the last one ends.
  const auto endBefore = [&](std::size_t member) {
    return member == 0 ? DirectorySize() : members_[member - 1].offset + members_[member - 1].size;
  };
  std::int64_t dataEnd = DirectorySize();
  for (const ArchiveMember& m : members_) dataEnd = std::max(dataEnd, m.offset + m.size);
  std::int64_t position = directorySize;
  for (std::size_t j = 0; j < plan_.size(); ++j) {
    const Planned& p = plan_[j];
    // A member that keeps its neighbour before keeps what lay between them: on an archive of
    // no boundary those bytes are the packer's own; on one of a boundary they are its fill,
    // which is worked out anew and copied where it comes out the same.
    const bool keepsNeighbour =
        p.original &&
        (j == 0 ? *p.original == 0
                : plan_[j - 1].original && *plan_[j - 1].original + 1 == *p.original) &&
        members_[*p.original].offset >= endBefore(*p.original);
    std::int64_t offset = position + FillFor(position, alignment_);
    if (keepsNeighbour) {
      // On an archive of a boundary, its fill where it is the fill due here: a run of members
      // that stay together goes out in one copy, fill and all.
      const std::int64_t from = endBefore(*p.original);
      const std::int64_t gap = members_[*p.original].offset - from;
      if (alignment_ == 1 || gap == offset - position) {
        offset = position + gap;
        layout.CopyOriginal(position, from, gap);
      }
    }
    std::int64_t size = 0;
    if (p.file.empty()) {
      const ArchiveMember& m = members_[*p.original];
      size = m.size;
      layout.CopyOriginal(offset, m.offset, size);
    } else {
      const File file = fs_.OpenRead(p.file);
      const FileStamp stamp = fs_.StampOf(file);
      size = stamp.size;
      if (size > kLargestField) {
        throw FileError("cannot take", p.file, ErrorKind::TooLong, 0,
                        "a member is less than 2 GB; this file is more");
      }
      if (p.packAs) {
        // Compressed now, from the bytes it holds as its size was taken.
        std::string bytes(static_cast<std::size_t>(size), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
          const std::size_t got = fs_.ReadAt(file, static_cast<std::int64_t>(done),
                                             bytes.data() + done, bytes.size() - done);
          if (got == 0) break;
          done += got;
        }
        bytes.resize(done);
        CheckUnchanged(fs_, file, stamp);
        layout.packed.push_back(PackedAs(std::move(bytes), *p.packAs));
        size = static_cast<std::int64_t>(layout.packed.back().size());
        layout.copies.push_back({offset, 0, size, -1, static_cast<int>(layout.packed.size() - 1)});
      } else {
        layout.files.push_back({p.file, stamp});
        layout.copies.push_back({offset, 0, size, static_cast<int>(layout.files.size() - 1)});
      }
    }
    position = offset + size;
    CheckFits(position);
    layout.offsets.push_back(offset);
    layout.sizes.push_back(size);
    layout.memberBytes += size;
  }
  // What followed the last member (a fill, a packer's trailer) stays after it.
  if (!plan_.empty() && plan_.back().original && Length() > dataEnd) {
    const ArchiveMember& last = members_[*plan_.back().original];
    if (last.offset + last.size == dataEnd) {
      layout.CopyOriginal(position, dataEnd, Length() - dataEnd);
      position += Length() - dataEnd;
      CheckFits(position);
    }
  }
  layout.length = position;
  return layout;
}

void ArchiveFile::WriteEdited(const File& temp, const Layout& layout, OperationLog& log) {
  // The header and the entries, then the mark the earlier archive had after them.
  std::vector<char> bytes(kHeaderSize);
  VivHeader header;
  header.Magic = variant_.tag;
  header.EntryCount = static_cast<std::int32_t>(plan_.size());
  header.DirectorySize = static_cast<std::int32_t>(layout.directorySize);
  EncodeHeader(header, bytes.data());
  const ArchiveVariant way = sizeWayKnown_ ? variant_ : ArchiveVariant{.tag = variant_.tag};
  StoreSizeField(bytes.data() + 4, way, layout.length, layout.directorySize + layout.memberBytes);
  std::int64_t at = 0;
  for (std::size_t j = 0; j < plan_.size(); ++j) {
    const std::size_t start = bytes.size();
    bytes.resize(start + kEntryFixedSize);
    EncodeEntryFields(bytes.data() + start, static_cast<std::int32_t>(layout.offsets[j]),
                      static_cast<std::int32_t>(layout.sizes[j]));
    bytes.insert(bytes.end(), plan_[j].name.begin(), plan_[j].name.end());
    bytes.push_back('\0');
    if (bytes.size() >= kDirectoryChunk) {
      fs_.WriteAt(temp, at, bytes.data(), bytes.size());
      at += static_cast<std::int64_t>(bytes.size());
      bytes.clear();
    }
  }
  fs_.WriteAt(temp, at, bytes.data(), bytes.size());
  at += static_cast<std::int64_t>(bytes.size());
  fs_.CopyRange(opened_.file, entriesEnd_, temp, at, MarkLength());
  // Then every copy in order, zeros before each where it does not follow the one before.
  std::int64_t written = layout.directorySize;
  const auto total = static_cast<std::int64_t>(layout.copies.size());
  log.Progress(0, total);
  for (std::size_t k = 0; k < layout.copies.size(); ++k) {
    StopIfAsked(log);
    const Layout::Copy& c = layout.copies[k];
    WriteZeros(fs_, temp, written, c.at - written);
    if (c.packed >= 0) {
      const std::string& bytes = layout.packed[static_cast<std::size_t>(c.packed)];
      fs_.WriteAt(temp, c.at, bytes.data(), bytes.size());
    } else if (c.file < 0) {
      fs_.CopyRange(opened_.file, c.from, temp, c.at, c.length);
    } else {
      // The file as its size was taken, and still so once it is copied.
      const Layout::Source& source = layout.files[static_cast<std::size_t>(c.file)];
      const File file = fs_.OpenRead(source.path);
      CheckUnchanged(fs_, file, source.stamp);
      fs_.CopyRange(file, c.from, temp, c.at, c.length);
      CheckUnchanged(fs_, file, source.stamp);
    }
    fs_.StartWriteBack(temp, c.at, c.length);
    written = c.at + c.length;
    log.Progress(static_cast<std::int64_t>(k) + 1, total);
  }
  CheckArchiveUnchanged(fs_, opened_);
  // On disk before the earlier archive is touched, so a crash cannot cost both.
  fs_.Flush(temp);
}

// The archive at its name is still the one opened, as it was: an edit made on it is not saved
// over another's.
void ArchiveFile::CheckStillThere(const Folder& output, const std::string& name) const {
  const File there = name.empty() ? File() : fs_.OpenRead(output, name);
  if (!there.IsOpen() || fs_.StampOf(there) != opened_.stamp) {
    throw FileError("cannot save", path_, ErrorKind::Changed, 0, kChangedSinceOpened);
  }
  CheckArchiveUnchanged(fs_, opened_);
}

bool ArchiveFile::StillAsOpened() const {
  try {
    return fs_.StampOf(fs_.OpenRead(path_)) == opened_.stamp;
  } catch (const FileError&) {
    return false;
  }
}

void ArchiveFile::Hold(OperationLog& log) {
  bool stopped = false;
  held_ = HoldArchive(fs_, log, path_, stopped);
  if (stopped) throw RunCancelled{};
}

void ArchiveFile::Reopen() {
  try {
    opened_.file = fs_.OpenRead(path_);
    CheckArchiveUnchanged(fs_, opened_);
  } catch (const std::exception&) {
    // Moved to its backup name or gone: the next read says the archive changed.
    opened_.file = File();
  }
}

Outcome ArchiveFile::Save(OperationLog& log, bool keepBackup) {
  return SaveTo(path_, true, log, keepBackup);
}

Outcome ArchiveFile::SaveAs(const std::string& target, OperationLog& log) {
  const std::optional<std::string> normal = NormalisedAbsolute(target);
  if (!normal) throw FileError("cannot save", target, ErrorKind::BadName, 0, "not a full path");
  return SaveTo(*normal, *normal == path_, log, true);
}

Outcome ArchiveFile::SaveTo(const std::string& target, bool inPlace, OperationLog& log,
                            bool keepBackup) {
  const PackPaths names = ArchivePaths(target);
  const Outcome outcome = GuardedRun(log, kFatal, kCancelled, [&] {
    LogFileLine(log, names.outputDirectory, names.archiveName);
    for (const std::string& line : said_) AppendSelected(log, line);
    CheckHeld();
    Plan();
    const Folder output = fs_.OpenFolder(names.outputDirectory);
    if (keepBackup && BackupName(names, 1).size() > kLongestFileName) {
      return FailWith(log, kFatal,
                      "the name " + Printable(names.baseName) + " is too long for its backup name");
    }
    const EarlierArchive earlier = FindEarlier(fs_, output, names.archiveName);
    if (const std::string refused = WhyNotReplaced(earlier, names); !refused.empty()) {
      return FailWith(log, kFatal, refused + "; nothing was written");
    }
    if (inPlace) {
      if (!held_.IsOpen()) Hold(log);
      CheckStillThere(output, earlier.name);
    }
    // What an earlier save of it could not put in place goes before this one writes.
    const std::string leftover = LeftoverName(names.archiveName);
    if (fs_.Probe(output, leftover, false) == PathKind::File) fs_.Remove(output, leftover);
    const Layout layout = PlanLayout();
    AppendSelected(log, "Writing the edited archive, " + std::to_string(plan_.size()) +
                            (plan_.size() == 1 ? " member" : " members") + " ...");
    StagedFile temp(fs_, output);
    temp.Fill(names.archiveName, [&] { WriteEdited(temp.Get(), layout, log); });
    if (inPlace) CheckStillThere(output, FindEarlier(fs_, output, names.archiveName).name);
    // The last moment at which a stop leaves the archive as it was.
    StopIfAsked(log);
    // Windows replaces no name that a handle holds open; the earlier archive is read again
    // where the new one could not take its place.
    opened_.file = File();
    ArchivePlacement placement(fs_, log, names, output, temp, keepBackup,
                               inPlace ? &held_ : nullptr);
    placement.KeepLeftoverAs(leftover);
    placement.TellOnlyRealRenames();
    if (!placement.Run()) {
      Reopen();
      return Outcome::Failed;
    }
    held_ = File();  // a run waiting for it now finds this one's archive at the name
    path_ = target;
    try {
      Load();
    } catch (const std::exception& error) {
      return FailWith(log,
                      "*** ERROR: The changes were written, but the new archive cannot be "
                      "read back!",
                      error.what());
    }
    AppendSelected(log, kDone);
    SayIfStoppedAfter(log);
    log.AppendLine("");
    log.AppendLine("");
    return Outcome::Completed;
  });
  // Held for the save alone: a window's archive stays open, and others may save it meanwhile.
  held_ = File();
  return outcome;
}

}  // namespace quarnel
