/*
 * Times programs and turns the timings into table rows. Spawn starts this same binary with
 * --measure, Measured runs the wanted program from there and writes one line of numbers, and Spawn
 * reads that line back and deletes its file. Compare runs its two sides in turn and reduces the
 * runs to medians, which PrintRows lays out as a Markdown table. A failure in Spawn ends the whole
 * process, so its callers have no error to check.
 */
#include "harness.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive_builder.h"

extern char** environ;

namespace quarnel::bench {

using Clock = std::chrono::steady_clock;

// The link gives the binary's full path, whatever the current folder or the name it was started
// by.
std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

Measure Spawn(const std::vector<std::string>& args, const std::string& capture, int expected) {
  static const fs::path self = SelfPath();
  static int serial = 0;
  // The process id and a running number keep the names apart between processes and between calls.
  const std::string report =
      (fs::temp_directory_path() /
       ("quarnel-bench-" + std::to_string(::getpid()) + "-" + std::to_string(serial++)))
          .string();
  std::vector<std::string> outer = {self.string(), "--measure", report,
                                    capture.empty() ? "/dev/null" : capture};
  outer.insert(outer.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of outer, which must stay unchanged until the spawn.
  for (const std::string& a : outer) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
      ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != expected) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(1);
  }
  Measure m;
  std::FILE* in = std::fopen(report.c_str(), "r");
  // The four fields stand in the order in which Measured prints them.
  const bool read =
      in != nullptr && std::fscanf(in, "%lf %lf %ld %lf", &m.seconds, &m.processorSeconds,
                                   &m.peakKiB, &m.stealSeconds) == 4;
  if (in != nullptr) std::fclose(in);
  fs::remove(report);
  if (!read) std::exit(1);
  return m;
}

namespace {

// Seconds stolen from all this machine's processors since it started, from the first line of
// /proc/stat; 0 where there is no such count.
double StolenSoFar() {
  std::FILE* in = std::fopen("/proc/stat", "r");
  if (in == nullptr) return 0;
  unsigned long long ticks[8] = {};
  const bool read =
      std::fscanf(in, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &ticks[0], &ticks[1],
                  &ticks[2], &ticks[3], &ticks[4], &ticks[5], &ticks[6], &ticks[7]) == 8;
  std::fclose(in);
  // The eighth count is the stolen time in clock ticks: 250 of them at 100 a second give 2.5 s.
  return read ? static_cast<double>(ticks[7]) / static_cast<double>(::sysconf(_SC_CLK_TCK)) : 0;
}

}  // namespace

// Runs the program and writes its seconds, processor seconds, peak KiB and the seconds stolen
// meanwhile to REPORT; fails when the program does.
int Measured(int argc, char** argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const double stolen = StolenSoFar();
  const auto start = Clock::now();
  pid_t pid = 0;
  // The arguments from argv[4] on, with their closing null, become the program's own. The name is
  // looked up in PATH, which lets callers pass plain names such as cmp or tar.
  if (posix_spawnp(&pid, argv[4], &actions, nullptr, argv + 4, environ) != 0) return 125;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  // The clock is read before /proc/stat, so that reading the file is not timed.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double steal = StolenSoFar() - stolen;
  // The program's own status is passed on, for Spawn to check.
  if (!WIFEXITED(status) || argc < 5) return 125;
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) return 125;
  const auto time = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  std::fprintf(out, "%.6f %.6f %ld %.2f\n", seconds, time(usage.ru_utime) + time(usage.ru_stime),
               usage.ru_maxrss, steal);
  std::fclose(out);
  return WEXITSTATUS(status);
}

// Only the wall time is replaced, by the number the program printed first; processor time, peak
// and steal still cover its whole run.
Measure SpawnReported(const std::vector<std::string>& args, const fs::path& scratch) {
  const std::string out = (scratch / "reported.txt").string();
  Measure m = Spawn(args, out);
  m.seconds = std::stod(quarnel::testing::ReadWholeFile(out));
  return m;
}

// Sorts its own copy and needs at least one value. An even count gives the mean of the middle two:
// 1, 2, 4, 10 give 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Row Compare(const std::string& name, const std::string& goal, int repeat,
            const std::function<void()>& prepare, const std::function<Measure()>& quarnel,
            const std::function<Measure()>& reference) {
  std::vector<double> ours, theirs, ratios, processorRatios, steals, referenceSteals;
  Row row{name, goal};
  // Each run starts with nothing left to write back, so neither pays for the other's output.
  auto ready = [&] {
    prepare();
    ::sync();
  };
  // The first runs on a scene just made cost more than the rest, the more for the side that goes
  // first: one pair goes uncounted before the measured ones.
  ready();
  quarnel();
  ready();
  reference();
  for (int i = 0; i < repeat; ++i) {
    ready();
    const Measure q = quarnel();
    ready();
    const Measure r = reference();
    ours.push_back(q.seconds);
    theirs.push_back(r.seconds);
    // Ratios are taken pair by pair, so that a slow spell over both runs cancels out. Runs of 1,
    // 2, 9 s against 1, 4, 3 s give 1, 0.5 and 3, median 1, where the medians 2 and 3 would give
    // 0.67.
    ratios.push_back(q.seconds / r.seconds);
    // A processor time too short to register can be reported as 0; the floor keeps the division
    // finite.
    processorRatios.push_back(q.processorSeconds / std::max(r.processorSeconds, 1e-6));
    row.peakKiB = std::max(row.peakKiB, q.peakKiB);
    steals.push_back(q.stealSeconds);
    referenceSteals.push_back(r.stealSeconds);
  }
  row.quarnel = Median(ours);
  row.reference = Median(theirs);
  row.ratio = Median(ratios);
  row.processorRatio = Median(processorRatios);
  row.steal = Median(steals);
  row.referenceSteal = Median(referenceSteals);
  return row;
}

void PrintRows(const std::vector<Row>& rows) {
  std::printf(
      "| benchmark | Quarnel s | reference s | ratio (median) | goal | processor time ratio | "
      "Quarnel peak RSS | host steal s (Quarnel / reference) |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    // Two places hide a ratio far below 1, whose goal is a fraction too.
    std::printf("| %s | %.4f | %.4f | %.*f | %s | %.*f | %.1f MiB | %.2f / %.2f |\n",
                r.name.c_str(), r.quarnel, r.reference, r.ratio < 0.1 ? 4 : 2, r.ratio,
                r.goal.c_str(), r.processorRatio < 0.1 ? 4 : 2, r.processorRatio,
                static_cast<double>(r.peakKiB) / 1024, r.steal, r.referenceSteal);
  }
  std::fflush(stdout);
}

// Deletes everything under the path, then makes it anew with any missing parents; a path not there
// yet is no error.
void Reset(const fs::path& path) {
  fs::remove_all(path);
  fs::create_directories(path);
}

Scene MakeScene(const fs::path& root, int members, std::size_t largest) {
  Scene s{root, root / "u/car.viv", root / "members.tar", members};
  Reset(root / "u");
  quarnel::testing::WriteGeneratedArchive(s.archive.string(), 42, members, 1, largest);
  Spawn({QUARNEL_CLI, "unpack", s.archive.string()});
  // The unpack has to come first, as this packs the folder car beside the archive.
  Spawn({"tar", "-cf", s.tar.string(), "--exclude=car.idx", "-C", (root / "u").string(), "car"});
  return s;
}

}  // namespace quarnel::bench
