// A large copy on Windows: the source read past the system's cache, in large aligned blocks
// on a second handle to the same open file, so a save of a large archive neither fills the
// cache with the earlier archive nor copies it twice in memory.
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "copy_windows.h"
#include "disk_helpers.h"
#include "nt_windows.h"

namespace quarnel {
namespace {

// Reads past the cache must start and end on the volume's sector boundaries; this is a
// multiple of every sector size in use.
constexpr std::int64_t kAlignment = 64 * 1024;
constexpr std::size_t kBlock = std::size_t{8} << 20;

struct Unbuffered {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ~Unbuffered() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

struct Aligned {
  char* bytes = nullptr;
  ~Aligned() {
    if (bytes) ::VirtualFree(bytes, 0, MEM_RELEASE);
  }
};

}  // namespace

void CopyLarge(FileSystem& fs, const File& from, std::int64_t fromOffset, const File& to,
               std::int64_t toOffset, std::int64_t length) {
  Unbuffered source;
  Aligned buffer;
  if (length >= kLargeCopy) {
    source.handle = ::ReOpenFile(reinterpret_cast<HANDLE>(from.Native()), GENERIC_READ,
                                 nt::kShareAll, FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN);
    buffer.bytes = static_cast<char*>(
        ::VirtualAlloc(nullptr, kBlock, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  }
  // Where the system allows neither (a share, a small copy), the copy goes through the cache.
  if (source.handle == INVALID_HANDLE_VALUE || buffer.bytes == nullptr) {
    CopyThroughBuffer(fs, from, fromOffset, to, toOffset, length);
    return;
  }
  while (length > 0) {
    const std::int64_t start = fromOffset - fromOffset % kAlignment;
    const auto skip = static_cast<std::size_t>(fromOffset - start);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(start);
    at.OffsetHigh = static_cast<DWORD>(start >> 32);
    DWORD got = 0;
    if (!::ReadFile(source.handle, buffer.bytes, static_cast<DWORD>(kBlock), &got, &at) &&
        ::GetLastError() != ERROR_HANDLE_EOF) {
      const DWORD code = ::GetLastError();
      throw FileError("cannot read", from.Path(), KindOfSystemError(static_cast<int>(code)),
                      static_cast<int>(code));
    }
    // The file's end ends the last read early.
    if (got <= skip) throw FileError("cannot read all of", from.Path(), ErrorKind::CutShort);
    const auto useful =
        static_cast<std::size_t>(std::min<std::int64_t>(length, std::int64_t{got} - skip));
    fs.WriteAt(to, toOffset, buffer.bytes + skip, useful);
    fromOffset += static_cast<std::int64_t>(useful);
    toOffset += static_cast<std::int64_t>(useful);
    length -= static_cast<std::int64_t>(useful);
  }
}

}  // namespace quarnel
