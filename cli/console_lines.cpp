#include "console_lines.h"

namespace quarnel {

namespace {

// Where the bytes stop being whole characters: before a lead byte whose continuation bytes
// have not all come yet.
std::size_t WholeCharacters(std::string_view bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[size - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t needs = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needs > back ? size - back : size;
  }
  return size;
}

}  // namespace

void ConsoleLines::Take(std::string_view bytes, bool idle) {
  pending_.append(bytes);
  // The line end goes with its line; with none at all, npos + 1 is 0.
  const std::size_t end = idle ? WholeCharacters(pending_) : pending_.rfind('\n') + 1;
  if (end == 0) return;
  show_(std::string_view(pending_).substr(0, end));
  pending_.erase(0, end);
}

void ConsoleLines::Finish() {
  if (!pending_.empty()) show_(pending_);
  pending_.clear();
}

}  // namespace quarnel
