// The folders an unpack writes members into: made as needed inside the output folder it holds,
// part by part, never through a link and never outside it.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/file_system.h"
#include "quarnel/paths.h"

namespace quarnel {

class MemberFolders {
 public:
  MemberFolders(FileSystem& fs, const Folder& output, bool outputMadeByThisRun)
      : fs_(fs), output_(output), outputMade_(outputMadeByThisRun) {}

  struct Reached {
    const Folder& folder;
    bool madeByThisRun;  // only this run's own files can stand there
  };
  // The folder the member goes into, made where it is missing. Throws FormatError where a
  // file stands in the way, FileError where a link does.
  Reached For(const MemberName& member, std::string_view name);
  // Whether the member's own name is a folder this run made for earlier members.
  bool IsMadeFolder(const MemberName& member) const;

 private:
  FileSystem& fs_;
  const Folder& output_;
  bool outputMade_;
  // Members of one folder mostly follow one another, so the last one reached is kept.
  Folder held_;
  std::vector<std::string> heldParts_;
  std::set<std::vector<std::string>> made_;
};

}  // namespace quarnel
