#include "pack_index.h"

#include <cstring>

#include "quarnel/paths.h"
#include "quarnel/viv_format.h"
#include "quarnel/viv_reader.h"

namespace quarnel {

void PackIndex::Read() {
  bool separatorSeen = false;
  try {
    ForEachName([&](const std::string& name) {
      ++count_;
      if (std::string listed = SystemName(name); listed != name)
        archiveNames_.emplace(std::move(listed), name);
      const std::optional<MemberName> member = SplitMemberName(name);
      if (!member) return;
      if (IsStagingName(member->file)) stagingNames_.insert(CanonicalName(SystemName(name)));
      std::vector<std::string> parts;
      for (const std::string& folder : member->folders) {
        parts.push_back(folder);
        folders_.insert(parts);
      }
      if (!separatorSeen && !member->folders.empty()) {
        separator_ = name[name.find_first_of("\\/")];
        separatorSeen = true;
      }
    });
  } catch (const FileError& error) {
    if (error.Kind() != ErrorKind::NotFound) throw;
    count_ = 0;
    archiveNames_.clear();
  } catch (const FormatError&) {
    // Not an index of ours, or a damaged one: it decides nothing.
    count_ = 0;
    folders_.clear();
    separator_ = '\\';
    archiveNames_.clear();
    stagingNames_.clear();
  }
}

void PackIndex::ForEachName(const std::function<void(const std::string&)>& visit) const {
  const File file = fs_.OpenRead(path_);
  char bytes[kHeaderSize] = {};
  if (fs_.ReadAt(file, 0, bytes, kHeaderSize) < kHeaderSize ||
      std::memcmp(bytes, kIndexTag, 4) != 0) {
    throw FormatError("not an index file");
  }
  const VivHeader header = DecodeHeader(bytes);
  DirectoryWalk walk([&](std::int64_t offset, char* buffer,
                         std::size_t length) { return fs_.ReadAt(file, offset, buffer, length); },
                     header);
  VivEntry entry;
  while (walk.Next(entry)) visit(entry.Name);
}

std::string CanonicalName(std::string_view name) {
  std::string canonical(name);
  for (char& c : canonical) {
    if (c == '/') c = '\\';
  }
  return canonical;
}

}  // namespace quarnel
