#include "disk_helpers.h"
#include "pack_listing.h"

#include <string_view>

#include "folder_names.h"
#include "run_guard.h"

namespace quarnel {

void PackListing::List(const Folder& import) {
  std::vector<std::string> prefix;
  ListFolder(import, prefix);
}

void PackListing::ListFolder(const Folder& folder, std::vector<std::string>& prefix) {
  std::string shown = names_.importDirectory;
  for (const std::string& part : prefix) shown += part + kNativeRules.separator;
  // Where the archive is written into the folder being packed, what the pack writes there is
  // never a member of its own archive: an earlier run's output would swallow itself.
  const bool writesHere = fs_.StampOf(folder).SameObject(output_);
  std::vector<std::string> leftovers;
  FolderNames taken(onlyLook_ ? nullptr : &scratch_);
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
  std::string previous;
  taken.Visit([&](std::string_view listed, bool isFolder) {
    const std::string name(listed);
    // Names alike but for case come one after the other.
    if (refuseAlike_ && !previous.empty() && SameMemberName(previous, name)) {
      throw FormatError("the folder " + Printable(shown) + " holds both \"" + Printable(previous) +
                        "\" and \"" + Printable(name) + "\", which an archive cannot hold apart");
    }
    previous = name;
    if (isFolder) {
      // Held, and reached without following a link: one swapped in since the listing is refused.
      const Folder held = fs_.OpenSubfolder(folder, {name});
      prefix.push_back(name);
      ListFolder(held, prefix);
      prefix.pop_back();
      return;
    }
    take_(index_.ArchiveName(PackedName(prefix, name, index_.Separator())), name, shown + name);
    StopIfAsked(log_);
  });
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
