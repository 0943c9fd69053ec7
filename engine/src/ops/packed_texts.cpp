/*
 * Keeps texts back to back in large blocks, with an entry for each in fixed-size chunks. Entries
 * hold no length: Text works it out from the next entry, so they must stay in append order.
 */
#include "quarnel/operation_log.h"

#include <algorithm>
#include <cstring>

namespace quarnel {

void PackedTexts::Append(std::string_view text, std::int32_t tag) {
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < text.size()) {
    // A text longer than a block gets a block of its own size.
    const std::size_t size = std::max(kBlockBytes, text.size());
    // Left unfilled, so the pages not yet written cost no memory.
    blocks_.push_back({std::unique_ptr<char[]>(new char[size]), size, 0});
  }
  // Also true at count 0, so `chunks_.back()` has a free slot below.
  if (count_ % kChunkEntries == 0)
    chunks_.push_back(std::unique_ptr<Entry[]>(new Entry[kChunkEntries]));
  Block& block = blocks_.back();
  if (!text.empty()) std::memcpy(block.bytes.get() + block.used, text.data(), text.size());
  chunks_.back()[count_ % kChunkEntries] = {static_cast<std::uint32_t>(blocks_.size() - 1),
                                            static_cast<std::uint32_t>(block.used), tag};
  block.used += text.size();
  ++count_;
}

std::string_view PackedTexts::Text(std::size_t index) const {
  if (index >= count_) return {};
  const Entry& entry = At(index);
  const Block& block = blocks_[entry.block];
  // With "abc" and "de" in one block, offsets are 0 and 3 and `used` is 5, giving lengths 3 and 2.
  const bool nextInBlock = index + 1 < count_ && At(index + 1).block == entry.block;
  const std::size_t end = nextInBlock ? At(index + 1).offset : block.used;
  return {block.bytes.get() + entry.offset, end - entry.offset};
}

void PackedTexts::Clear() {
  // Swapping releases the capacity, which clear() would keep; views from Text dangle afterwards.
  std::vector<Block>().swap(blocks_);
  std::vector<std::unique_ptr<Entry[]>>().swap(chunks_);
  count_ = 0;
}

}  // namespace quarnel
