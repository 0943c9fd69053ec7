// The packer's directory image: header and entries in one buffer, as they lie in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "quarnel/viv_format.h"

namespace quarnel {

// The packer's directory as one buffer laid out as in the file: entries appended, their
// fields patched in place.
class DirectoryImage {
 public:
  std::vector<char>& Bytes() { return bytes_; }
  const std::vector<char>& Bytes() const { return bytes_; }
  std::size_t Length() const { return bytes_.size(); }

  void SetHeader(const VivHeader& header);
  // An entry with room for Offset and Size, then the name and its 0 byte.
  void AppendEntry(std::string_view name);
  void WriteEntryFields(std::size_t entryStart, std::int32_t offset, std::int32_t size);

 private:
  std::vector<char> bytes_;
};

}  // namespace quarnel
