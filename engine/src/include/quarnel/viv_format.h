// The archive and index layouts, their byte order and the packer's layout arithmetic.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/archive.h"

namespace quarnel {

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kEntryFixedSize = 8;  // Offset and Size
inline constexpr char kIndexTag[] = "INDX";        // an index file's, as its four bytes
inline constexpr std::int64_t kLargestField = 0x7FFFFFFF;

// Reverses the four bytes of a 32-bit value; its own inverse.
constexpr std::uint32_t SwapDWord(std::uint32_t value) {
  value = (value << 16) | (value >> 16);
  return ((value & 0x00FF00FFu) << 8) | ((value >> 8) & 0x00FF00FFu);
}
constexpr std::int32_t SwapDWord(std::int32_t value) {
  return static_cast<std::int32_t>(SwapDWord(static_cast<std::uint32_t>(value)));
}

// The four fields at the start of an archive, in host order.
struct VivHeader {
  std::int32_t Magic = 0;
  std::int32_t ArchiveSize = 0;
  std::int32_t EntryCount = 0;
  std::int32_t DirectorySize = 0;
};

// One directory record, in host order.
struct VivEntry {
  std::int32_t Offset = 0;
  std::int32_t Size = 0;
  std::string Name;
};

enum class PackKind { Car, Other };

constexpr std::int64_t AlignmentOf(PackKind kind) { return kind == PackKind::Car ? 128 : 16; }

// Zero bytes that follow a block of `length` bytes so the next one starts aligned.
constexpr std::int64_t FillFor(std::int64_t length, std::int64_t alignment) {
  const std::int64_t rest = length % alignment;
  return rest == 0 ? 0 : alignment - rest;
}
constexpr std::int64_t FillAfter(std::int64_t length, PackKind kind) {
  return FillFor(length, AlignmentOf(kind));
}

// How a packer laid an archive's members out, told from their offsets one entry at a time:
// the boundary they lie on, 128, 16, or 1 where they lie on none (every member starting on it,
// the first on the one after the directory; no other boundary is guessed), and the gap between
// the directory and the first member. An archive of no members gives none of it.
class LayoutFinder {
 public:
  void Add(std::int64_t offset);
  bool Any() const { return any_; }
  // For a directory of `directorySize` bytes (header, entries and the mark after them).
  std::int64_t Alignment(std::int64_t directorySize) const;
  // From the end of the directory to the first member's start: 0 where it follows at once.
  std::int64_t Gap(std::int64_t directorySize) const {
    return any_ ? std::max<std::int64_t>(first_ - directorySize, 0) : 0;
  }

 private:
  std::int64_t first_ = 0;
  bool any_ = false;
  bool on128_ = true;
  bool on16_ = true;
};

// The header's ArchiveSize: the file's length without the fill it holds.
constexpr std::int64_t ArchiveSize(std::int64_t fileLength, std::int64_t totalFill) {
  return fileLength - totalFill;
}

// Where `count` entries' bytes end, for names of the given total length.
constexpr std::int64_t DirectorySizeFor(std::int64_t count, std::int64_t totalNameLength) {
  return static_cast<std::int64_t>(kHeaderSize) +
         count * static_cast<std::int64_t>(kEntryFixedSize + 1) + totalNameLength;
}

// A big-endian field as it lies in the file, converted to host order and back.
std::int32_t LoadField(const char* bytes);
void StoreField(char* bytes, std::int32_t value);

// The one codec of the wire layout, for the reader, the packer, the fuzzers and the tests.
// The header from its kHeaderSize bytes, and back.
VivHeader DecodeHeader(const char* bytes);
void EncodeHeader(const VivHeader& header, char* bytes);
// One entry from the `length` bytes at `bytes`: how many bytes it takes, or 0 where it does
// not fit (fewer than Offset, Size and a 0 byte, or no 0 byte among the first
// `longestName` + 1 bytes of its name).
std::size_t DecodeEntry(const char* bytes, std::size_t length, VivEntry& entry,
                        std::size_t longestName = SIZE_MAX - kEntryFixedSize - 1);
// Offset and Size of the entry at `bytes`.
void EncodeEntryFields(char* bytes, std::int32_t offset, std::int32_t size);

// True when the first four bytes are one of the family's tags, "BIGF" or "BIG4"; nothing
// else is looked at.
bool HasArchiveTag(const char* bytes, std::size_t length);

// What the family's packers write differently in the one layout: the tag, and the header's
// ArchiveSize, which the strategy games write little-endian and as the file's length, where
// the racing games' packer writes it big-endian and as the length less the fill.
enum class SizeMeaning { LessFill, FileLength };
struct ArchiveVariant {
  std::int32_t tag = kArchiveTag;
  bool littleEndianSize = false;
  SizeMeaning sizeMeaning = SizeMeaning::LessFill;
  bool operator==(const ArchiveVariant&) const = default;
};
// The ArchiveSize field's four bytes for an archive of `fileLength` bytes holding `lessFill`
// bytes that are not fill (the directory and every member).
void StoreSizeField(char* bytes, const ArchiveVariant& variant, std::int64_t fileLength,
                    std::int64_t lessFill);
// Which way a size field was written, told by the value it holds: false, leaving `variant` as
// it is, where it holds neither length in either byte order.
bool ReadSizeWay(const char* bytes, std::int64_t fileLength, std::int64_t lessFill,
                 ArchiveVariant& variant);

}  // namespace quarnel
