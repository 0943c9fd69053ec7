// The log's lines as both windows keep them: the texts end to end in one block, with where
// each ends and its link beside it, so a line costs its text and twelve bytes. A million
// member lines stay well under 100 MB; Clear gives the memory back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class LogLines {
 public:
  void Append(std::string_view text, std::int32_t link) {
    texts_.append(text);
    ends_.push_back(texts_.size());
    links_.push_back(link);
  }
  int Count() const { return static_cast<int>(ends_.size()); }
  // Rows outside the log read as an empty line without a link.
  std::string_view Text(int row) const {
    if (row < 0 || row >= Count()) return {};
    const auto at = static_cast<std::size_t>(row);
    const std::size_t start = at == 0 ? 0 : ends_[at - 1];
    return std::string_view(texts_).substr(start, ends_[at] - start);
  }
  std::int32_t Link(int row) const { return row >= 0 && row < Count() ? links_[static_cast<std::size_t>(row)] : 0; }
  void Clear() {
    std::string().swap(texts_);
    std::vector<std::uint64_t>().swap(ends_);
    std::vector<std::int32_t>().swap(links_);
  }
  std::size_t Bytes() const {
    return texts_.capacity() + ends_.capacity() * sizeof(std::uint64_t) + links_.capacity() * sizeof(std::int32_t);
  }

 private:
  std::string texts_;
  std::vector<std::uint64_t> ends_;
  std::vector<std::int32_t> links_;
};

}  // namespace quarnel
