#include "member_ops.h"

#include <fstream>
#include <string>

#include "archive_builder.h"
#include "quarnel/archive.h"

namespace quarnel::bench {

std::vector<Row> MemberTable(const Options& o) {
  std::vector<Row> rows;
  const fs::path dir = o.dir / "members";
  Reset(dir);
  // A large archive with one small member in it, put there by the driver as a user would.
  const int large = o.quick ? 4 : 8;
  const std::size_t size = o.quick ? (std::size_t{1} << 20) : (std::size_t{128} << 20);
  const fs::path archive = dir / "big.viv";
  const fs::path small = dir / "small.ini";
  quarnel::testing::WriteGeneratedArchive(archive.string(), 11, large, size, size);
  std::ofstream(small) << "[small]\nA=1\n";
  Spawn({QUARNEL_CLI, "add", "--no-backup", archive.string(), small.string()});
  const std::string shown = std::to_string(fs::file_size(archive) >> 20) + " MiB";
  const fs::path copy = dir / "copy.viv";

  // Both sides end with their new archive on disk: the save flushes it before it takes the
  // archive's name, so cp is followed by a sync of its copy.
  rows.push_back(Compare(
      "replace one small member of a " + shown + " archive vs cp + sync of it", "<= 1.2", o.repeat,
      [&] {
        fs::remove(dir / "big_0001.viv");
        fs::remove(copy);
      },
      [&] {
        return Spawn({QUARNEL_CLI, "replace", archive.string(), "small.ini", small.string()});
      },
      [&] {
        Measure cp = Spawn({"cp", archive.string(), copy.string()});
        cp.seconds += Spawn({"sync", copy.string()}).seconds;
        return cp;
      }));
  fs::remove(dir / "big_0001.viv");

  const fs::path out = dir / "out";
  rows.push_back(Compare(
      "extract one small member of that archive vs cp of it", "< 0.01", o.repeat,
      [&] {
        fs::remove_all(out);
        fs::remove(copy);
      },
      [&] {
        return Spawn({QUARNEL_CLI, "extract", archive.string(), "small.ini", "-C", out.string()});
      },
      [&] {
        return Spawn({"cp", archive.string(), copy.string()});
      }));
  fs::remove_all(dir);

  // Opening and listing against reading the directory's bytes, both to a file thrown away.
  const int many = o.quick ? 1000 : 100000;
  Reset(dir);
  quarnel::testing::WriteGeneratedArchive(archive.string(), 12, many, 1, 64);
  const std::string directory = std::to_string(quarnel::Archive(archive.string()).DirectorySize());
  rows.push_back(Compare(
      "open and list " + std::to_string(many) + " members (--long) vs reading the directory",
      "<= 2.0", o.repeat, [] {},
      [&] {
        return Spawn({QUARNEL_CLI, "list", "--long", archive.string()});
      },
      [&] {
        return Spawn({"head", "-c", directory, archive.string()});
      }));
  fs::remove_all(dir);
  return rows;
}

}  // namespace quarnel::bench
