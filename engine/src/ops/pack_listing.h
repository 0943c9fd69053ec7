// Which files of the folder being packed become members, in the order the disk lists them,
// and what is left out: links (never followed), subfolders no member name of the index leads
// into, and the engine's own staging files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quarnel/file_system.h"
#include "quarnel/operation_log.h"
#include "pack_index.h"
#include "quarnel/paths.h"

namespace quarnel {

class PackListing {
 public:
  // `take` gets each member's name as the archive stores it (a file in a subfolder with the
  // index's separator between the parts), the file's own name, and the path shown for it; it
  // throws to stop.
  using Take = std::function<void(const std::string& name, const std::string& file,
                                  const std::string& shownPath)>;
  PackListing(FileSystem& fs, OperationLog& log, const PackIndex& index, const PackPaths& names,
              Take take)
      : fs_(fs), log_(log), index_(index), names_(names), take_(std::move(take)) {}

  void List(const Folder& import);

  bool IndexSeen() const { return indexSeen_; }
  // The first kLinksNamed links left out, and how many there were.
  static constexpr std::size_t kLinksNamed = 20;
  const std::vector<std::string>& LeftOutLinks() const { return leftOutLinks_; }
  int LinksLeftOut() const { return linksLeftOut_; }
  int LeftOutFolders() const { return leftOutFolders_; }

 private:
  void ListFolder(const Folder& folder, std::vector<std::string>& prefix);

  FileSystem& fs_;
  OperationLog& log_;
  const PackIndex& index_;
  const PackPaths& names_;
  Take take_;
  bool indexSeen_ = false;
  std::vector<std::string> leftOutLinks_;
  int linksLeftOut_ = 0;
  int leftOutFolders_ = 0;
};

// The archive's name of a file reached through `folders`, and the parts of such a name; empty
// where a part is not one plain name (the directory read back is not what was listed).
std::string PackedName(const std::vector<std::string>& folders, const std::string& file, char separator);
std::vector<std::string> PackedParts(const std::string& name, char separator);

}  // namespace quarnel
