/*
 * Builds the text of log lines and holds the list of file paths that goes with them. LoggedFiles
 * gives each added path a number and hands the path back by it; the placeholder takes 0, so files
 * begin at 1. Its public calls take the lock, while Keep relies on its caller holding it. The
 * string helpers come together in a member's line, where the name is escaped before it is padded,
 * so that the columns fit what is shown.
 */
#include "quarnel/operation_log.h"

#include <mutex>
#include <stdexcept>
#include <utility>

namespace quarnel {
namespace {

// What a fixed-pitch list shows of the text: one column a character where it is UTF-8, one a
// byte otherwise (shown as Latin-1).
std::size_t ShownWidth(std::string_view text) {
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80         ? 1
                               : (lead >> 5) == 6  ? 2
                               : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4
                                                   : 0;
    // One malformed or cut-off sequence makes the whole text count by bytes: 61 C3 A9 gives 2
    // columns, while in 61 E9 the last byte announces three, runs past the end, and the size 2 is
    // returned.
    if (length == 0 || i + length > text.size()) return text.size();
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return text.size();
    }
    i += length;
    ++characters;
  }
  return characters;
}

// `left` puts the text first and the fill after it. A text wider than `width` is never cut; it
// pushes the rest of the line along.
void AppendPadded(std::string& line, std::string_view text, std::size_t width, bool left) {
  const std::size_t shown = ShownWidth(text);
  const std::size_t fill = shown < width ? width - shown : 0;
  if (!left) line.append(fill, ' ');
  line.append(text);
  if (left) line.append(fill, ' ');
}

}  // namespace

void AppendSelected(OperationLog& log, std::string_view text) { log.AppendLine(text, 0, true); }

Outcome FailWith(OperationLog& log, std::string_view line, std::string_view reason) {
  try {
    // The line has to go in first, as the reason is attached to whichever line is last.
    AppendSelected(log, line);
    log.ExplainLastLine(reason);
  } catch (...) {
    // Said from the operations' one catch: there is nobody left to tell of a driver's failure.
  }
  return Outcome::Failed;
}

LoggedFiles::LoggedFiles(std::string placeholder) : placeholder_(std::move(placeholder)) {
  Clear();
}

LoggedFiles::LoggedFiles(LoggedFiles&& other) noexcept {
  // Only the source is locked, as no other thread can reach an object still being built.
  const std::lock_guard<std::mutex> hold(other.lock_);
  placeholder_ = std::move(other.placeholder_);
  folders_ = std::move(other.folders_);
  names_ = std::move(other.names_);
  count_ = other.count_;
  keep_ = other.keep_;
}

LoggedFiles LoggedFiles::Counting() {
  LoggedFiles files;
  // Set before Clear, which would otherwise keep the placeholder once more.
  files.keep_ = false;
  files.Clear();  // nor the placeholder: its block alone is a megabyte
  return files;
}

void LoggedFiles::Keep(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  const std::string_view folder =
      cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
  // The folder keeps its separator, so At only has to join the two: "out/a.viv" is held as "out/"
  // and "a.viv". A run of files from one folder shares one entry, but only the last entry is
  // compared, so a folder come back to later is stored again.
  if (folders_.empty() || folders_.back() != folder) folders_.emplace_back(folder);
  names_.Append(path.substr(folder.size()), static_cast<std::int32_t>(folders_.size() - 1));
}

std::int32_t LoggedFiles::Add(std::string_view path) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (keep_) Keep(path);
  return count_++;
}

std::string LoggedFiles::At(std::int32_t index) const {
  const std::lock_guard<std::mutex> hold(lock_);
  // A counting list holds no names, so 0 is answered from the placeholder and any other index
  // throws, even one Add returned.
  if (!keep_ && index == 0) return placeholder_;
  if (index < 0 || static_cast<std::size_t>(index) >= names_.Count()) {
    throw std::out_of_range("no logged file " + std::to_string(index));
  }
  const auto at = static_cast<std::size_t>(index);
  std::string path = folders_[static_cast<std::size_t>(names_.Tag(at))];
  path += names_.Text(at);
  return path;
}

std::int32_t LoggedFiles::Count() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return count_;
}

void LoggedFiles::Clear() {
  const std::lock_guard<std::mutex> hold(lock_);
  // Swapped with empty ones, so the memory goes back rather than staying reserved.
  std::vector<std::string>().swap(folders_);
  names_.Clear();
  if (keep_) Keep(placeholder_);
  // The placeholder is counted even where it is not kept, so numbering is the same in both modes.
  count_ = 1;
}

std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, which leaves UTF-8 names readable; an escape byte, 0x1B,
    // becomes "\x1b".
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    switch (c) {
      case '\n': shown += "\\n"; break;
      case '\r': shown += "\\r"; break;
      case '\t': shown += "\\t"; break;
      default: {
        static constexpr char kDigits[] = "0123456789abcdef";
        shown += "\\x";
        shown += kDigits[byte >> 4];
        shown += kDigits[byte & 0xF];
      }
    }
  }
  return shown;
}

std::string GroupedCount(std::int64_t count) {
  std::string digits = std::to_string(count < 0 ? -count : count);
  // Working from the right keeps the positions still to come valid: 1234567 gets a comma at 4,
  // then at 1, giving 1,234,567. The position is signed so that it can fall below 0 for short
  // numbers.
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  }
  return count < 0 ? "-" + digits : digits;
}

std::string FormatMemberLine(int number, std::string_view verb, std::string_view name,
                             std::int64_t size) {
  std::string line;
  line.reserve(verb.size() + name.size() + 40);
  AppendPadded(line, std::to_string(number), 2, false);
  // The verb goes in as it is, so it must bring its own spaces on both sides.
  line.append(verb);
  AppendPadded(line, Printable(name), 16, true);
  line.append("  ");
  AppendPadded(line, std::to_string(size), 8, false);
  line.append(" bytes");
  return line;
}

}  // namespace quarnel
