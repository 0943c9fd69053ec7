// Which files of the folder being packed become members, in the order the disk lists them,
// and what is left out: links (never followed), what is not a regular file, subfolders no
// member name of the index leads into, the engine's own staging files, and, in the folder the
// archive is written to, the archive itself with its backups.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "folder_names.h"
#include "pack_index.h"
#include "quarnel/file_system.h"
#include "quarnel/operation_log.h"
#include "quarnel/paths.h"

namespace quarnel {

class PackListing {
 public:
  // `take` gets each member's name as the archive stores it (a file in a subfolder with the
  // index's separator between the parts), the file's own name, and the path shown for it; it
  // throws to stop. `present` gets the archive's name of each entry left out that stands
  // where a member could: it is there, only not packed.
  using Take = std::function<void(const std::string& name, const std::string& file,
                                  const std::string& shownPath)>;
  using Present = std::function<void(const std::string& name)>;
  PackListing(FileSystem& fs, OperationLog& log, const PackIndex& index, const PackPaths& names,
              const Folder& output, Take take, Present present)
      : fs_(fs),
        log_(log),
        index_(index),
        names_(names),
        output_(fs.StampOf(output)),
        scratch_(fs, output),
        take_(std::move(take)),
        present_(std::move(present)) {}

  void List(const Folder& import);
  // Lists without removing what killed runs left: for a look that writes nothing.
  void OnlyLook() { onlyLook_ = true; }
  // Two entries of one folder whose names differ only in case (which one archive cannot hold
  // apart) end the listing with a FormatError naming them.
  void RefuseNamesAlike() { refuseAlike_ = true; }

  bool IndexSeen() const { return indexSeen_; }
  // What was left out: the first kNamed paths of each kind, and how many there were.
  static constexpr std::size_t kNamed = 20;
  struct LeftOut {
    std::vector<std::string> named;
    int count = 0;
    void Add(const std::string& path) {
      if (named.size() < kNamed) named.push_back(path);
      ++count;
    }
  };
  const LeftOut& Links() const { return links_; }
  const LeftOut& NotRegular() const { return notRegular_; }
  const LeftOut& OwnOutput() const { return ownOutput_; }
  int LeftOutFolders() const { return leftOutFolders_; }

 private:
  void ListFolder(const Folder& folder, std::vector<std::string>& prefix);

  FileSystem& fs_;
  OperationLog& log_;
  const PackIndex& index_;
  const PackPaths& names_;
  FileStamp output_;
  // Where a folder of many names is sorted; a look that writes nothing sorts in memory.
  NameScratch scratch_;
  Take take_;
  Present present_;
  bool indexSeen_ = false;
  bool onlyLook_ = false;
  bool refuseAlike_ = false;
  LeftOut links_;
  LeftOut notRegular_;
  LeftOut ownOutput_;
  int leftOutFolders_ = 0;
};

// The archive's name of a file reached through `folders`, and the parts of such a name; empty
// where a part is not one plain name (the directory read back is not what was listed).
std::string PackedName(const std::vector<std::string>& folders, const std::string& file,
                       char separator);
std::vector<std::string> PackedParts(const std::string& name, char separator);

}  // namespace quarnel
