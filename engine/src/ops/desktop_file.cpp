/*
 * Sorts a path into index, archive, other or missing: the extension decides where it can, and the
 * first four bytes are read only where it cannot.
 */
#include "quarnel/file_system.h"
#include "quarnel/system.h"

#include "quarnel/paths.h"
#include "quarnel/viv_format.h"

namespace quarnel {

DesktopFile ClassifyByName(std::string_view path, const PathRules& rules) {
  const std::string extension = UpperCase(ExtensionOf(path, rules));
  if (extension == ".IDX") return DesktopFile::Index;
  if (extension == ".VIV") return DesktopFile::Archive;
  return DesktopFile::Other;
}

DesktopFile ClassifyDesktopFile(FileSystem& fs, const std::string& path) {
  File file;
  try {
    // Opened before the name is looked at, so a path that cannot be opened is Missing even where
    // it ends in .VIV.
    file = fs.OpenRead(path);
  } catch (const FileError&) {
    return DesktopFile::Missing;
  }
  if (const DesktopFile named = ClassifyByName(path); named != DesktopFile::Other) return named;
  char tag[4] = {};
  try {
    if (HasArchiveTag(tag, fs.ReadAt(file, 0, tag, sizeof tag))) return DesktopFile::Archive;
  } catch (const FileError&) {
    // Unreadable: not known to be an archive, so it is no file of ours.
  }
  return DesktopFile::Other;
}

}  // namespace quarnel
