// What every table of quarnel-bench shares: spawning a program and measuring it, comparing two
// side by side, and the scenes they run on.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quarnel::bench {

namespace fs = std::filesystem;

struct Measure {
  double seconds = 0;
  double processorSeconds = 0;  // user and system time, the kernel's workers included
  long peakKiB = 0;
  // The host's: the time this machine's processors were kept from running while the program
  // ran (0 where the kernel does not count it). Threads waiting on a lock whose holder was
  // kept waiting are charged for that wait, and a program on one thread is not.
  double stealSeconds = 0;
};

struct Options {
  bool quick = false;
  int repeat = 10;
  int scalingRepeat = 10;
  int largestCount = 1000000;
  fs::path dir = fs::temp_directory_path() / "quarnel-bench";
  bool huge = true;
  std::string tables = "main,existing,mixed,limit,scaling,huge,members,compare,refpack,dialog";
};

// Runs a program with its output thrown away (or kept in `capture`), timing it from spawn to
// exit, and reports its processor time, peak resident memory and the host's steal meanwhile. The
// kernel counts into a spawned child's peak the memory of the process that spawned it, so a small
// fresh copy of this program does the spawning: see Measured().
// `status`: the exit status the program is to end with (diff and grep end with 1 to say what
// they found).
Measure Spawn(const std::vector<std::string>& args, const std::string& capture = "",
              int status = 0);
// quarnel-bench --measure REPORT CAPTURE PROGRAM ARGS...
int Measured(int argc, char** argv);
// The window driver reports the seconds of the unpack alone, without Qt's start-up.
Measure SpawnReported(const std::vector<std::string>& args, const fs::path& scratch);
double Median(std::vector<double> values);
// This program, for the modes it runs itself in.
std::string SelfPath();

struct Row {
  std::string name;
  std::string goal;
  double quarnel = 0;
  double reference = 0;
  double ratio = 0;
  double processorRatio = 0;  // of user and system time
  long peakKiB = 0;
  double steal = 0;  // medians of the two sides' stealSeconds
  double referenceSteal = 0;
};
// Alternates the two, each after its own preparation, and keeps the medians.
Row Compare(const std::string& name, const std::string& goal, int repeat,
            const std::function<void()>& prepare, const std::function<Measure()>& quarnel,
            const std::function<Measure()>& reference);
void PrintRows(const std::vector<Row>& rows);

struct Scene {
  fs::path root;
  fs::path archive;  // root/u/car.viv
  fs::path tar;      // root/members.tar, the same member files
  int members;
};

void Reset(const fs::path& path);
// An archive of `members` members of 1 B to `largest` bytes, unpacked once, with a tar of its
// files.
Scene MakeScene(const fs::path& root, int members, std::size_t largest);

}  // namespace quarnel::bench
