// Header check and directory walk on an in-memory archive, with what the unpacker derives from
// each entry.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quarnel/operation_log.h"
#include "quarnel/paths.h"
#include "quarnel/viv_reader.h"

namespace {
constexpr std::size_t kMaxInput = 1 << 16;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarnel;
  if (size > kMaxInput) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  if (!HasArchiveTag(bytes, size) || size < kHeaderSize) return 0;
  const VivHeader header = DecodeHeader(bytes);
  if (header.DirectorySize < static_cast<std::int32_t>(kHeaderSize) ||
      static_cast<std::size_t>(header.DirectorySize) > size) {
    return 0;
  }
  DirectoryWalk walk(
      [&](std::int64_t offset, char* buffer, std::size_t length) -> std::size_t {
        if (offset < 0 || static_cast<std::size_t>(offset) > size) __builtin_trap();
        const std::size_t n = std::min(length, size - static_cast<std::size_t>(offset));
        std::memcpy(buffer, bytes + offset, n);
        return n;
      },
      header);
  VivEntry entry;
  try {
    for (int i = 1; walk.Next(entry); ++i) {
      const auto member = SplitMemberName(entry.Name);
      if (member) {
        // Whatever the name, the path stays below the folder it was joined to.
        const std::string path = MemberPath("/out/", *member);
        if (path.compare(0, 5, "/out/") != 0 || path.find("/../") != std::string::npos) {
          __builtin_trap();
        }
      }
      // No control byte reaches a log line.
      const std::string line = FormatMemberLine(i, " Exporting ", entry.Name, entry.Size);
      for (const char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) __builtin_trap();
      }
    }
  } catch (const FormatError&) {
  }
  return 0;
}
