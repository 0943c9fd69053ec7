#include "member_ops.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "archive_builder.h"
#include "quarnel/archive_file.h"

namespace quarnel::bench {
namespace {

bool HasProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path == nullptr ? "/usr/bin" : path;
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    if (fs::exists(fs::path(folders.substr(start, end - start)) / name)) return true;
    start = end + 1;
  }
  return false;
}

// The edits on an archive of many members, where every member's own copy would show: one
// small member replaced, one added, one deleted, each against the same change made by zip -0
// to a zip of the same files, both sides flushing what they wrote.
void EditRows(const Options& o, std::vector<Row>& rows) {
  const fs::path dir = o.dir / "edits";
  Reset(dir);
  const int count = o.quick ? 200 : 20000;
  const std::size_t largest = o.quick ? 8 * 1024 : 104 * 1024;
  const fs::path base = dir / "base.big";
  const fs::path work = dir / "work.big";
  const fs::path small = dir / "small.ini";
  quarnel::testing::WriteGeneratedArchive(base.string(), 21, count, 1, largest);
  std::ofstream(small) << "[small]\nA=1\n";
  const std::string shown =
      std::to_string(count) + " members, " + std::to_string(fs::file_size(base) >> 20) + " MiB";
  const std::string member = quarnel::ArchiveFile(base.string()).Members()[count / 2].name;
  const auto fresh = [&] {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename().string().rfind("work", 0) == 0) fs::remove(entry.path());
    }
    fs::copy_file(base, work);
    // The copy on the disk before either side starts: neither waits on the other's writes.
    Spawn({"sync"});
  };
  const auto quarnel = [&](std::vector<std::string> args) {
    args.insert(args.begin(), QUARNEL_CLI);
    return [args] { return Spawn(args); };
  };
  rows.push_back(Compare("replace one small member of " + shown + " vs cp + sync of it", "<= 1.2",
                         o.repeat, fresh,
                         quarnel({"replace", work.string(), member, small.string()}), [&] {
                           Measure cp = Spawn({"cp", base.string(), (dir / "work.copy").string()});
                           cp.seconds += Spawn({"sync", (dir / "work.copy").string()}).seconds;
                           return cp;
                         }));
  rows.push_back(Compare("the same replace with --no-backup vs with a backup", "<= 1.0", o.repeat,
                         fresh,
                         quarnel({"replace", "--no-backup", work.string(), member, small.string()}),
                         quarnel({"replace", work.string(), member, small.string()})));
  if (!HasProgram("zip")) {
    std::printf("zip is not installed: the add and delete rows are left out\n");
    fs::remove_all(dir);
    return;
  }
  const fs::path files = dir / "files";
  const fs::path zip = dir / "base.zip";
  Spawn({QUARNEL_CLI, "extract", base.string(), "-C", files.string()});
  Spawn({"sh", "-c", "cd '" + files.string() + "' && zip -0 -q -r '" + zip.string() + "' ."});
  const fs::path workZip = dir / "work.zip";
  const auto freshBoth = [&] {
    fresh();
    fs::copy_file(zip, workZip);
    Spawn({"sync"});
  };
  const auto zipThen = [&](const std::vector<std::string>& args) {
    return [&, args] {
      Measure m = Spawn(args);
      m.seconds += Spawn({"sync", workZip.string()}).seconds;
      return m;
    };
  };
  rows.push_back(Compare("add one small member to " + shown + " vs zip -0 + sync", "<= 1.0",
                         o.repeat, freshBoth, quarnel({"add", work.string(), small.string()}),
                         zipThen({"zip", "-0", "-q", "-j", workZip.string(), small.string()})));
  std::string zipped = member;
  std::replace(zipped.begin(), zipped.end(), '\\', '/');
  rows.push_back(Compare("delete one member of it vs zip -d + sync", "<= 1.0", o.repeat, freshBoth,
                         quarnel({"delete", work.string(), member}),
                         zipThen({"zip", "-d", "-q", workZip.string(), zipped})));
  fs::remove_all(dir);
}

}  // namespace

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

  EditRows(o, rows);

  // Opening and listing against reading the directory's bytes, both to a file thrown away.
  const int many = o.quick ? 1000 : 100000;
  Reset(dir);
  quarnel::testing::WriteGeneratedArchive(archive.string(), 12, many, 1, 64);
  const std::string directory =
      std::to_string(quarnel::ArchiveFile(archive.string()).DirectorySize());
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
