#include "member_folders.h"

#include "quarnel/operation_log.h"
#include "quarnel/viv_reader.h"

namespace quarnel {

const Folder& MemberFolders::For(const MemberName& member, std::string_view name) {
  if (member.folders.empty()) return output_;
  if (!held_.IsOpen() || member.folders != heldParts_) {
    Folder current;
    std::vector<std::string> parts;
    for (const std::string& part : member.folders) {
      const Folder& at = parts.empty() ? output_ : current;
      parts.push_back(part);
      // Made where nothing stands; whatever stands there is then opened as a folder, which
      // refuses a link.
      if (made_.count(parts) == 0 && fs_.MakeFolder(at, part)) made_.insert(parts);
      try {
        current = fs_.OpenSubfolder(at, {part});
      } catch (const FileError& error) {
        if (error.Kind() != ErrorKind::NotFolder) throw;
        throw FormatError("the member \"" + Printable(name) + "\" needs the folder " +
                          Printable(PathInside(at.Path(), part)) + ", where a file stands");
      }
    }
    held_ = std::move(current);
    heldParts_ = member.folders;
  }
  return held_;
}

bool MemberFolders::NeedsNoLookup(const MemberName& member) const {
  if (!member.folders.empty()) return made_.count(member.folders) != 0;
  return outputMade_ || (outputKnown_ && outputNames_.count(member.file) == 0);
}

bool MemberFolders::IsMadeFolder(const MemberName& member) const {
  if (made_.empty()) return false;
  std::vector<std::string> parts = member.folders;
  parts.push_back(member.file);
  return made_.count(parts) != 0;
}

}  // namespace quarnel
