// Header check and directory walk on an in-memory image, with what the unpacker derives from
// each entry.
#include <cstddef>
#include <cstdint>

#include "operation_log.h"
#include "paths.h"
#include "viv_format.h"

namespace {
constexpr std::size_t kMaxInput = 1 << 16;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarnel;
  if (size > kMaxInput) return 0;
  DirectoryImage image;
  image.Bytes().assign(data, data + size);
  if (!HasArchiveTag(image.Bytes().data(), size) || size < kHeaderSize) return 0;
  const VivHeader header = image.Header();
  image.Seek(kHeaderSize);
  VivEntry entry;
  for (std::int32_t i = 0; i < header.EntryCount && image.ReadEntry(entry); ++i) {
    if (image.Cursor() > image.Length()) __builtin_trap();
    const auto member = SplitMemberName(entry.Name);
    if (member) {
      // Whatever the name, the path stays below the folder it was joined to.
      const std::string path = MemberPath("/out/", *member);
      if (path.compare(0, 5, "/out/") != 0 || path.find("/../") != std::string::npos) {
        __builtin_trap();
      }
    }
    (void)FormatMemberLine(i + 1, " Exporting ", entry.Name, entry.Size);
  }
  return 0;
}
