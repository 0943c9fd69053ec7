// The members of an archive, or of a folder read as CreateArchive would pack it, with a way to
// read each one's bytes: what a comparison and a search go through. Read only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quarnel/file_system.h"
#include "quarnel/viv_reader.h"

namespace quarnel {

class MemberSource {
 public:
  struct Entry {
    std::string name;  // as the archive stores it, or as a pack of the folder would
    std::int64_t offset = 0;
    std::int64_t size = 0;
    std::string path;  // a folder's file
  };
  // An archive of the family, or a folder (every regular file at any depth, links left out).
  // Throws FileError or FormatError with the reason.
  MemberSource(FileSystem& fs, const std::string& path);

  bool IsFolder() const { return folder_; }
  const std::vector<Entry>& Entries() const { return entries_; }
  // Up to `length` bytes of the entry from `from`, fewer only at its end.
  std::size_t Read(const Entry& entry, std::int64_t from, char* buffer, std::size_t length);
  // Whether its first bytes are a RefPack stream's header.
  bool LooksCompressed(const Entry& entry);
  // The whole entry, decoded where it is compressed with RefPack and decodes.
  std::string ReadDecoded(const Entry& entry, bool* compressed = nullptr);

 private:
  FileSystem& fs_;
  bool folder_ = false;
  OpenedArchive archive_;
  std::vector<Entry> entries_;
  // The folder's file read last, held open for the reads of it that follow.
  std::string openPath_;
  File open_;
};

// The archives of the family in a folder (not below it), in the order Windows lists them.
std::vector<std::string> ArchivesInFolder(FileSystem& fs, const std::string& folder);

}  // namespace quarnel
