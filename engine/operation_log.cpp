/*
 * Formats member lines, appends lines with the selection on them, and numbers the paths that lines
 * link to.
 */
#include "operation_log.h"

#include <utility>

namespace quarnel {
namespace {

void AppendPadded(std::string& line, std::string_view text, std::size_t width, bool left) {
  // Text longer than the width is kept whole; the test stops the unsigned subtraction from
  // wrapping.
  const std::size_t fill = text.size() < width ? width - text.size() : 0;
  if (!left) line.append(fill, ' ');
  line.append(text);
  if (left) line.append(fill, ' ');
}

}  // namespace

void AppendSelected(OperationLog& log, std::string_view text) {
  log.AppendLine(text);
  log.SelectLastLine();
}

// The placeholder takes index 0, so the first Add returns 1 and link 0 can mean no file.
LoggedFiles::LoggedFiles(std::string placeholder) { paths_.push_back(std::move(placeholder)); }

std::int32_t LoggedFiles::Add(std::string path) {
  paths_.push_back(std::move(path));
  return Count() - 1;
}

std::string FormatMemberLine(int number, std::string_view verb, std::string_view name,
                             std::int64_t size) {
  std::string line;
  line.reserve(verb.size() + name.size() + 40);
  AppendPadded(line, std::to_string(number), 2, false);
  line.append(verb);
  AppendPadded(line, name, 16, true);
  line.append("  ");
  // 1234 gets four leading spaces; a name over 16 bytes pushes this column right.
  AppendPadded(line, std::to_string(size), 8, false);
  line.append(" bytes");
  return line;
}

}  // namespace quarnel
