// Many short texts kept end to end in blocks of a megabyte, each with a number beside it: a
// text costs its bytes and twelve more. Nothing already kept is ever moved, so a log of a
// million lines leaves no freed copies of itself behind as it grows; Clear gives it all back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace quarnel {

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

}  // namespace quarnel
