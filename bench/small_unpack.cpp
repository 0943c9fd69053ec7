/*
 * Times the unpack of many small members against three references: tar, a plain writer with
 * threads, and the same unpack into a new folder when its own was there before. SmallUnpackTable
 * makes one scene for each size and goes through both sets of cores on it. The plain writer is
 * WriteFilesWithThreads, run as a process of its own through --write-files, so it is measured like
 * the other programs.
 */
#include "small_unpack.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "quarnel/file_system.h"
#include "quarnel/viv_reader.h"

namespace quarnel::bench {
namespace {

constexpr int kWriterThreads = 4;

}  // namespace

// "0-4" where the machine has five cores or more; all of them otherwise.
std::string CoresUpTo(int wanted) {
  cpu_set_t set;
  CPU_ZERO(&set);
  // This counts the processors the process may run on, or takes 1 when the call fails. With 8 of
  // them, 5 wanted gives "0-4"; with 2, it gives "0-1".
  const int have = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return "0-" + std::to_string(std::min(wanted, have) - 1);
}

std::vector<std::string> On(const std::string& cores, std::vector<std::string> command) {
  command.insert(command.begin(), {"taskset", "-c", cores});
  return command;
}

int WriteFilesWithThreads(const char* archivePath, const char* folder) {
  OpenedArchive archive;
  if (ReadArchiveHead(NativeFileSystem(), archivePath, archive) != HeadStatus::Read) return 1;
  std::vector<VivEntry> entries;
  DirectoryWalk walk(NativeFileSystem(), archive);
  for (VivEntry entry; walk.Next(entry);) entries.push_back(entry);
  // mkdir fails on a folder that exists, so the target has to be removed before each run.
  if (::mkdir(folder, 0777) != 0) return 1;
  const int source = static_cast<int>(archive.file.Native());
  const int out = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool failed = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriterThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<char> buffer;
      // Each thread takes every fourth entry from its own number on, thread 1 taking 1, 5, 9 and
      // so on, so no two write the same entry and the list needs no lock.
      for (std::size_t i = static_cast<std::size_t>(t); i < entries.size(); i += kWriterThreads) {
        const VivEntry& e = entries[i];
        buffer.resize(static_cast<std::size_t>(e.Size));
        const int file =
            ::openat(out, e.Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // pread takes its own offset, so the threads can share one descriptor without moving each
        // other's position. If the open failed, neither the read nor the write is tried.
        if (file < 0 || ::pread(source, buffer.data(), buffer.size(), e.Offset) != e.Size ||
            ::write(file, buffer.data(), buffer.size()) != e.Size) {
          failed = true;
        }
        if (file >= 0) ::close(file);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ::close(out);
  return failed ? 1 : 0;
}

std::vector<Row> SmallUnpackTable(const Options& o) {
  struct Size {
    int members;
    std::size_t largest;
    const char* shown;
    bool wallGoal;  // the wall time's goal on two cores is set for the smaller archive only
  };
  const std::vector<Size> sizes =
      o.quick
          ? std::vector<Size>{{50, 64 * 1024, "64 KiB", true}, {200, 4096, "4 KiB", false}}
          : std::vector<Size>{{5000, 64 * 1024, "64 KiB", true}, {100000, 4096, "4 KiB", false}};
  std::vector<Row> rows;
  for (const Size& size : sizes) {
    const Scene s = MakeScene(o.dir / "limit", size.members, size.largest);
    const fs::path out = s.root / "u/car";
    const fs::path other = s.root / "t";
    const std::string what =
        "unpack " + std::to_string(size.members) + " members of 1 B.." + size.shown;
    for (const std::string& cores : {CoresUpTo(5), CoresUpTo(2)}) {
      const std::string on = ", cores " + cores;
      auto quarnel = [&] { return Spawn(On(cores, {QUARNEL_CLI, "unpack", s.archive.string()})); };
      auto fresh = [&] {
        fs::remove_all(out);
        fs::remove_all(other);
      };
      rows.push_back(Compare(
          what + " vs tar -xf" + on,
          cores == CoresUpTo(2) && size.wallGoal ? "<= 0.5, processor <= 1.0" : "processor <= 1.0",
          o.repeat,
          [&] {
            // tar -C needs its folder to exist, while the writer below must make its own and so is
            // prepared with fresh alone.
            fresh();
            fs::create_directories(other);
          },
          quarnel,
          [&] {
            return Spawn(On(cores, {"tar", "-xf", s.tar.string(), "-C", other.string()}));
          }));
      rows.push_back(
          Compare(what + " vs " + std::to_string(kWriterThreads) + " threads writing them" + on,
                  "<= 1.2", o.repeat, fresh, quarnel, [&] {
                    return Spawn(On(
                        cores, {SelfPath(), "--write-files", s.archive.string(), other.string()}));
                  }));
      rows.push_back(Compare(
          what + " into an empty folder that is there vs a new one" + on, "<= 1.1", o.repeat, fresh,
          [&] {
            // Making the folder belongs to this side only, so it happens here and not in the
            // shared preparation. Its time is not counted, since the seconds come from the Spawn
            // inside quarnel.
            fs::create_directories(out);
            ::sync();
            return quarnel();
          },
          quarnel));
    }
    // Both sizes use the same root, so the larger scene starts without the files of the smaller.
    fs::remove_all(s.root);
  }
  return rows;
}

}  // namespace quarnel::bench
