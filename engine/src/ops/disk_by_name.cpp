// The disk by name, for the front ends: each call opens what it names, and each failure is a
// Result naming the file.
#include "disk_helpers.h"
#include "quarnel/file_system.h"
#include "quarnel/paths.h"
#include "quarnel/system.h"
#include "result_of.h"

namespace quarnel {

Result StampAt(const std::string& path, FileStamp& stamp, FileSystem& fs) {
  return ResultOf(path, [&] { stamp = fs.StampOf(fs.OpenRead(path)); });
}

Result ReadFileAt(const std::string& path, std::int64_t from, char* buffer, std::size_t length,
                  std::size_t& got, FileSystem& fs) {
  // Cleared first, so a failed open or read leaves no count from an earlier call.
  got = 0;
  return ResultOf(path, [&] { got = fs.ReadAt(fs.OpenRead(path), from, buffer, length); });
}

Result MakeFreshFolder(const std::string& parent, std::string_view prefix, std::string& made,
                       FileSystem& fs) {
  return ResultOf(parent, [&] {
    const Folder root = fs.OpenFolder(parent);
    // A false from MakeFolder draws new digits and tries again, so `made` only ever names a folder
    // this call created.
    std::string name = std::string(prefix) + FreshDigits();
    while (!fs.MakeFolder(root, name)) name = std::string(prefix) + FreshDigits();
    made = WithTrailingSeparator(parent) + name;
  });
}

Result WriteNewFile(const std::string& folder, const std::string& name, const ByteSource& source,
                    FileStamp& written, FileSystem& fs) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  Result read;
  const Result result = ResultOf(PathInside(folder, name), [&] {
    const File file = fs.CreateExclusive(fs.OpenFolder(folder), name);
    if (!file.IsOpen()) {
      throw FileError("cannot create", PathInside(folder, name), ErrorKind::Exists);
    }
    std::string buffer(kChunk, '\0');
    // `done` is the offset in the source and in the file alike, so short reads leave no gaps:
    // reads of 1048576, 10 and 0 bytes make a file of 1048586.
    for (std::int64_t done = 0;;) {
      std::size_t got = 0;
      read = source(done, buffer.data(), buffer.size(), got);
      if (!read || got == 0) break;
      fs.WriteAt(file, done, buffer.data(), got);
      done += static_cast<std::int64_t>(got);
    }
    if (!read) return;
    fs.Flush(file);
    written = fs.StampOf(file);
  });
  // A failed source ends the lambda without a throw, so `result` alone would report success;
  // `read` goes back instead, and `written` is left as it was. Where the disk fails, `read` still
  // holds the last good read and `result` carries the error.
  return read ? result : read;
}

}  // namespace quarnel
