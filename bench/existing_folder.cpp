/*
 * Measures unpacking into folders that already hold files, in two comparisons whose rows are
 * returned together. The first runs the same unpack into a folder with more unrelated names and
 * one with fewer, so a cost that grows with the folder shows in the ratio. The second reruns an
 * unpack where every other member file was deleted, beside tar skipping the files it finds. Setup
 * steps delete only member files between runs, so the rest of each folder carries over.
 */
#include "existing_folder.h"

#include <string>

#include "archive_builder.h"
#include "quarnel/viv_reader.h"
#include "small_unpack.h"

namespace quarnel::bench {
namespace {

// An archive beside an output folder that holds `names` files of the user's already.
struct Padded {
  fs::path archive;
  fs::path out;
  // Kept so that a setup can delete exactly these files and leave the user's.
  std::vector<std::string> members;
};

Padded MakePadded(const fs::path& root, int members, int names) {
  Reset(root);
  Padded p{root / "car.viv", root / "car", {}};
  quarnel::testing::WriteGeneratedArchive(p.archive.string(), 42, members, 1, 64 * 1024);
  for (const VivEntry& entry : quarnel::testing::DirectoryOf(p.archive.string()))
    p.members.push_back(entry.Name);
  fs::create_directories(p.out);
  for (int i = 0; i < names; ++i) {
    // Counting from 1000000 keeps the names equally long: user1000000.txt, user1000001.txt and so
    // on.
    std::string name = std::to_string(1000000 + i);
    name.insert(0, "user").append(".txt");
    quarnel::testing::WriteWholeFile((p.out / name).string(), "x");
  }
  return p;
}

// A file that is not there is no error to fs::remove, so this also works before the first unpack.
void RemoveMembers(const Padded& p) {
  for (const std::string& name : p.members) fs::remove(p.out / name);
  fs::remove(p.out / "car.idx");
}

// Every second member's file gone, as an unpack stopped halfway would leave them.
void RemoveHalf(const fs::path& folder, const std::vector<std::string>& names) {
  // Of five names, 0, 2 and 4 go. The choice is the same each time, so a finished rerun can be
  // halved again.
  for (std::size_t i = 0; i < names.size(); i += 2) fs::remove(folder / names[i]);
}

}  // namespace

std::vector<Row> ExistingTable(const Options& o) {
  std::vector<Row> rows;
  const int members = o.quick ? 50 : 5000;
  const int fewer = o.quick ? 600 : 60000;
  const int more = o.quick ? 700 : 70000;
  const Padded sixty = MakePadded(o.dir / "existing-fewer", members, fewer);
  const Padded seventy = MakePadded(o.dir / "existing-more", members, more);
  rows.push_back(Compare(
      "unpack " + std::to_string(members) + " members into a folder of " + std::to_string(more) +
          " names vs one of " + std::to_string(fewer),
      "<= 1.1", o.repeat,
      [&] {
        RemoveMembers(sixty);
        RemoveMembers(seventy);
      },
      [&] {
        return Spawn({QUARNEL_CLI, "unpack", seventy.archive.string()});
      },
      [&] {
        return Spawn({QUARNEL_CLI, "unpack", sixty.archive.string()});
      }));
  // The parent is the root given to MakePadded, so archive and folder go together.
  fs::remove_all(sixty.archive.parent_path());
  fs::remove_all(seventy.archive.parent_path());

  const int count = o.quick ? 200 : 100000;
  const Scene s = MakeScene(o.dir / "rerun", count, 4 * 1024);
  std::vector<std::string> names;
  for (const VivEntry& entry : quarnel::testing::DirectoryOf(s.archive.string()))
    names.push_back(entry.Name);
  const fs::path out = s.root / "u/car";
  const fs::path tarOut = s.root / "t";
  Reset(tarOut);
  // The reference tree must be complete before the first setup halves it.
  Spawn({"tar", "-xf", s.tar.string(), "-C", tarOut.string()});
  for (const std::string& cores : {CoresUpTo(5), CoresUpTo(2)}) {
    rows.push_back(Compare(
        "rerun over a half-finished unpack of " + std::to_string(count) +
            " members vs tar --skip-old-files -xf, cores " + cores,
        "<= 0.8", o.repeat,
        [&] {
          RemoveHalf(out, names);
          RemoveHalf(tarOut / "car", names);
        },
        [&] {
          return Spawn(On(cores, {QUARNEL_CLI, "unpack", s.archive.string()}));
        },
        [&] {
          return Spawn(
              On(cores, {"tar", "--skip-old-files", "-xf", s.tar.string(), "-C", tarOut.string()}));
        }));
  }
  fs::remove_all(s.root);
  return rows;
}

}  // namespace quarnel::bench
