// What the operations report through, and the registry of the files their lines name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

// The web address shown by the splash window; it is entry 0 of the registry, never opened.
inline constexpr char kWebAddress[] = "qn.example.org";

// Implemented by each driver: the window's list, the command line's output, the tests'
// recorder. Lines are only ever appended.
class OperationLog {
 public:
  virtual ~OperationLog() = default;
  // link 0 names no file; k >= 1 is an index into LoggedFiles. Does not move the selection.
  virtual void AppendLine(std::string_view text, std::int32_t link = 0) = 0;
  virtual void SelectLastLine() = 0;
  // Lets the driver handle what is pending (repaint, input) between members.
  virtual void ProcessPendingEvents() = 0;
};

// A line followed by SelectLastLine, as most of the operations' lines are.
void AppendSelected(OperationLog& log, std::string_view text);

// Full paths of the files named by log lines; the k-th path added has index k.
class LoggedFiles {
 public:
  explicit LoggedFiles(std::string placeholder = kWebAddress);

  std::int32_t Add(std::string path);
  const std::string& At(std::int32_t index) const { return paths_.at(static_cast<std::size_t>(index)); }
  std::int32_t Count() const { return static_cast<std::int32_t>(paths_.size()); }

 private:
  std::vector<std::string> paths_;
};

enum class Outcome { Completed, NotRecognised, Failed };

class FileSystem;
// ExtractVIV and PackVIV, as the drivers run them.
using Operation = Outcome (*)(const std::string& path, OperationLog& log, LoggedFiles& files,
                              FileSystem& fs);

// "%2d<verb>%-16s  %8d bytes", without the length limits of a fixed buffer.
std::string FormatMemberLine(int number, std::string_view verb, std::string_view name,
                             std::int64_t size);

}  // namespace quarnel
