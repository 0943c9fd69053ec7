// Quarnel against a reference run side by side:
//   quarnel-bench [--quick] [--repeat N] [--scaling-repeat N] [--largest N] [--dir D] [--no-huge]
//                 [--tables main,existing,mixed,limit,scaling,huge,members,dialog,view]
// Prints a table of median ratios and peak memory; the small unpack at its limit, with
// processor time, on five cores and on two; then time per member as the member count grows to
// a million, beside tar; then one member at a time in a large archive.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "compare_rows.h"
#include "existing_folder.h"
#include "harness.h"
#include "member_ops.h"
#include "mixed_archive.h"
#include "refpack_rows.h"
#include "small_unpack.h"

using namespace quarnel::bench;

namespace {

std::vector<Row> MainTable(const Options& o) {
  const int members = o.quick ? 50 : 5000;
  const std::size_t large = o.quick ? (std::size_t{1} << 16) : (std::size_t{128} << 20);
  Scene s = MakeScene(o.dir / "small", members, 64 * 1024);
  const fs::path out = s.root / "u/car";
  const fs::path tarOut = s.root / "t";
  std::vector<Row> rows;
  const std::string count = std::to_string(members);

  rows.push_back(Compare(
      "unpack " + count + " members of 1 B..64 KiB vs tar -xf", "<= 0.8", o.repeat,
      [&] {
        fs::remove_all(out);
        Reset(tarOut);
      },
      [&] {
        return Spawn({QUARNEL_CLI, "unpack", s.archive.string()});
      },
      [&] {
        return Spawn({"tar", "-xf", s.tar.string(), "-C", tarOut.string()});
      }));

  // The packer's folder: the member files and their index, as unpacking left them.
  Spawn({QUARNEL_CLI, "unpack", s.archive.string()});
  const fs::path packed = s.root / "u/car.viv";
  const fs::path packedTar = s.root / "p.tar";
  fs::rename(s.archive, s.root / "original.viv");
  rows.push_back(Compare(
      "pack that folder vs tar -cf + sync", "<= 0.6", o.repeat,
      [&] {
        for (const char* name : {"car.viv", "car_0001.viv"}) fs::remove(s.root / "u" / name);
        fs::remove(packedTar);
      },
      [&] {
        return Spawn({QUARNEL_CLI, "pack", (out / "car.idx").string()});
      },
      [&] {
        Measure tar =
            Spawn({"tar", "-cf", packedTar.string(), "-C", (s.root / "u").string(), "car"});
        tar.seconds += Spawn({"sync", packedTar.string()}).seconds;
        return tar;
      }));
  fs::rename(s.root / "original.viv", s.archive);

  const fs::path big = o.dir / "large";
  Reset(big);
  quarnel::testing::WriteGeneratedArchive((big / "big.viv").string(), 7, 4, large, large);
  // The reference copies the member files themselves, as an unpack leaves them.
  Spawn({QUARNEL_CLI, "unpack", (big / "big.viv").string()});
  fs::remove(big / "big/big.idx");
  fs::rename(big / "big", big / "files");
  rows.push_back(Compare(
      "unpack 4 members of " +
          (large >= (std::size_t{1} << 20) ? std::to_string(large >> 20) + " MiB"
                                           : std::to_string(large >> 10) + " KiB") +
          " vs cp -r of the member files",
      "<= 1.0", o.repeat,
      [&] {
        fs::remove_all(big / "big");
        fs::remove_all(big / "copy");
      },
      [&] {
        return Spawn({QUARNEL_CLI, "unpack", (big / "big.viv").string()});
      },
      [&] {
        return Spawn({"cp", "-r", (big / "files").string(), (big / "copy").string()});
      }));
  fs::remove_all(big / "files");
  fs::remove_all(big / "copy");
  // Every member read once and compared with its file, against cmp of the archive with a copy
  // of it: the same bytes read, both from a warm cache.
  Spawn({QUARNEL_CLI, "unpack", (big / "big.viv").string()});
  Spawn({"cp", (big / "big.viv").string(), (big / "copy.viv").string()});
  rows.push_back(Compare(
      "verify those 4 members against their folder vs cmp of the archive with a copy", "<= 1.2",
      o.repeat, [] {},
      [&] {
        return Spawn(
            {QUARNEL_CLI, "verify", (big / "big.viv").string(), (big / "big/big.idx").string()});
      },
      [&] {
        return Spawn({"cmp", (big / "big.viv").string(), (big / "copy.viv").string()});
      }));
  fs::remove_all(big);

  rows.push_back(Compare(
      "unpack " + count + " members through the window vs the driver (in-process)", "<= 1.1",
      o.repeat, [&] { fs::remove_all(out); },
      [&] {
        return SpawnReported({QUARNEL_WINDOW, "window", s.archive.string()}, o.dir);
      },
      [&] {
        return SpawnReported({QUARNEL_WINDOW, "cli", s.archive.string()}, o.dir);
      }));

  const std::string logLines = o.quick ? "1000" : "1000000";
  rows.push_back(Compare(
      "unpack " + count + " members into a log of " + logLines + " lines vs an empty log",
      "<= 1.05", o.repeat, [&] { fs::remove_all(out); },
      [&] {
        return SpawnReported(
            {QUARNEL_WINDOW, "window", s.archive.string(), "--log-lines", logLines}, o.dir);
      },
      [&] {
        return SpawnReported({QUARNEL_WINDOW, "window", s.archive.string()}, o.dir);
      }));

  const int many = o.quick ? 100 : 20000;
  Scene d = MakeScene(o.dir / "dialog", many, 4 * 1024);
  const fs::path dialogOut = d.root / "u/car";
  // The dialog can only be opened on a folder that is there, so both sides unpack into an
  // empty folder made beforehand: neither takes the quicker way of a folder the run made.
  rows.push_back(Compare(
      "unpack " + std::to_string(many) +
          " members in the window after the Pack dialog was opened on their folder vs not",
      "<= 1.05", o.repeat, [&] { Reset(dialogOut); },
      [&] {
        return SpawnReported({QUARNEL_WINDOW, "window", d.archive.string(), "--dialog"}, o.dir);
      },
      [&] {
        return SpawnReported({QUARNEL_WINDOW, "window", d.archive.string()}, o.dir);
      }));
  fs::remove_all(d.root);
  return rows;
}

// What a line of the window's log costs, its registry entry included: a member line and its
// path, as an unpack logs them.
void LogMemory(const Options& o) {
  const std::string lines = o.quick ? "1000" : "1000000";
  const Measure m = SpawnReported({QUARNEL_WINDOW, "memory", lines}, o.dir);
  std::printf(
      "\nthe window's log of %s member lines with their files: %.1f bytes a line (goal <= 100)\n",
      lines.c_str(), m.seconds);
}

// An archive of many members opened in the window's view: its first rows, the filter as the
// person types, and what the view keeps a member.
void ViewTable(const Options& o) {
  const int count = o.quick ? 1000 : 100000;
  const fs::path archive = o.dir / "view.viv";
  quarnel::testing::WriteGeneratedArchive(archive.string(), 7, count, 1, 64);
  std::vector<double> shown, typed, bytes;
  for (int i = 0; i < o.repeat; ++i) {
    const fs::path out = o.dir / "view.txt";
    Spawn({QUARNEL_WINDOW, "view", archive.string()}, out.string());
    double s = 0, t = 0, b = 0;
    const std::string said = quarnel::testing::ReadWholeFile(out.string());
    if (std::sscanf(said.c_str(), "%lf %lf %lf", &s, &t, &b) != 3) continue;
    shown.push_back(s);
    typed.push_back(t);
    bytes.push_back(b);
  }
  std::printf(
      "\nthe view of an archive of %d members: first rows in %.3f s (goal < 0.5), a keystroke in "
      "the filter at most %.1f ms (goal <= 50), %.1f bytes a member beside its name (goal <= "
      "100)\n",
      count, Median(shown), Median(typed) * 1000, Median(bytes));
  fs::remove(archive);
}

// The Unpack dialog opened on a folder of many files: the seconds to the folder's files shown
// and to their sizes and dates, the longest the window went without answering meanwhile, and to
// the window answering after Escape; medians. The window keeps its settings in a scratch folder, so
// it starts there.
void DialogTable(const Options& o) {
  const int count = o.quick ? 200 : 200000;
  const fs::path folder = o.dir / "dialog";
  Reset(folder);
  for (int i = 0; i < count; ++i) {
    std::string name = std::to_string(100000 + i);
    name.insert(0, 1, 'm').append(".fsh");
    quarnel::testing::WriteWholeFile((folder / name).string(), "x");
  }
  ::setenv("XDG_CONFIG_HOME", (o.dir / "config").c_str(), 1);
  std::vector<double> painted, stalled, closed, after, detailed;
  for (int i = 0; i < o.repeat; ++i) {
    fs::remove_all(o.dir / "config");
    const fs::path out = o.dir / "dialog.txt";
    Spawn({QUARNEL_WINDOW, "dialog", folder.string()}, out.string());
    double p = 0, s = 0, c = 0, a = 0, d = 0;
    const std::string said = quarnel::testing::ReadWholeFile(out.string());
    if (std::sscanf(said.c_str(), "%lf %lf %lf %lf %lf", &p, &s, &c, &a, &d) != 5) continue;
    painted.push_back(p);
    stalled.push_back(s);
    closed.push_back(c);
    after.push_back(a);
    detailed.push_back(d);
  }
  ::unsetenv("XDG_CONFIG_HOME");
  const fs::path matched = o.dir / "matcher.txt";
  Spawn({QUARNEL_WINDOW, "matcher"}, matched.string());
  double dialogMs = 0, engineMs = 0;
  if (std::sscanf(quarnel::testing::ReadWholeFile(matched.string()).c_str(), "%lf %lf", &dialogMs,
                  &engineMs) == 2) {
    std::printf(
        "\nthe dialog's filter: a name of 200 characters against 30 stars at worst in %.4f ms "
        "(goal < 1 ms), the engine's matcher in %.4f ms\n",
        dialogMs, engineMs);
  }
  std::printf(
      "\nthe Unpack dialog on %d files: shown in %.3f s (their sizes and dates in %.3f s), the "
      "window at most %.3f s without answering, closed in %.4f s and then at most %.3f s "
      "without answering (goal: each within 1 s)\n",
      count, Median(painted), Median(detailed), Median(stalled), Median(closed), Median(after));
  fs::remove_all(folder);
}

// Time per member as the count grows, beside tar at the same counts; flat columns mean no
// per-member cost that grows. Members of 1 B to 1 KiB, so a million of them fit a scratch disk.
void ScalingTable(const Options& o) {
  std::printf(
      "\n| members | unpack us/member | tar -xf us/member | unpack / tar | pack us/member | "
      "tar -cf + sync us/member | pack / tar | unpack peak RSS | pack peak RSS |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  const std::vector<int> counts =
      o.quick ? std::vector<int>{50, 100} : std::vector<int>{5000, 40000, o.largestCount};
  double firstUnpack = 0, firstPack = 0, lastUnpack = 0, lastPack = 0;
  for (const int members : counts) {
    const Scene s = MakeScene(o.dir / "scale", members, 1024);
    const fs::path out = s.root / "u/car";
    const fs::path tarOut = s.root / "t";
    const fs::path packedTar = s.root / "p.tar";
    std::vector<double> unpack, tarX, pack, tarC;
    long unpackPeak = 0, packPeak = 0;
    // Each reader follows a writer of the same files, so both read them from a warm cache:
    // the pack right after the unpack, tar -c right after the pack; tar -x goes last.
    for (int i = 0; i < o.scalingRepeat; ++i) {
      fs::remove_all(out);
      ::sync();
      const Measure u = Spawn({QUARNEL_CLI, "unpack", s.archive.string()});
      unpack.push_back(u.seconds);
      unpackPeak = std::max(unpackPeak, u.peakKiB);
      fs::remove(s.root / "packed.viv");
      fs::rename(s.archive, s.root / "original.viv");
      ::sync();
      const Measure p = Spawn({QUARNEL_CLI, "pack", (out / "car.idx").string()});
      pack.push_back(p.seconds);
      packPeak = std::max(packPeak, p.peakKiB);
      fs::rename(s.archive, s.root / "packed.viv");
      fs::rename(s.root / "original.viv", s.archive);
      fs::remove(packedTar);
      ::sync();
      Measure t = Spawn({"tar", "-cf", packedTar.string(), "-C", (s.root / "u").string(), "car"});
      t.seconds += Spawn({"sync", packedTar.string()}).seconds;
      tarC.push_back(t.seconds);
      fs::remove(packedTar);
      Reset(tarOut);
      ::sync();
      tarX.push_back(Spawn({"tar", "-xf", s.tar.string(), "-C", tarOut.string()}).seconds);
      fs::remove_all(tarOut);
    }
    const double per = 1e6 / members;
    std::printf("| %d | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f | %.1f MiB | %.1f MiB |\n", members,
                Median(unpack) * per, Median(tarX) * per, Median(unpack) / Median(tarX),
                Median(pack) * per, Median(tarC) * per, Median(pack) / Median(tarC),
                static_cast<double>(unpackPeak) / 1024, static_cast<double>(packPeak) / 1024);
    std::fflush(stdout);
    if (members == counts.front()) {
      firstUnpack = Median(unpack) * per;
      firstPack = Median(pack) * per;
    }
    lastUnpack = Median(unpack) * per;
    lastPack = Median(pack) * per;
    fs::remove_all(o.dir / "scale");
  }
  std::printf("\ntime per member at %d vs at %d: unpack %.2f, pack %.2f (goal <= 1.15)\n",
              counts.back(), counts.front(), lastUnpack / firstUnpack, lastPack / firstPack);
}

// Memory follows the directory, not the data: an archive near the 2 GiB limit unpacks in the
// same memory as a small one, beside cp -r of its member files.
std::vector<Row> HugeArchive(const Options& o) {
  const fs::path huge = o.dir / "huge";
  const int members = o.quick ? 2 : 15;
  const std::size_t size = o.quick ? (std::size_t{1} << 20) : (std::size_t{136} << 20);
  Reset(huge);
  quarnel::testing::WriteGeneratedArchive((huge / "huge.viv").string(), 9, members, size, size);
  Spawn({QUARNEL_CLI, "unpack", (huge / "huge.viv").string()});
  fs::remove(huge / "huge/huge.idx");
  fs::rename(huge / "huge", huge / "files");
  const double mib = static_cast<double>(fs::file_size(huge / "huge.viv")) / (1 << 20);
  std::vector<Row> rows;
  rows.push_back(Compare(
      "unpack an archive of " + std::to_string(static_cast<int>(mib)) + " MiB (" +
          std::to_string(members) + " members) vs cp -r of its files",
      "<= 1.0", std::min(o.repeat, 3),
      [&] {
        fs::remove_all(huge / "huge");
        fs::remove_all(huge / "copy");
        ::sync();
      },
      [&] {
        return Spawn({QUARNEL_CLI, "unpack", (huge / "huge.viv").string()});
      },
      [&] {
        return Spawn({"cp", "-r", (huge / "files").string(), (huge / "copy").string()});
      }));
  fs::remove_all(huge);
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::string(argv[1]) == "--measure") return Measured(argc, argv);
  if (argc == 4 && std::string(argv[1]) == "--refpack") return RefPackMode(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--write-files")
    return WriteFilesWithThreads(argv[2], argv[3]);
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      o.quick = true;
      o.repeat = 1;
      o.scalingRepeat = 1;
    } else if (arg == "--repeat" && i + 1 < argc) {
      o.repeat = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--scaling-repeat" && i + 1 < argc) {
      o.scalingRepeat = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--largest" && i + 1 < argc) {
      o.largestCount = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--dir" && i + 1 < argc) {
      o.dir = argv[++i];
    } else if (arg == "--no-huge") {
      o.huge = false;
    } else if (arg == "--tables" && i + 1 < argc) {
      o.tables = argv[++i];
    } else {
      std::fputs(
          "usage: quarnel-bench [--quick] [--repeat N] [--scaling-repeat N] [--largest N]"
          " [--dir FOLDER] [--no-huge] [--tables "
          "main,existing,limit,scaling,huge,members,compare,refpack,dialog,view]\n",
          stderr);
      return 2;
    }
  }
  o.dir /= "run-" + std::to_string(::getpid());
  Reset(o.dir);
  const auto wanted = [&](const char* table) { return o.tables.find(table) != std::string::npos; };
  if (wanted("existing")) PrintRows(ExistingTable(o));
  if (wanted("mixed")) PrintRows(MixedTable(o));
  if (wanted("main")) {
    PrintRows(MainTable(o));
    LogMemory(o);
  }
  if (wanted("limit")) {
    std::printf("\n");
    PrintRows(SmallUnpackTable(o));
  }
  if (wanted("scaling")) ScalingTable(o);
  if (o.huge && wanted("huge")) PrintRows(HugeArchive(o));
  if (wanted("members")) {
    std::printf("\n");
    PrintRows(MemberTable(o));
  }
  if (wanted("compare")) {
    std::printf("\n");
    PrintRows(CompareTable(o));
  }
  if (wanted("refpack")) {
    std::printf("\n");
    PrintRows(RefPackTable(o));
  }
  if (wanted("dialog")) DialogTable(o);
  if (wanted("view")) ViewTable(o);
  fs::remove_all(o.dir);
  return 0;
}
