// One folder's members and subfolders, given back in the order the archive lists them: by
// name, upper-cased from a to z and compared byte by byte, a subfolder by its own name, as
// Windows lists such a tree folder by folder ("object" and what it holds before
// "objectcreationlist.ini"), whatever order this disk gives. A folder of many names is sorted in
// bounded memory: its names go to a scratch file in sorted runs, merged as they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/file_system.h"
#include "staged_file.h"

namespace quarnel {

// The scratch file the sorted runs of a listing's folders go to: made in `folder` (the one the
// run writes in) when the first folder needs it, and gone with this object.
class NameScratch {
 public:
  NameScratch(FileSystem& fs, const Folder& folder) : fs_(fs), folder_(folder) {}
  FileSystem& Disk() { return fs_; }
  const File& Get();
  std::int64_t End() const { return end_; }
  void Append(const char* data, std::size_t size);
  // A folder done with its runs gives their room back; a subfolder's runs follow its parent's.
  void RewindTo(std::int64_t end) { end_ = end; }

 private:
  FileSystem& fs_;
  const Folder& folder_;
  std::optional<StagedFile> file_;
  std::int64_t end_ = 0;
};

class FolderNames {
 public:
  // Memory for the names held at once, beside the scratch's buffers.
  static constexpr std::size_t kHeldBytes = std::size_t{1} << 20;
  // `scratch`: null keeps every name in memory (a look that writes nothing).
  explicit FolderNames(NameScratch* scratch, std::size_t heldBytes = kHeldBytes)
      : scratch_(scratch), heldBytes_(heldBytes) {}

  // `key`: the name as the archive stores it, where that differs from the listed one.
  void Add(std::string_view name, std::string_view key, bool folder);
  // Each name once, in order. `visit` may list a subfolder with a FolderNames of its own.
  using Visitor = std::function<void(std::string_view name, bool folder)>;
  void Visit(const Visitor& visit);

 private:
  // Eight bytes a name beside its own bytes.
  static constexpr std::size_t kLongest = (std::size_t{1} << 12) - 1;
  struct Entry {
    std::uint64_t at : 39;
    std::uint64_t nameLength : 12;
    std::uint64_t keyLength : 12;  // 0: the name is the key
    std::uint64_t folder : 1;
  };
  static_assert(sizeof(Entry) == 8);
  struct Run {
    std::int64_t begin;
    std::int64_t end;
  };
  class RunReader;

  std::string_view Name(const Entry& e) const {
    return std::string_view(bytes_).substr(e.at, e.nameLength);
  }
  std::string_view Key(const Entry& e) const {
    return e.keyLength == 0
               ? Name(e)
               : std::string_view(bytes_).substr(std::size_t{e.at} + e.nameLength, e.keyLength);
  }
  void Sort();
  void Spill();
  void Merge(const Visitor& visit);

  NameScratch* scratch_;
  std::size_t heldBytes_;
  std::string bytes_;
  std::vector<Entry> entries_;
  std::vector<Run> runs_;
  std::int64_t scratchStart_ = -1;  // where this folder's runs begin, once there are any
};

}  // namespace quarnel
