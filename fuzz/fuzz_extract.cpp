// A whole unpack of the input into a fresh folder. Traps when anything outside the output
// folder changes.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "quarnel/extract_viv.h"

namespace {

constexpr std::size_t kMaxInput = 1 << 16;

class NullLog final : public quarnel::OperationLog {
 public:
  void AppendLine(std::string_view, std::int32_t, bool) override {}
};

// A scratch folder for one input, removed with everything in it when the input is done:
// libFuzzer ends its process without running destructors of statics.
class Scratch {
 public:
  Scratch() {
    const std::filesystem::path shm("/dev/shm");
    std::string pattern =
        ((std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) /
         "quarnel-fuzz-XXXXXX")
            .string();
    if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
    root_ = pattern;
    std::filesystem::create_directories(root_ / "outside");
    std::ofstream(root_ / "sentinel") << "sentinel";
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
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
  const Scratch scratch;
  const std::filesystem::path& root = scratch.Root();
  {
    std::ofstream out(root / "a.viv", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  NullLog log;
  quarnel::LoggedFiles files;
  quarnel::ExtractVIV((root / "a.viv").string(), log, files);
  CheckNothingEscaped(root);
  return 0;
}
