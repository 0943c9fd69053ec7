#include "quarnel/viv_format.h"

#include <bit>
#include <cstring>

namespace quarnel {

std::int32_t LoadField(const char* bytes) {
  std::uint32_t raw;
  std::memcpy(&raw, bytes, sizeof raw);
  if constexpr (std::endian::native == std::endian::little) raw = SwapDWord(raw);
  return static_cast<std::int32_t>(raw);
}

void StoreField(char* bytes, std::int32_t value) {
  auto raw = static_cast<std::uint32_t>(value);
  if constexpr (std::endian::native == std::endian::little) raw = SwapDWord(raw);
  std::memcpy(bytes, &raw, sizeof raw);
}

VivHeader DirectoryImage::Header() const {
  const char* b = bytes_.data();
  return VivHeader{LoadField(b), LoadField(b + 4), LoadField(b + 8), LoadField(b + 12)};
}

void DirectoryImage::SetHeader(const VivHeader& header) {
  if (bytes_.size() < kHeaderSize) bytes_.resize(kHeaderSize, 0);
  char* b = bytes_.data();
  StoreField(b, header.Magic);
  StoreField(b + 4, header.ArchiveSize);
  StoreField(b + 8, header.EntryCount);
  StoreField(b + 12, header.DirectorySize);
}

void DirectoryImage::SetTag(std::string_view tag) {
  if (bytes_.size() < 4) bytes_.resize(4, 0);
  std::memcpy(bytes_.data(), tag.data(), 4);
}

bool DirectoryImage::ReadEntry(VivEntry& entry) {
  if (cursor_ > bytes_.size() || bytes_.size() - cursor_ < kEntryFixedSize + 1) return false;
  const char* fields = bytes_.data() + cursor_;
  const char* name = fields + kEntryFixedSize;
  const auto* end = static_cast<const char*>(
      std::memchr(name, 0, bytes_.size() - cursor_ - kEntryFixedSize));
  if (end == nullptr) return false;
  entry.Offset = LoadField(fields);
  entry.Size = LoadField(fields + 4);
  entry.Name.assign(name, end);
  cursor_ = static_cast<std::size_t>(end - bytes_.data()) + 1;
  return true;
}

void DirectoryImage::AppendEntry(std::string_view name) {
  bytes_.insert(bytes_.end(), kEntryFixedSize, 0);
  bytes_.insert(bytes_.end(), name.begin(), name.end());
  bytes_.push_back(0);
}

void DirectoryImage::WriteEntryFields(std::size_t entryStart, std::int32_t offset,
                                      std::int32_t size) {
  StoreField(bytes_.data() + entryStart, offset);
  StoreField(bytes_.data() + entryStart + 4, size);
}

bool HasArchiveTag(const char* bytes, std::size_t length) {
  return length >= 4 && LoadField(bytes) == kArchiveMagic;
}

}  // namespace quarnel
