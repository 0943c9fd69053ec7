/*
 * Converts the archive's header, entries and size field between raw bytes and values, and works
 * out from an existing archive how its packer wrote them. Numbers pass through LoadField and
 * StoreField, which keep them big-endian in the file on either kind of machine; the little-endian
 * size field is the exception, made by one more swap. ReadSizeWay recognises what StoreSizeField
 * writes. LayoutFinder takes offsets through Add first and is then asked for the alignment.
 */
#include "quarnel/viv_format.h"

#include "directory_image.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quarnel {

std::int32_t LoadField(const char* bytes) {
  std::uint32_t raw;
  // Entries follow names of any length, so a field may lie at an unaligned address; memcpy allows
  // that where a cast pointer would not.
  std::memcpy(&raw, bytes, sizeof raw);
  if constexpr (std::endian::native == std::endian::little) raw = SwapDWord(raw);
  return static_cast<std::int32_t>(raw);
}

void StoreField(char* bytes, std::int32_t value) {
  auto raw = static_cast<std::uint32_t>(value);
  if constexpr (std::endian::native == std::endian::little) raw = SwapDWord(raw);
  std::memcpy(bytes, &raw, sizeof raw);
}

VivHeader DecodeHeader(const char* bytes) {
  return VivHeader{LoadField(bytes), LoadField(bytes + 4), LoadField(bytes + 8),
                   LoadField(bytes + 12)};
}

void EncodeHeader(const VivHeader& header, char* bytes) {
  StoreField(bytes, header.Magic);
  StoreField(bytes + 4, header.ArchiveSize);
  StoreField(bytes + 8, header.EntryCount);
  StoreField(bytes + 12, header.DirectorySize);
}

std::size_t DecodeEntry(const char* bytes, std::size_t length, VivEntry& entry,
                        std::size_t longestName) {
  if (length <= kEntryFixedSize) return 0;
  const char* name = bytes + kEntryFixedSize;
  // One byte past the longest name is searched, so that a name of exactly that length still finds
  // its 0 byte.
  const std::size_t span = std::min(length - kEntryFixedSize, longestName + 1);
  const auto* end = static_cast<const char*>(std::memchr(name, 0, span));
  // 0 means no whole entry lies here, and `entry` is untouched, so the caller can read more and
  // try again.
  if (end == nullptr) return 0;
  entry.Offset = LoadField(bytes);
  entry.Size = LoadField(bytes + 4);
  entry.Name.assign(name, end);
  return static_cast<std::size_t>(end - bytes) + 1;
}

void EncodeEntryFields(char* bytes, std::int32_t offset, std::int32_t size) {
  StoreField(bytes, offset);
  StoreField(bytes + 4, size);
}

void DirectoryImage::SetHeader(const VivHeader& header) {
  // A header must be set before the first AppendEntry: once the buffer is long enough, this writes
  // over its first bytes and moves nothing.
  if (bytes_.size() < kHeaderSize) bytes_.resize(kHeaderSize, 0);
  EncodeHeader(header, bytes_.data());
}

void DirectoryImage::AppendEntry(std::string_view name) {
  bytes_.insert(bytes_.end(), kEntryFixedSize, 0);
  bytes_.insert(bytes_.end(), name.begin(), name.end());
  bytes_.push_back(0);
}

void DirectoryImage::WriteEntryFields(std::size_t entryStart, std::int32_t offset,
                                      std::int32_t size) {
  // `entryStart` is what Length() gave before that entry was appended. An index stays good when
  // the vector reallocates; a pointer would not.
  EncodeEntryFields(bytes_.data() + entryStart, offset, size);
}

bool HasArchiveTag(const char* bytes, std::size_t length) {
  if (length < 4) return false;
  const std::int32_t tag = LoadField(bytes);
  return tag == kArchiveTag || tag == kBig4Tag;
}

namespace {

std::int32_t LoadLittle(const char* bytes) { return SwapDWord(LoadField(bytes)); }

}  // namespace

void StoreSizeField(char* bytes, const ArchiveVariant& variant, std::int64_t fileLength,
                    std::int64_t lessFill) {
  const auto value = static_cast<std::int32_t>(
      variant.sizeMeaning == SizeMeaning::FileLength ? fileLength : lessFill);
  StoreField(bytes, variant.littleEndianSize ? SwapDWord(value) : value);
}

bool ReadSizeWay(const char* bytes, std::int64_t fileLength, std::int64_t lessFill,
                 ArchiveVariant& variant) {
  const std::int64_t big = LoadField(bytes);
  const std::int64_t little = LoadLittle(bytes);
  // Each packer's own way first; where the archive has no fill, the two meanings agree and
  // the first that fits is as good as the other.
  struct Way {
    std::int64_t value;
    std::int64_t wanted;
    bool little;
    SizeMeaning meaning;
  };
  // With a file length of 1000 and 960 less fill, the bytes 00 00 03 C0 match the first way and E8
  // 03 00 00 the second.
  const Way ways[] = {{big, lessFill, false, SizeMeaning::LessFill},
                      {little, fileLength, true, SizeMeaning::FileLength},
                      {big, fileLength, false, SizeMeaning::FileLength},
                      {little, lessFill, true, SizeMeaning::LessFill}};
  for (const Way& way : ways) {
    if (way.value != way.wanted) continue;
    variant.littleEndianSize = way.little;
    variant.sizeMeaning = way.meaning;
    return true;
  }
  return false;
}

void LayoutFinder::Add(std::int64_t offset) {
  // The lowest offset counts, not the first one added, as members may be listed in any order.
  first_ = any_ ? std::min(first_, offset) : offset;
  any_ = true;
  on128_ = on128_ && offset % 128 == 0;
  on16_ = on16_ && offset % 16 == 0;
}

std::int64_t LayoutFinder::Alignment(std::int64_t directorySize) const {
  if (!any_) return 16;
  // 128 is tried before 16 because its multiples are multiples of 16 too. The lowest member must
  // also start right after the directory and its fill, so offsets that are round by chance do not
  // decide.
  if (on128_ && first_ == directorySize + FillFor(directorySize, 128)) return 128;
  if (on16_ && first_ == directorySize + FillFor(directorySize, 16)) return 16;
  return 1;
}

}  // namespace quarnel
