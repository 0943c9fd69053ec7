// What a pack takes from its index file. The index's contents decide only two things: which
// subfolders the pack descends into (those its member names lead through), and which of its
// members the pack reports missing. An index it cannot read decides nothing: the pack then
// packs the folder's own files, as it does for an index of plain names.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/file_system.h"
#include "quarnel/viv_format.h"
#include "quarnel/viv_reader.h"

namespace quarnel {

// A name's parts joined with "\\", whichever separator it has, for comparing names.
std::string CanonicalName(std::string_view name);

class PackIndex {
 public:
  PackIndex(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  // Reads it. One that is missing, not an index or damaged decides nothing; a failure of the
  // disk throws.
  void Read();

  // How many members it lists; 0 when it could not be read.
  std::int32_t Count() const { return count_; }
  // Whether a member name leads through the folder reached by `parts` from the index's own.
  bool NamesFolder(const std::vector<std::string>& parts) const {
    return everyFolder_ || folders_.count(parts) != 0;
  }
  // Every folder of the tree is descended into: a new archive of a whole folder tree.
  void TakeEveryFolder() { everyFolder_ = true; }
  // What goes between a name's parts in the archive: as the index writes them, "\\" if it
  // writes none.
  char Separator() const { return separator_; }

  // The archive's own bytes for a name as the disk lists it, where the two differ (an 8-bit
  // name that Windows shows in UTF-8): packed back, the name is what the archive had.
  const std::string& ArchiveName(const std::string& listed) const {
    const auto found = archiveNames_.find(listed);
    return found == archiveNames_.end() ? listed : found->second;
  }

  // Whether it lists a member of this name (with "\\" between its parts) whose file has the
  // form of the engine's staging files: such a file is a member, not a leftover.
  bool ListsStagingName(const std::string& name) const {
    return stagingNames_.count(CanonicalName(name)) != 0;
  }

  // Each member name it lists, again from the file, so its names are never all in memory.
  void ForEachName(const std::function<void(const std::string&)>& visit) const;

  const std::string& Path() const { return path_; }
  // Which way the archive it came from wrote its size field, as its header and entries show;
  // false, leaving `variant` as it is, where they show none.
  bool SizeWay(ArchiveVariant& variant) const;
  // How the archive it came from laid its members out, as its entries' offsets show (the gap's
  // bytes unknown); false where it lists none.
  bool Layout(ArchiveLayout& layout) const;
  // The bytes its archive's packer left after the last entry, within the header's size (a
  // mark such as "L253"): where they start in the index, and how many.
  std::int64_t MarkStart() const { return entriesEnd_; }
  std::int64_t MarkLength() const {
    return read_ ? std::max<std::int64_t>(directorySize_ - entriesEnd_, 0) : 0;
  }

 private:
  void Forget();

  FileSystem& fs_;
  std::string path_;
  std::int32_t count_ = 0;
  std::set<std::vector<std::string>> folders_;
  char separator_ = '\\';
  std::map<std::string, std::string> archiveNames_;
  std::set<std::string> stagingNames_;
  // Of its header and entries, once read whole.
  char sizeField_[4] = {};
  std::int64_t directorySize_ = 0;
  std::int64_t entriesEnd_ = 0;
  std::int64_t sizes_ = 0;    // of every member
  std::int64_t lastEnd_ = 0;  // where the member that ends last ends: the archive's length
  bool read_ = false;
  bool everyFolder_ = false;
  LayoutFinder layout_;
};

}  // namespace quarnel
