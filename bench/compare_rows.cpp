/*
 * Times two pairs of commands through Compare, on a generated archive, an altered twin and an
 * exact copy. The diff reads the altered twin, while cmp reads the exact copy and so has to go
 * through to the end. The members are then extracted, outside the timing, as plain files for grep
 * -rF.
 */
#include "compare_rows.h"

#include <cstdio>
#include <fstream>

#include "archive_builder.h"
#include "quarnel/archive_file.h"

namespace quarnel::bench {

std::vector<Row> CompareTable(const Options& o) {
  const fs::path dir = o.dir / "compare";
  Reset(dir);
  const int count = o.quick ? 200 : 20000;
  const std::size_t largest = o.quick ? 8 * 1024 : 104 * 1024;
  const fs::path a = dir / "a.big", b = dir / "b.big", copy = dir / "a.copy";
  quarnel::testing::WriteGeneratedArchive(a.string(), 31, count, 1, largest);
  fs::copy_file(a, b);
  fs::copy_file(a, copy);
  {
    // Ten members changed in place, each keeping its size: they are compared byte by byte.
    const ArchiveFile archive(a.string());
    // Opening for both reading and writing keeps the contents; writing alone would empty the file.
    std::fstream bytes(b, std::ios::in | std::ios::out | std::ios::binary);
    for (int i = 0; i < 10; ++i) {
      // With 20000 members the indices run 0, 2000, 4000 up to 18000, spread over the archive.
      const ArchiveMember& m = archive.Members()[static_cast<std::size_t>(i * count / 10)];
      // The middle stays inside even a member of 1 byte, where 1 / 2 is 0.
      bytes.seekp(m.offset + m.size / 2);
      bytes.put('\x7f');
    }
  }
  const std::string shown =
      std::to_string(count) + " members, " + std::to_string(fs::file_size(a) >> 20) + " MiB";
  const auto nothing = [] {};
  std::vector<Row> rows;
  rows.push_back(Compare(
      "diff of two archives of " + shown +
          " that differ in 10 vs cmp of it "
          "and an identical copy",
      "<= 1.0", o.repeat, nothing,
      [&] {
        return Spawn({QUARNEL_CLI, "diff", a.string(), b.string()}, "", 1);
      },
      [&] {
        return Spawn({"cmp", a.string(), copy.string()});
      }));
  const fs::path files = dir / "files";
  Spawn({QUARNEL_CLI, "extract", a.string(), "-C", files.string()});
  rows.push_back(Compare(
      "grep of a string in none of its members vs grep -rF over its files", "<= 1.2", o.repeat,
      nothing,
      [&] {
        return Spawn({QUARNEL_CLI, "grep", "QuarnelNeedle", a.string()}, "", 1);
      },
      [&] {
        return Spawn({"grep", "-rF", "QuarnelNeedle", files.string()}, "", 1);
      }));
  fs::remove_all(dir);
  return rows;
}

}  // namespace quarnel::bench
