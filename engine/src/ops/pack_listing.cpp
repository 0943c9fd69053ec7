#include "disk_helpers.h"
#include "pack_listing.h"

#include <algorithm>
#include <string_view>

#include "quarnel/viv_reader.h"
#include "run_guard.h"

namespace quarnel {

void PackListing::List(const Folder& import) {
  std::vector<std::string> prefix;
  ListFolder(import, prefix);
}

namespace {

// A folder's members and subfolders, their names end to end in one buffer, in the order the
// archive lists them: by name, upper-cased from a to z and compared byte by byte, a subfolder
// as its name with a "\\" after it. Taken depth first, that is the order of the full names,
// which Windows lists such a folder in, whatever order this disk gives.
class FolderNames {
 public:
  // `key`: the name as the archive stores it, where that differs from the listed one.
  void Add(std::string_view name, std::string_view key, bool folder) {
    // No file name of any system comes near the bound; a name past it is refused all the same,
    // never cut.
    if (name.size() > kLongest || key.size() > kLongest)
      throw FormatError("the name " + Printable(std::string(name)) + " is too long to pack");
    entries_.push_back({bytes_.size(), name.size(), key == name ? 0 : key.size(), folder});
    bytes_.append(name);
    if (key != name) bytes_.append(key);
  }
  void Sort() {
    std::sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
      const int order = Compare(Key(a), a.folder != 0, Key(b), b.folder != 0);
      return order != 0 ? order < 0 : Name(a) < Name(b);  // a fixed order for names alike in case
    });
  }
  std::size_t Size() const { return entries_.size(); }
  std::string_view Name(std::size_t i) const { return Name(entries_[i]); }
  bool IsFolder(std::size_t i) const { return entries_[i].folder != 0; }

 private:
  // Eight bytes a name beside its own: a folder of a million members is sorted in their names'
  // bytes and as many again.
  static constexpr std::size_t kLongest = (std::size_t{1} << 12) - 1;
  struct Entry {
    std::uint64_t at : 39;
    std::uint64_t nameLength : 12;
    std::uint64_t keyLength : 12;  // 0: the name is the key
    std::uint64_t folder : 1;
  };
  static_assert(sizeof(Entry) == 8);
  std::string_view Name(const Entry& e) const {
    return std::string_view(bytes_).substr(e.at, e.nameLength);
  }
  std::string_view Key(const Entry& e) const {
    return e.keyLength == 0
               ? Name(e)
               : std::string_view(bytes_).substr(std::size_t{e.at} + e.nameLength, e.keyLength);
  }
  static int Compare(std::string_view a, bool aFolder, std::string_view b, bool bFolder) {
    // The byte at `i` of the name upper-cased, with a folder's "\\" after it; -1 past the end.
    const auto at = [](std::string_view s, bool folder, std::size_t i) {
      if (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        return static_cast<int>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      }
      return i == s.size() && folder ? static_cast<int>('\\') : -1;
    };
    for (std::size_t i = 0;; ++i) {
      const int x = at(a, aFolder, i);
      const int y = at(b, bFolder, i);
      if (x != y) return x < y ? -1 : 1;
      if (x < 0) return 0;
    }
  }

  std::string bytes_;
  std::vector<Entry> entries_;
};

}  // namespace

void PackListing::ListFolder(const Folder& folder, std::vector<std::string>& prefix) {
  std::string shown = names_.importDirectory;
  for (const std::string& part : prefix) shown += part + kNativeRules.separator;
  // Where the archive is written into the folder being packed, what the pack writes there is
  // never a member of its own archive: an earlier run's output would swallow itself.
  const bool writesHere = fs_.StampOf(folder).SameObject(output_);
  std::vector<std::string> leftovers;
  FolderNames taken;
  fs_.List(folder, [&](const ListedEntry& entry) {
    const auto packedName = [&] {
      return index_.ArchiveName(PackedName(prefix, entry.name, index_.Separator()));
    };
    switch (entry.kind) {
      case PathKind::Link:
        // Not followed: a folder from a stranger could lead the pack to any file the user can
        // read. It is left out, and said so.
        links_.Add(shown + entry.name);
        present_(packedName());
        return;
      case PathKind::Folder:
        prefix.push_back(entry.name);
        if (index_.NamesFolder(prefix)) {
          taken.Add(entry.name, entry.name, true);
        } else if (!IsStagingName(entry.name)) {
          // A staging folder of ours is only ever left by a killed run: not the user's.
          ++leftOutFolders_;
        }
        prefix.pop_back();
        return;
      case PathKind::File: break;
      default:
        // A FIFO or a device would hang the run or stream without end.
        notRegular_.Add(shown + entry.name);
        present_(packedName());
        return;
    }
    if (writesHere && IsPackOutputName(names_, entry.name)) {
      // Our own staging files here may belong to a run under way, this one's included.
      if (!IsStagingName(entry.name)) ownOutput_.Add(shown + entry.name);
      return;
    }
    // What a run of ours left when it was killed is never a member, unless the index names a
    // member so: then it is the user's file like any other.
    if (IsStagingName(entry.name) &&
        !index_.ListsStagingName(PackedName(prefix, entry.name, '\\'))) {
      leftovers.push_back(entry.name);
      return;
    }
    if (prefix.empty() && entry.name == names_.indexName) {
      indexSeen_ = true;
      return;
    }
    const std::string stored = packedName();
    const std::size_t last = stored.rfind(index_.Separator());
    taken.Add(entry.name, std::string_view(stored).substr(last == std::string::npos ? 0 : last + 1),
              false);
  });
  if (!onlyLook_) {
    for (const std::string& name : leftovers) fs_.Remove(folder, name);
  }
  taken.Sort();
  for (std::size_t i = 0; i < taken.Size(); ++i) {
    const std::string name(taken.Name(i));
    if (taken.IsFolder(i)) {
      // Held, and reached without following a link: one swapped in since the listing is refused.
      const Folder held = fs_.OpenSubfolder(folder, {name});
      prefix.push_back(name);
      ListFolder(held, prefix);
      prefix.pop_back();
      continue;
    }
    take_(index_.ArchiveName(PackedName(prefix, name, index_.Separator())), name, shown + name);
    StopIfAsked(log_);
  }
}

std::string PackedName(const std::vector<std::string>& folders, const std::string& file,
                       char separator) {
  std::string name;
  for (const std::string& folder : folders) name += folder + separator;
  return name + file;
}

std::vector<std::string> PackedParts(const std::string& name, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = name.find(separator, start);
    std::string part =
        name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A "\\" would be read as a folder by an unpack, wherever it stands in a name.
    if (!IsPlainName(part) || part.find('\\') != std::string::npos) return {};
    parts.push_back(std::move(part));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace quarnel
