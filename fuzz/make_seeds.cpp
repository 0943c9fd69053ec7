// Writes the seed corpus from the test builder: fuzz_seeds FOLDER.
#include <string>
#include <vector>

#include "archive_builder.h"

using namespace quarnel;
using namespace quarnel::testing;

// Exits with 2 unless exactly one argument, the folder, is given. Each pair below becomes one
// file.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  // The second half of a pair is a std::string because the bytes may hold zeros, which a plain C
  // string would end at. In cut-name, substr keeps just the first 11 bytes of the entry.
  const std::vector<std::pair<const char*, std::string>> seeds = {
      {"two-other", BuildArchive({{"a", std::string(10, 'A')}, {"b", std::string(20, 'B')}})},
      {"two-car", BuildArchive({{"car.fce", "fce"}, {"dash.tga", "tga"}}, PackKind::Car)},
      {"empty", HeaderBytes("BIGF", 16, 0, 16)},
      {"negative-count", HeaderBytes("BIGF", 16, -1, 16)},
      {"subfolder", BuildArchive({{"sub/x", "1"}, {"y\\z", "2"}})},
      {"parent", BuildArchive({{"../x", "1"}, {"a/../../y", "2"}})},
      {"index-name", BuildArchive({{"a.idx", "1"}, {"A.IDX", "2"}})},
      {"cut-name", HeaderBytes("BIGF", 0, 1, 27) + EntryBytes(27, 0, "abc").substr(0, 11)},
      {"beyond", HeaderBytes("BIGF", 0, 1, 26) + EntryBytes(20, 100, "a")},
      {"not-archive", HeaderBytes("INDX", 16, 0, 16)},
  };
  // The first half is the file name, so two seeds of one name would leave one file.
  for (const auto& [name, bytes] : seeds) WriteWholeFile(folder + "/" + name, bytes);
  return 0;
}
