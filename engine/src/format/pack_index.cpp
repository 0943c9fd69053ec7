/*
 * Walks an index file one entry at a time and boils it down to the few facts a pack needs. Read
 * gathers them in a single pass, through a visitor that updates the members as entries come by.
 * Layout and SizeWay answer from those members and give false until Read has succeeded, while
 * ForEachName walks the file afresh. A reading that fails ends in Forget, which leaves the state
 * of an index that lists nothing.
 */
#include "pack_index.h"

#include <algorithm>
#include <cstring>

#include "quarnel/paths.h"
#include "disk_helpers.h"
#include "quarnel/viv_format.h"
#include "quarnel/viv_reader.h"

namespace quarnel {

namespace {

// Walks the index at `path`, entry by entry; gives where its entries end. An index whose
// header claims more than the file holds ends where the file does.
std::int64_t WalkIndex(FileSystem& fs, const std::string& path, char (&head)[kHeaderSize],
                       std::int64_t& length, const std::function<void(const VivEntry&)>& visit) {
  const File file = fs.OpenRead(path);
  length = fs.SizeOf(file);
  if (fs.ReadAt(file, 0, head, kHeaderSize) < kHeaderSize || std::memcmp(head, kIndexTag, 4) != 0) {
    throw FormatError("not an index file");
  }
  DirectoryWalk walk([&](std::int64_t offset, char* buffer,
                         std::size_t size) { return fs.ReadAt(file, offset, buffer, size); },
                     DecodeHeader(head));
  VivEntry entry;
  while (walk.Next(entry)) visit(entry);
  return walk.Position();
}

}  // namespace

void PackIndex::Read() {
  bool separatorSeen = false;
  char head[kHeaderSize] = {};
  std::int64_t length = 0;
  try {
    // The visitor has already changed members when a later entry throws, so both handlers below
    // call Forget; otherwise half an index would count.
    entriesEnd_ = WalkIndex(fs_, path_, head, length, [&](const VivEntry& entry) {
      const std::string& name = entry.Name;
      ++count_;
      layout_.Add(entry.Offset);
      if (entry.Size > 0) sizes_ += entry.Size;
      if (entry.Offset >= 0 && entry.Size >= 0) {
        // Entries need not come in the order of their offsets: 100 + 50 followed by 40 + 20 still
        // gives 150.
        lastEnd_ = std::max(lastEnd_, std::int64_t{entry.Offset} + entry.Size);
      }
      if (std::string listed = SystemName(name); listed != name)
        archiveNames_.emplace(std::move(listed), name);
      const std::optional<MemberName> member = SplitMemberName(name);
      if (!member) return;
      if (IsStagingName(member->file)) stagingNames_.insert(CanonicalName(SystemName(name)));
      std::vector<std::string> parts;
      for (const std::string& folder : member->folders) {
        parts.push_back(folder);
        // Each leading part goes in: folders a and b give {a}, then {a, b}, so NamesFolder also
        // lets the pack through a folder that holds no member itself.
        folders_.insert(parts);
      }
      if (!separatorSeen && !member->folders.empty()) {
        separator_ = name[name.find_first_of("\\/")];
        separatorSeen = true;
      }
    });
    std::memcpy(sizeField_, head + 4, sizeof sizeField_);
    directorySize_ = std::min<std::int64_t>(DecodeHeader(head).DirectorySize, length);
    read_ = true;
  } catch (const FileError& error) {
    if (error.Kind() != ErrorKind::NotFound) throw;
    Forget();
  } catch (const FormatError&) {
    // Not an index of ours, or a damaged one: it decides nothing.
    Forget();
  }
}

// everyFolder_ stays, as it is set by the caller and not read from the index. sizeField_ may stay
// too, since SizeWay looks at read_ first.
void PackIndex::Forget() {
  count_ = 0;
  folders_.clear();
  separator_ = '\\';
  archiveNames_.clear();
  stagingNames_.clear();
  sizes_ = lastEnd_ = entriesEnd_ = directorySize_ = 0;
  read_ = false;
  layout_ = {};
}

void PackIndex::ForEachName(const std::function<void(const std::string&)>& visit) const {
  char head[kHeaderSize];
  std::int64_t length;
  WalkIndex(fs_, path_, head, length, [&](const VivEntry& entry) { visit(entry.Name); });
}

bool PackIndex::Layout(ArchiveLayout& layout) const {
  if (!read_ || !layout_.Any()) return false;
  layout = ArchiveLayout();
  layout.alignment = layout_.Alignment(directorySize_);
  if (layout.alignment == 1 && layout_.Gap(directorySize_) <= kLargestGap) {
    layout.gap = layout_.Gap(directorySize_);
  }
  return true;
}

bool PackIndex::SizeWay(ArchiveVariant& variant) const {
  // The archive itself is not at hand, so the end of its last member stands for its file length.
  return read_ && count_ > 0 && ReadSizeWay(sizeField_, lastEnd_, directorySize_ + sizes_, variant);
}

std::string CanonicalName(std::string_view name) {
  std::string canonical(name);
  for (char& c : canonical) {
    if (c == '/') c = '\\';
  }
  return canonical;
}

}  // namespace quarnel
