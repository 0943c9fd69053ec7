#include "archive_builder.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace quarnel::testing {

std::string BigEndian(std::int32_t value) {
  std::string bytes(4, '\0');
  StoreField(bytes.data(), value);
  return bytes;
}

std::string HeaderBytes(std::string_view tag, std::int32_t archiveSize, std::int32_t count,
                        std::int32_t directorySize) {
  return std::string(tag.substr(0, 4)) + BigEndian(archiveSize) + BigEndian(count) +
         BigEndian(directorySize);
}

std::string EntryBytes(std::int32_t offset, std::int32_t size, std::string_view name) {
  return BigEndian(offset) + BigEndian(size) + std::string(name) + std::string(1, '\0');
}

std::string BuildArchive(const std::vector<Member>& members, PackKind kind) {
  std::int64_t directorySize = kHeaderSize;
  for (const Member& m : members) directorySize += kEntryFixedSize + m.name.size() + 1;
  std::int64_t position = directorySize + FillAfter(directorySize, kind);
  std::int64_t fill = position - directorySize;
  std::string entries;
  std::string data;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    entries += EntryBytes(static_cast<std::int32_t>(position),
                          static_cast<std::int32_t>(m.data.size()), m.name);
    data += m.data;
    position += static_cast<std::int64_t>(m.data.size());
    if (i + 1 < members.size()) {
      const std::int64_t after = FillAfter(static_cast<std::int64_t>(m.data.size()), kind);
      data.append(static_cast<std::size_t>(after), '\0');
      position += after;
      fill += after;
    }
  }
  std::string archive = HeaderBytes("BIGF", static_cast<std::int32_t>(position - fill),
                                    static_cast<std::int32_t>(members.size()),
                                    static_cast<std::int32_t>(directorySize));
  archive += entries;
  archive.append(static_cast<std::size_t>(FillAfter(directorySize, kind)), '\0');
  archive += data;
  return archive;
}

std::vector<Member> GenerateMembers(std::uint32_t seed, int count, std::size_t minSize,
                                    std::size_t maxSize) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> sizes(minSize, maxSize);
  std::vector<Member> members;
  members.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "m%05d.dat", i);
    std::string data(sizes(random), '\0');
    for (std::size_t j = 0; j < data.size(); j += 64) data[j] = static_cast<char>(random());
    members.push_back({name, std::move(data)});
  }
  return members;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace quarnel::testing
