// What the operations report through, how a call ends, and the registry of the files the log's
// lines name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

// Many short texts kept end to end in blocks of a megabyte, each with a number beside it: a
// text costs its bytes and twelve more. Nothing already kept is ever moved, so a log of a
// million lines leaves no freed copies of itself behind as it grows; Clear gives it all back.
class PackedTexts {
 public:
  void Append(std::string_view text, std::int32_t tag);
  std::size_t Count() const { return count_; }
  // Empty, and 0, outside the texts kept.
  std::string_view Text(std::size_t index) const;
  std::int32_t Tag(std::size_t index) const { return index < count_ ? At(index).tag : 0; }
  void Clear();

 private:
  struct Entry {
    std::uint32_t block;
    std::uint32_t offset;  // a text ends where the next one of its block starts
    std::int32_t tag;
  };
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  static constexpr std::size_t kChunkEntries = std::size_t{1} << 16;
  const Entry& At(std::size_t index) const {
    return chunks_[index / kChunkEntries][index % kChunkEntries];
  }

  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t used = 0;
  };
  std::vector<Block> blocks_;
  std::vector<std::unique_ptr<Entry[]>> chunks_;
  std::size_t count_ = 0;
};

// Implemented by each driver: the window's list, the command line's output, the tests'
// recorder. Lines are only ever appended.
class OperationLog {
 public:
  virtual ~OperationLog() = default;
  // link 0 names no file; k >= 1 is an index into LoggedFiles. `followed`: a step the run has
  // reached (a member, a stage, its end), where a window puts the selection while the user
  // follows the log's tail; other lines (blank ones, details) leave it where it is.
  virtual void AppendLine(std::string_view text, std::int32_t link = 0, bool followed = false) = 0;
  // Why the run ended with the line just appended (which file, which system error). The
  // line keeps its own words; the driver shows this beside it.
  virtual void ExplainLastLine(std::string_view /*reason*/) {}
  // What the user should know of a run that is no line of the log (files it left out, say);
  // the driver shows it beside the log, as it does a reason.
  virtual void Remark(std::string_view /*text*/) {}
  // How far the run is: `done` of `total` members (the pack's count is known once it has
  // listed its folder).
  virtual void Progress(std::int64_t /*done*/, std::int64_t /*total*/) {}
  // Asked between members: true once the user has asked the run
  // to stop. The run then ends after the member being written, with a line that says so.
  virtual bool CancelRequested() { return false; }
  // A question the run asks before it goes on (may it replace an archive with one that lacks
  // members?): true to go on. A driver with nobody to ask goes on.
  virtual bool Confirm(std::string_view /*question*/) { return true; }
};

// A line the selection follows, as most of the operations' lines are.
void AppendSelected(OperationLog& log, std::string_view text);

enum class Outcome { Completed, NotRecognised, Failed, Cancelled };

// How a call of the engine's ended: Completed, or not and why, in words that name the file.
// The one way any call of the engine's face fails.
struct Result {
  Outcome outcome = Outcome::Completed;
  std::string reason;
  explicit operator bool() const { return outcome == Outcome::Completed; }
  static Result Failure(std::string reason, Outcome outcome = Outcome::Failed) {
    return {outcome, std::move(reason)};
  }
};

// Ends a run: the line, selected, with its reason beside it. Never throws.
Outcome FailWith(OperationLog& log, std::string_view line, std::string_view reason);

// Full paths of the files named by log lines; the k-th path added has index k. Entry 0 is a
// placeholder that is never opened. A window's run adds paths on its own thread while the
// window reads them, so every call takes the registry's lock. Paths are kept packed, the
// folder of consecutive paths once: a million members cost their names and a few bytes more.
class LoggedFiles {
 public:
  explicit LoggedFiles(std::string placeholder = {});
  // Numbers the paths without keeping them, for a driver that never opens one: its memory
  // does not grow with the members.
  static LoggedFiles Counting();
  LoggedFiles(LoggedFiles&& other) noexcept;

  std::int32_t Add(std::string_view path);
  // Throws std::out_of_range for an index that was never added or, when counting, is not 0.
  std::string At(std::int32_t index) const;
  std::int32_t Count() const;
  // Back to the placeholder alone, its memory given back.
  void Clear();

 private:
  void Keep(std::string_view path);  // with the lock held

  mutable std::mutex lock_;
  std::string placeholder_;
  std::vector<std::string> folders_;  // a path's folder, up to and with its last separator
  PackedTexts names_;                 // each path's name, with the index of its folder
  std::int32_t count_ = 0;
  bool keep_ = true;
};

class FileSystem;
// ExtractVIV and PackVIV, as the drivers run them.
using Operation = Outcome (*)(const std::string& path, OperationLog& log, LoggedFiles& files,
                              FileSystem& fs);

// The text with its control bytes (below 0x20, and 0x7F) written as escapes ("\\n", "\\x1b"),
// so a name can neither forge a line nor drive a terminal.
std::string Printable(std::string_view text);
// A count with its thousands set apart by commas: "54,272".
std::string GroupedCount(std::int64_t count);

// "%2d<verb>%-16s  %8d bytes", the name made printable, without the length limits of a
// fixed buffer.
std::string FormatMemberLine(int number, std::string_view verb, std::string_view name,
                             std::int64_t size);

}  // namespace quarnel
