// Writing an edited archive: the unchanged members copied by the kernel in as few spans as their
// layout allows, into a temporary archive that takes the earlier one's place as a pack's does.
#include <algorithm>
#include <array>

#include "archive_placement.h"
#include "disk_helpers.h"
#include "quarnel/archive.h"
#include "quarnel/paths.h"
#include "run_guard.h"
#include "staged_file.h"

namespace quarnel {
namespace {

constexpr char kFatal[] =
    "*** ERROR: The changes could not be saved; the archive is left as it is.";
constexpr char kCancelled[] = "*** CANCELLED: stopped by the user; the archive is left as it is.";
constexpr char kDone[] = "All changes written to disk.";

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

// Where each member of the edited archive goes, and the spans of the earlier archive that
// are copied whole: members that follow one another there and here keep the bytes between them.
struct Archive::Layout {
  struct Span {
    std::int64_t at = 0;    // in the new archive
    std::int64_t from = 0;  // in the earlier one
    std::int64_t length = 0;
    std::size_t first = 0;  // the planned member it begins with
  };
  std::int64_t directorySize = 0;
  std::vector<std::int64_t> offsets;  // of each planned member
  std::vector<std::int64_t> sizes;
  std::vector<FileStamp> stamps;  // of each member written from a file, as its size was taken
  std::vector<Span> spans;
  std::int64_t length = 0;
  std::int64_t memberBytes = 0;
};

Archive::Layout Archive::PlanLayout() const {
  Layout layout;
  std::int64_t directorySize = static_cast<std::int64_t>(kHeaderSize) + MarkLength();
  for (const Planned& p : plan_) {
    directorySize += static_cast<std::int64_t>(kEntryFixedSize + 1 + p.name.size());
  }
  if (directorySize > kLargestField) throw FormatError("the edited directory would pass 2 GB");
  layout.directorySize = directorySize;
  std::int64_t dataEnd = 0;  // where the earlier archive's last member ends
  for (const ArchiveMember& m : members_) dataEnd = std::max(dataEnd, m.offset + m.size);
  std::int64_t position = directorySize;
  for (std::size_t j = 0; j < plan_.size(); ++j) {
    const Planned& p = plan_[j];
    std::int64_t offset = 0;
    std::int64_t size = 0;
    if (p.original) {
      const ArchiveMember& m = members_[*p.original];
      size = m.size;
      const std::optional<std::size_t> before = j > 0 ? plan_[j - 1].original : std::nullopt;
      const bool follows = before && *before + 1 == *p.original &&
                           m.offset >= members_[*before].offset + members_[*before].size;
      if (follows) {
        Layout::Span& span = layout.spans.back();
        offset = span.at + (m.offset - span.from);
        span.length = m.offset + m.size - span.from;
      } else if (j == 0 && alignment_ == 1 && m.offset > DirectorySize()) {
        // A packer that left bytes after the directory left them for a reason of its own.
        offset = directorySize + (m.offset - DirectorySize());
        layout.spans.push_back(
            {directorySize, DirectorySize(), m.offset + m.size - DirectorySize(), j});
      } else {
        offset = position + FillFor(position, alignment_);
        layout.spans.push_back({offset, m.offset, m.size, j});
      }
    } else {
      const File file = fs_.OpenRead(p.file);
      layout.stamps.push_back(fs_.StampOf(file));
      size = layout.stamps.back().size;
      if (size > kLargestField) {
        throw FileError("cannot take", p.file, ErrorKind::TooLong, 0,
                        "a member is less than 2 GB; this file is more");
      }
      offset = position + FillFor(position, alignment_);
    }
    position = offset + size;
    CheckFits(position);
    layout.offsets.push_back(offset);
    layout.sizes.push_back(size);
    layout.memberBytes += size;
  }
  // What followed the last member (a fill, a packer's trailer) stays where that member does.
  if (!plan_.empty() && plan_.back().original && !layout.spans.empty()) {
    const ArchiveMember& last = members_[*plan_.back().original];
    if (last.offset + last.size == dataEnd && Length() > dataEnd) {
      layout.spans.back().length += Length() - dataEnd;
      position += Length() - dataEnd;
      CheckFits(position);
    }
  }
  layout.length = std::max(position, directorySize);
  return layout;
}

void Archive::WriteEdited(const File& temp, const Layout& layout, OperationLog& log) {
  // The header and the entries, then the mark the earlier archive had after them.
  std::vector<char> bytes(kHeaderSize);
  VivHeader header;
  header.Magic = variant_.tag;
  header.EntryCount = static_cast<std::int32_t>(plan_.size());
  header.DirectorySize = static_cast<std::int32_t>(layout.directorySize);
  EncodeHeader(header, bytes.data());
  ArchiveVariant way = variant_;
  if (!sizeWayKnown_) way = ArchiveVariant{.tag = variant_.tag};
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
  // The members in order: a span of the earlier archive where one begins, a file's bytes where
  // one is planned, zeros in between.
  std::int64_t written = layout.directorySize;
  std::size_t span = 0;
  std::size_t stamp = 0;
  const auto total = static_cast<std::int64_t>(plan_.size());
  log.Progress(0, total);
  for (std::size_t j = 0; j < plan_.size(); ++j) {
    StopIfAsked(log);
    const Planned& p = plan_[j];
    const std::int64_t offset = layout.offsets[j];
    if (p.original) {
      if (span < layout.spans.size() && layout.spans[span].first == j) {
        const Layout::Span& s = layout.spans[span++];
        WriteZeros(fs_, temp, written, s.at - written);
        fs_.CopyRange(opened_.file, s.from, temp, s.at, s.length);
        fs_.StartWriteBack(temp, s.at, s.length);
        written = s.at + s.length;
      }
    } else {
      const File file = fs_.OpenRead(p.file);
      // The file as its size was taken, and still so once it is copied.
      const FileStamp& was = layout.stamps[stamp++];
      CheckUnchanged(fs_, file, was);
      WriteZeros(fs_, temp, written, offset - written);
      fs_.CopyRange(file, 0, temp, offset, layout.sizes[j]);
      CheckUnchanged(fs_, file, was);
      written = offset + layout.sizes[j];
    }
    log.Progress(static_cast<std::int64_t>(j) + 1, total);
  }
  CheckArchiveUnchanged(fs_, opened_);
  // On disk before the earlier archive is touched, so a crash cannot cost both.
  fs_.Flush(temp);
}

// The archive at its name is still the one opened: one put there since is not replaced by an
// edit of another.
void Archive::CheckStillThere(const Folder& output, const std::string& name) const {
  const File there = name.empty() ? File() : fs_.OpenRead(output, name);
  if (!there.IsOpen() || !fs_.StampOf(there).SameObject(opened_.stamp)) {
    throw FileError("cannot save", path_, ErrorKind::Changed, 0,
                    "another file took the archive's place since it was opened");
  }
  CheckArchiveUnchanged(fs_, opened_);
}

Outcome Archive::Save(OperationLog& log, bool keepBackup) {
  const PackPaths names = ArchivePaths(path_);
  return GuardedRun(log, kFatal, kCancelled, [&] {
    LogFileLine(log, names.outputDirectory, names.archiveName);
    for (const std::string& line : said_) AppendSelected(log, line);
    const Folder output = fs_.OpenFolder(names.outputDirectory);
    if (keepBackup && BackupName(names, 1).size() > kLongestFileName) {
      return FailWith(log, kFatal,
                      "the name " + Printable(names.baseName) + " is too long for its backup name");
    }
    const EarlierArchive earlier = FindEarlier(fs_, output, names.archiveName);
    if (const std::string refused = WhyNotReplaced(earlier, names); !refused.empty()) {
      return FailWith(log, kFatal, refused + "; nothing was written");
    }
    CheckStillThere(output, earlier.name);
    const Layout layout = PlanLayout();
    AppendSelected(log, "Writing the edited archive, " + std::to_string(plan_.size()) +
                            (plan_.size() == 1 ? " member" : " members") + " ...");
    StagedFile temp(fs_, output);
    temp.Fill(names.archiveName, [&] { WriteEdited(temp.Get(), layout, log); });
    CheckStillThere(output, FindEarlier(fs_, output, names.archiveName).name);
    if (!ArchivePlacement(fs_, log, names, output, temp, keepBackup).Run()) return Outcome::Failed;
    try {
      Load();
    } catch (const std::exception& error) {
      return FailWith(log,
                      "*** ERROR: The changes were written, but the new archive cannot be "
                      "read back!",
                      error.what());
    }
    AppendSelected(log, kDone);
    log.AppendLine("");
    log.AppendLine("");
    return Outcome::Completed;
  });
}

}  // namespace quarnel
