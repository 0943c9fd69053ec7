// A whole unpack of the input into a fresh folder. Traps when anything outside the output
// folder changes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "quarnel/operations.h"
#include "scratch.h"

namespace {

constexpr std::size_t kMaxInput = 1 << 16;

class NullLog final : public quarnel::OperationLog {
 public:
  void AppendLine(std::string_view, std::int32_t, bool) override {}
};

// The root holds the archive, its output folder, the sentinel and an empty folder, and
// nothing else; the sentinel and the folder keep what they had.
void CheckNothingEscaped(const std::filesystem::path& root) {
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name != "a.viv" && name != "a" && name != "sentinel" && name != "outside") __builtin_trap();
    ++entries;
  }
  if (entries > 4 || !std::filesystem::is_empty(root / "outside")) __builtin_trap();
  if (std::filesystem::file_size(root / "sentinel") != 8) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const quarnel::fuzz::Scratch scratch;
  const std::filesystem::path& root = scratch.Root();
  std::filesystem::create_directories(root / "outside");
  std::ofstream(root / "sentinel") << "sentinel";
  NullLog log;
  quarnel::LoggedFiles files;
  quarnel::ExtractVIV(scratch.Write("a.viv", data, size), log, files);
  CheckNothingEscaped(root);
  return 0;
}
