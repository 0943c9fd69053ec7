// The log's lines as both windows keep them: packed texts with each line's link beside it,
// so a line costs its text and twelve bytes. Clear gives the memory back.
#pragma once

#include <cstdint>
#include <string_view>

#include "quarnel/operation_log.h"

namespace quarnel {

class LogLines {
 public:
  void Append(std::string_view text, std::int32_t link) { lines_.Append(text, link); }
  int Count() const { return static_cast<int>(lines_.Count()); }
  // Rows outside the log read as an empty line without a link.
  std::string_view Text(int row) const {
    return row < 0 ? std::string_view() : lines_.Text(static_cast<std::size_t>(row));
  }
  std::int32_t Link(int row) const {
    return row < 0 ? 0 : lines_.Tag(static_cast<std::size_t>(row));
  }
  void Clear() { lines_.Clear(); }

 private:
  PackedTexts lines_;
};

}  // namespace quarnel
