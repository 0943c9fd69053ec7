/*
 * Spools an archive's directory into the front of its file through one buffer, then streams it
 * back while offsets and sizes are filled in. Entries are appended first, and removals or extra
 * bytes come after the listing. From the first Next on, the same buffer carries the finished
 * entries back over their old places, and the header goes in last.
 */
#include "pack_directory.h"

#include <algorithm>
#include <vector>

namespace quarnel {
namespace {

constexpr std::size_t kBufferSize = std::size_t{128} << 10;

}  // namespace

SpooledDirectory::SpooledDirectory(FileSystem& fs, const File& file) : fs_(fs), file_(file) {}

std::int64_t SpooledDirectory::Append(std::string_view name) {
  const std::int64_t start = end_;
  buffer_.AppendEntry(name);
  end_ += static_cast<std::int64_t>(kEntryFixedSize + name.size() + 1);
  ++count_;
  // Tested after the append, so the buffer may pass the limit by one entry but an entry is never
  // split between two writes.
  if (buffer_.Length() >= kBufferSize) Flush();
  return start;
}

void SpooledDirectory::Flush() {
  if (buffer_.Length() == 0) return;
  fs_.WriteAt(file_, bufferStart_, buffer_.Bytes().data(), buffer_.Length());
  bufferStart_ += static_cast<std::int64_t>(buffer_.Length());
  buffer_.Bytes().clear();
}

void SpooledDirectory::EndListing() { Flush(); }

void SpooledDirectory::Remove(std::int64_t start, std::size_t nameLength) {
  const auto length = static_cast<std::int64_t>(kEntryFixedSize + nameLength + 1);
  std::vector<char> chunk(kBufferSize);
  for (std::int64_t from = start + length; from < end_;) {
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), end_ - from));
    const std::size_t got = fs_.ReadAt(file_, from, chunk.data(), wanted);
    if (got != wanted) throw FileError("cannot read back", file_.Path(), ErrorKind::CutShort);
    fs_.WriteAt(file_, from - length, chunk.data(), got);
    from += static_cast<std::int64_t>(got);
  }
  end_ -= length;
  --count_;
  bufferStart_ = end_;
  fs_.Truncate(file_, end_);
}

void SpooledDirectory::AppendBytes(const File& from, std::int64_t offset, std::int64_t length) {
  if (length <= 0) return;
  Flush();
  fs_.CopyRange(from, offset, file_, end_, length);
  end_ += length;
  bufferStart_ = end_;
}

bool SpooledDirectory::Next(VivEntry& entry) {
  if (!walk_) {
    Flush();
    // Finished entries keep their length, as only the fields change, so writing restarts right
    // after the header.
    bufferStart_ = kHeaderSize;
    VivHeader header;
    header.EntryCount = count_;
    header.DirectorySize = static_cast<std::int32_t>(end_);
    walk_.emplace([this](std::int64_t offset, char* bytes,
                         std::size_t length) { return fs_.ReadAt(file_, offset, bytes, length); },
                  header);
  }
  if (!walk_->Next(entry)) return false;
  // Written back with its fields behind the walk, which reads only ahead of it.
  current_ = buffer_.Length();
  buffer_.AppendEntry(entry.Name);
  return true;
}

void SpooledDirectory::SetFields(std::int32_t offset, std::int32_t size) {
  buffer_.WriteEntryFields(current_, offset, size);
  // Flushed here and not in Next: the entry must have its fields before it leaves the buffer, and
  // current_ means nothing once that is cleared.
  if (buffer_.Length() >= kBufferSize) Flush();
}

void SpooledDirectory::Finish(const char (&header)[kHeaderSize]) {
  Flush();
  fs_.WriteAt(file_, 0, header, kHeaderSize);
}

}  // namespace quarnel
