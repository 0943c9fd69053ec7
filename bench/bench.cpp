// Quarnel against a reference run side by side:
//   quarnel-bench [--quick] [--repeat N] [--scaling-repeat N] [--largest N] [--dir D] [--no-huge]
// Prints a table of median ratios and peak memory, then time per member as the member count
// grows to a million, beside tar.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive_builder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Measure {
  double seconds = 0;
  long peakKiB = 0;
};

struct Options {
  bool quick = false;
  int repeat = 10;
  int scalingRepeat = 10;
  int largestCount = 1000000;
  fs::path dir = fs::temp_directory_path() / "quarnel-bench";
  bool huge = true;
};

// Runs a program with its output thrown away (or kept in `capture`), timing it from spawn to
// exit, and reports its peak resident memory. The kernel counts into a spawned child's peak
// the memory of the process that spawned it, so a small fresh copy of this program does the
// spawning: see Measured().
Measure Spawn(const std::vector<std::string>& args, const std::string& capture = "") {
  static const fs::path self = fs::read_symlink("/proc/self/exe");
  static int serial = 0;
  const std::string report = (fs::temp_directory_path() /
                              ("quarnel-bench-" + std::to_string(::getpid()) + "-" +
                               std::to_string(serial++))).string();
  std::vector<std::string> outer = {self.string(), "--measure", report,
                                    capture.empty() ? "/dev/null" : capture};
  outer.insert(outer.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (const std::string& a : outer) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
      ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(1);
  }
  Measure m;
  std::FILE* in = std::fopen(report.c_str(), "r");
  const bool read = in != nullptr && std::fscanf(in, "%lf %ld", &m.seconds, &m.peakKiB) == 2;
  if (in != nullptr) std::fclose(in);
  fs::remove(report);
  if (!read) std::exit(1);
  return m;
}

// quarnel-bench --measure REPORT CAPTURE PROGRAM ARGS...: runs the program and writes its
// seconds and peak KiB to REPORT; fails when the program does.
int Measured(int argc, char** argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[4], &actions, nullptr, argv + 4, environ) != 0) return 1;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || argc < 5) return 1;
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%.6f %ld\n", seconds, usage.ru_maxrss);
  std::fclose(out);
  return 0;
}

// The window driver reports the seconds of the unpack alone, without Qt's start-up.
Measure SpawnReported(const std::vector<std::string>& args, const fs::path& scratch) {
  const std::string out = (scratch / "reported.txt").string();
  Measure m = Spawn(args, out);
  m.seconds = std::stod(quarnel::testing::ReadWholeFile(out));
  return m;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Row {
  std::string name;
  std::string goal;
  double quarnel = 0;
  double reference = 0;
  double ratio = 0;
  long peakKiB = 0;
};

// Alternates the two, each after its own preparation, and keeps the medians.
Row Compare(const std::string& name, const std::string& goal, int repeat,
            const std::function<void()>& prepare, const std::function<Measure()>& quarnel,
            const std::function<Measure()>& reference) {
  std::vector<double> ours, theirs, ratios;
  Row row{name, goal};
  // Each run starts with nothing left to write back, so neither pays for the other's output.
  auto ready = [&] {
    prepare();
    ::sync();
  };
  for (int i = 0; i < repeat; ++i) {
    ready();
    const Measure q = quarnel();
    ready();
    const Measure r = reference();
    ours.push_back(q.seconds);
    theirs.push_back(r.seconds);
    ratios.push_back(q.seconds / r.seconds);
    row.peakKiB = std::max(row.peakKiB, q.peakKiB);
  }
  row.quarnel = Median(ours);
  row.reference = Median(theirs);
  row.ratio = Median(ratios);
  return row;
}

void PrintRows(const std::vector<Row>& rows) {
  std::printf("| benchmark | Quarnel s | reference s | ratio (median) | goal | Quarnel peak RSS |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    std::printf("| %s | %.4f | %.4f | %.2f | %s | %.1f MiB |\n", r.name.c_str(), r.quarnel,
                r.reference, r.ratio, r.goal.c_str(), static_cast<double>(r.peakKiB) / 1024);
  }
}

struct Scene {
  fs::path root;
  fs::path archive;  // root/u/car.viv
  fs::path tar;      // root/members.tar, the same member files
  int members;
};

void Reset(const fs::path& path) {
  fs::remove_all(path);
  fs::create_directories(path);
}

// An archive of `members` members of 1 B to 64 KiB, unpacked once, with a tar of its files.
Scene MakeScene(const fs::path& root, int members, std::size_t largest) {
  Scene s{root, root / "u/car.viv", root / "members.tar", members};
  Reset(root / "u");
  quarnel::testing::WriteGeneratedArchive(s.archive.string(), 42, members, 1, largest);
  Spawn({QUARNEL_CLI, "unpack", s.archive.string()});
  Spawn({"tar", "-cf", s.tar.string(), "--exclude=car.idx", "-C", (root / "u").string(), "car"});
  return s;
}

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
      [&] { fs::remove_all(out); Reset(tarOut); },
      [&] { return Spawn({QUARNEL_CLI, "unpack", s.archive.string()}); },
      [&] { return Spawn({"tar", "-xf", s.tar.string(), "-C", tarOut.string()}); }));

  // The packer's folder: the member files and their index, as unpacking left them.
  Spawn({QUARNEL_CLI, "unpack", s.archive.string()});
  const fs::path packed = s.root / "u/car.viv";
  const fs::path packedTar = s.root / "p.tar";
  fs::rename(s.archive, s.root / "original.viv");
  rows.push_back(Compare(
      "pack that folder vs tar -cf + sync", "<= 0.8", o.repeat,
      [&] {
        for (const char* name : {"car.viv", "car_0001.viv"}) fs::remove(s.root / "u" / name);
        fs::remove(packedTar);
      },
      [&] { return Spawn({QUARNEL_CLI, "pack", (out / "car.idx").string()}); },
      [&] {
        Measure tar = Spawn({"tar", "-cf", packedTar.string(), "-C", (s.root / "u").string(), "car"});
        tar.seconds += Spawn({"sync", packedTar.string()}).seconds;
        return tar;
      }));
  fs::rename(s.root / "original.viv", s.archive);

  const fs::path big = o.dir / "large";
  Reset(big);
  quarnel::testing::WriteGeneratedArchive((big / "big.viv").string(), 7, 4, large, large);
  rows.push_back(Compare(
      "unpack 4 members of " + (large >= (std::size_t{1} << 20) ? std::to_string(large >> 20) + " MiB"
                                                                : std::to_string(large >> 10) + " KiB") + " vs cp", "<= 1.02", o.repeat,
      [&] { fs::remove_all(big / "big"); fs::remove(big / "copy.viv"); },
      [&] { return Spawn({QUARNEL_CLI, "unpack", (big / "big.viv").string()}); },
      [&] { return Spawn({"cp", (big / "big.viv").string(), (big / "copy.viv").string()}); }));
  fs::remove_all(big);

  rows.push_back(Compare(
      "unpack " + count + " members through the window vs the driver (in-process)", "<= 1.2",
      o.repeat, [&] { fs::remove_all(out); },
      [&] { return SpawnReported({QUARNEL_WINDOW, "window", s.archive.string()}, o.dir); },
      [&] { return SpawnReported({QUARNEL_WINDOW, "cli", s.archive.string()}, o.dir); }));

  const std::string logLines = o.quick ? "1000" : "1000000";
  rows.push_back(Compare(
      "unpack " + count + " members into a log of " + logLines + " lines vs an empty log", "<= 1.05",
      o.repeat, [&] { fs::remove_all(out); },
      [&] { return SpawnReported({QUARNEL_WINDOW, "window", s.archive.string(), "--log-lines", logLines}, o.dir); },
      [&] { return SpawnReported({QUARNEL_WINDOW, "window", s.archive.string()}, o.dir); }));

  const int many = o.quick ? 100 : 20000;
  Scene d = MakeScene(o.dir / "dialog", many, 4 * 1024);
  const fs::path dialogOut = d.root / "u/car";
  // The dialog can only be opened on a folder that is there, so both sides unpack into an
  // empty folder made beforehand: neither takes the quicker way of a folder the run made.
  rows.push_back(Compare(
      "unpack " + std::to_string(many) + " members in the window after the Pack dialog was opened on their folder vs not",
      "<= 1.05", o.repeat, [&] { Reset(dialogOut); },
      [&] { return SpawnReported({QUARNEL_WINDOW, "window", d.archive.string(), "--dialog"}, o.dir); },
      [&] { return SpawnReported({QUARNEL_WINDOW, "window", d.archive.string()}, o.dir); }));
  fs::remove_all(d.root);
  return rows;
}

// Time per member as the count grows, beside tar at the same counts; flat columns mean no
// per-member cost that grows. Members of 1 B to 1 KiB, so a million of them fit a scratch disk.
void ScalingTable(const Options& o) {
  std::printf("\n| members | unpack us/member | tar -xf us/member | pack us/member | tar -cf + sync us/member | unpack peak RSS | pack peak RSS |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  const std::vector<int> counts = o.quick ? std::vector<int>{50, 100}
                                          : std::vector<int>{5000, 40000, o.largestCount};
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
    std::printf("| %d | %.1f | %.1f | %.1f | %.1f | %.1f MiB | %.1f MiB |\n", members, Median(unpack) * per,
                Median(tarX) * per, Median(pack) * per, Median(tarC) * per,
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
  std::printf("\ntime per member at %d vs at %d: unpack %.2f, pack %.2f (goal <= 1.15)\n", counts.back(),
              counts.front(), lastUnpack / firstUnpack, lastPack / firstPack);
}

// Memory follows the directory, not the data: an archive near the 2 GiB limit unpacks in the
// same memory as a small one.
void HugeArchive(const Options& o) {
  const fs::path huge = o.dir / "huge";
  const int members = o.quick ? 2 : 15;
  const std::size_t size = o.quick ? (std::size_t{1} << 20) : (std::size_t{136} << 20);
  Reset(huge);
  quarnel::testing::WriteGeneratedArchive((huge / "huge.viv").string(), 9, members, size, size);
  ::sync();
  const Measure m = Spawn({QUARNEL_CLI, "unpack", (huge / "huge.viv").string()});
  std::printf("\nunpack of a %.0f MiB archive (%d members): %.2f s, peak RSS %.1f MiB\n",
              static_cast<double>(fs::file_size(huge / "huge.viv")) / (1 << 20), members,
              m.seconds, static_cast<double>(m.peakKiB) / 1024);
  fs::remove_all(huge);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::string(argv[1]) == "--measure") return Measured(argc, argv);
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
    } else {
      std::fputs("usage: quarnel-bench [--quick] [--repeat N] [--scaling-repeat N] [--largest N]"
                 " [--dir FOLDER] [--no-huge]\n", stderr);
      return 2;
    }
  }
  o.dir /= "run-" + std::to_string(::getpid());
  Reset(o.dir);
  PrintRows(MainTable(o));
  ScalingTable(o);
  if (o.huge) HugeArchive(o);
  fs::remove_all(o.dir);
  return 0;
}
