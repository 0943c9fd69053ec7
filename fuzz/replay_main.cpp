// Replays saved inputs through a fuzz target without libFuzzer: every file named, and every
// file in every folder named. A corpus folder that is missing or holds no input fails the run,
// so a corpus that was lost cannot pass unnoticed; the crash folders may be empty.
//
// replay_TARGET CORPUS_FOLDER [MORE_FOLDERS_OR_FILES...]
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER [FOLDER_OR_FILE...]\n", argv[0]);
    return 2;
  }
  int replayed = 0;
  auto isInput = [](const std::filesystem::directory_entry& entry) {
    return entry.is_regular_file() && entry.path().filename() != ".gitkeep";
  };
  auto replay = [&](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++replayed;
  };
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    const int before = replayed;
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (isInput(entry)) replay(entry.path());
      }
    } else if (std::filesystem::is_regular_file(path)) {
      replay(path);
    }
    if (i == 1 && replayed == before) {
      std::fprintf(stderr, "%s: no inputs in the corpus %s\n", argv[0], argv[1]);
      return 1;
    }
  }
  std::printf("replayed %d inputs\n", replayed);
  return 0;
}
