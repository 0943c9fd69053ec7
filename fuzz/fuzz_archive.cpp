// An archive opened, listed, read member by member and verified, as the driver's list, cat and
// verify and the window's view take it. Traps where a member read is not the bytes its entry
// names, a name is not found again, or verify writes anything.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "quarnel/archive_file.h"
#include "quarnel/paths.h"
#include "quarnel/operations.h"
#include "scratch.h"

namespace {

constexpr std::size_t kMaxInput = 1 << 16;

class NullLog final : public quarnel::OperationLog {
 public:
  void AppendLine(std::string_view, std::int32_t, bool) override {}
};

void ReadEveryMember(const std::uint8_t* data, std::size_t size, const std::string& path) {
  using namespace quarnel;
  ArchiveFile archive(path);
  char buffer[512];
  for (std::size_t i = 0; i < archive.Members().size(); ++i) {
    const ArchiveMember& m = archive.Members()[i];
    if (m.offset < 0 || m.size < 0 || static_cast<std::size_t>(m.offset + m.size) > size) {
      __builtin_trap();
    }
    std::int64_t at = 0;
    while (const std::size_t got = archive.Read(i, at, buffer, sizeof buffer)) {
      if (std::memcmp(buffer, data + m.offset + at, got) != 0) __builtin_trap();
      at += static_cast<std::int64_t>(got);
    }
    if (at != m.size) __builtin_trap();
    // The games read the later of two members of one name.
    const std::optional<std::size_t> found = archive.Find(m.name);
    if (!found || *found < i || !SameMemberName(archive.Members()[*found].name, m.name)) {
      __builtin_trap();
    }
  }
  for (const auto& [later, first] : archive.Repeats()) {
    if (first >= later ||
        !SameMemberName(archive.Members()[static_cast<std::size_t>(later - 1)].name,
                        archive.Members()[static_cast<std::size_t>(first - 1)].name)) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const quarnel::fuzz::Scratch scratch;
  const std::string path = scratch.Write("a.big", data, size);
  try {
    ReadEveryMember(data, size, path);
  } catch (const quarnel::FileError&) {
  } catch (const quarnel::FormatError&) {
  }
  NullLog log;
  quarnel::LoggedFiles files;
  quarnel::VerifyVIV(path, log, files);
  // It only reads: the folder holds the archive alone, as it was.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Root())) {
    if (entry.path().filename() != "a.big") __builtin_trap();
    ++entries;
  }
  if (entries != 1 || std::filesystem::file_size(path) != size) __builtin_trap();
  return 0;
}
