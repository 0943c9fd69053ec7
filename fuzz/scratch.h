// A scratch folder for one fuzz input, removed with everything in it when the input is done:
// libFuzzer ends its process without running destructors of statics.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace quarnel::fuzz {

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
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& Root() const { return root_; }
  // The input written as the file `name` in the folder; its path.
  std::string Write(const char* name, const std::uint8_t* data, std::size_t size) const {
    const std::filesystem::path path = root_ / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path.string();
  }

 private:
  std::filesystem::path root_;
};

}  // namespace quarnel::fuzz
