/*
 * Measures the unpack of one archive of mixed member sizes beside cp -r of the same files. It
 * draws the sizes, writes the archive, unpacks it once and moves the result aside as the source
 * for cp, then compares the two on each set of cores and deletes the scene.
 */
#include "mixed_archive.h"

#include <algorithm>
#include <random>
#include <string>

#include "archive_builder.h"
#include "small_unpack.h"

namespace quarnel::bench {

std::vector<Row> MixedTable(const Options& o) {
  // 8 members of 128 MiB, 50 of 4 to 8 MiB and 40,000 of up to 32 KiB: 1.9 GiB.
  const std::size_t scale = o.quick ? 64 : 1;
  std::mt19937 random(5);
  // A quick run divides these and the middle sizes by 64, so 128 MiB becomes 2 MiB; the small ones
  // keep their range and drop in number instead.
  std::vector<std::size_t> sizes(8, (std::size_t{128} << 20) / scale);
  std::uniform_int_distribution<std::size_t> middle((std::size_t{4} << 20) / scale,
                                                    (std::size_t{8} << 20) / scale);
  for (int i = 0; i < 50; ++i) sizes.push_back(middle(random));
  std::uniform_int_distribution<std::size_t> small(1, 32 * 1024);
  for (int i = 0; i < (o.quick ? 400 : 40000); ++i) sizes.push_back(small(random));
  std::shuffle(sizes.begin(), sizes.end(), random);

  const fs::path root = o.dir / "mixed";
  Reset(root / "u");
  const fs::path archive = root / "u/car.viv";
  quarnel::testing::WriteSizedArchive(archive.string(), 5, sizes);
  Spawn({QUARNEL_CLI, "unpack", archive.string()});
  fs::remove(root / "u/car/car.idx");
  // Moved out of u/car, the files outlast the clearing of that folder before each run.
  fs::rename(root / "u/car", root / "files");
  const fs::path out = root / "u/car";
  const fs::path copy = root / "copy";
  std::vector<Row> rows;
  for (const std::string& cores : {CoresUpTo(5), CoresUpTo(2)}) {
    rows.push_back(Compare(
        "unpack a shuffled archive of 1.9 GiB (8 x 128 MiB, 50 x 4-8 MiB, 40,000 x <= 32 KiB) "
        "vs cp -r of its files, cores " +
            cores,
        "<= 1.0, processor <= 1.0", o.repeat,
        [&] {
          fs::remove_all(out);
          // With copy still there, cp -r would write into copy/files instead.
          fs::remove_all(copy);
        },
        [&] {
          return Spawn(On(cores, {QUARNEL_CLI, "unpack", archive.string()}));
        },
        [&] {
          return Spawn(On(cores, {"cp", "-r", (root / "files").string(), copy.string()}));
        }));
  }
  fs::remove_all(root);
  return rows;
}

}  // namespace quarnel::bench
