// The packer's directory, kept in the temporary archive rather than in memory: entries go out
// through one buffer while the folder is listed and come back through one while the members
// are copied, so a million members take no more memory than five.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "directory_image.h"
#include "quarnel/file_system.h"
#include "quarnel/viv_format.h"
#include "quarnel/viv_reader.h"

namespace quarnel {

class SpooledDirectory {
 public:
  SpooledDirectory(FileSystem& fs, const File& file);

  // Listing: an entry with room for Offset and Size; returns where it starts in the file.
  std::int64_t Append(std::string_view name);
  // Writes what is buffered; the directory is complete on disk.
  void EndListing();
  // Takes out the entry at `start` (after EndListing), moving the rest down.
  void Remove(std::int64_t start, std::size_t nameLength);
  // After the entries (and after any Remove): `length` bytes of `from` at `offset`, which the
  // directory's size counts and the walk of its entries passes over.
  void AppendBytes(const File& from, std::int64_t offset, std::int64_t length);

  std::int64_t Size() const { return end_; }  // DirectorySize
  std::int32_t Count() const { return count_; }

  // Copying: the entries again, in order. SetFields fills in the one Next gave last.
  bool Next(VivEntry& entry);
  void SetFields(std::int32_t offset, std::int32_t size);
  // Writes the entries still buffered, then the header's bytes.
  void Finish(const char (&header)[kHeaderSize]);

 private:
  void Flush();

  FileSystem& fs_;
  const File& file_;
  std::int64_t end_ = kHeaderSize;
  std::int32_t count_ = 0;
  DirectoryImage buffer_;  // the entries from bufferStart_ on, not yet written
  std::int64_t bufferStart_ = kHeaderSize;
  std::size_t current_ = 0;  // the last entry Next gave, in the buffer
  std::optional<DirectoryWalk> walk_;
};

}  // namespace quarnel
