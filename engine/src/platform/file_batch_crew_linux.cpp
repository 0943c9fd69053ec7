// A batch shared by a crew of threads, for members whose bytes are the work: only the naming
// takes the folder's lock, so one thread's opening and writing overlap another's naming, where
// the pipeline leaves them to two threads, one of which does all the opening.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "file_batch_linux.h"

namespace quarnel {
namespace {

// Three threads wrote 5,000 members of up to 64 KiB as fast as four and with less processor
// time; more only spin on the folder's lock.
constexpr unsigned kMostInACrew = 3;
// Below this on average a member costs its naming more than its bytes, and a crew spins on the
// lock: at 4 KiB it spent twice the processor time of one thread creating files in turn.
constexpr std::int64_t kWorthACrew = 16 * 1024;
// A batch this short is over before a crew has started.
constexpr std::size_t kFewestForACrew = 16;
// Each thread's share of the source at a time.
constexpr std::int64_t kCrewBuffer = 128 * 1024;

unsigned ProcessorsHere() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

// The file's bytes, copied from the source through this thread's buffer.
bool CopyIn(int source, const NewFile& file, int fd) {
  thread_local std::vector<char> buffer(kCrewBuffer);
  for (std::int64_t done = 0; done < file.size;) {
    const auto length =
        static_cast<std::size_t>(std::min<std::int64_t>(kCrewBuffer, file.size - done));
    std::size_t got = 0;
    while (got < length) {
      const ssize_t n = ::pread(source, buffer.data() + got, length - got,
                                static_cast<off_t>(file.offset + done) + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    for (std::size_t put = 0; put < length;) {
      const ssize_t n = ::write(fd, buffer.data() + put, length - put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      put += static_cast<std::size_t>(n);
    }
    done += static_cast<std::int64_t>(length);
  }
  return true;
}

}  // namespace

unsigned FileBatch::CrewFor(std::span<const NewFile> files) const {
  if (crewSize != 0) return crewSize;
  if (files.size() < kFewestForACrew) return 1;
  std::int64_t bytes = 0;
  for (const NewFile& file : files) bytes += file.size;
  if (bytes < kWorthACrew * static_cast<std::int64_t>(files.size())) return 1;
  // On two processors a crew of two was no faster than the pipeline, which keeps both busy.
  const unsigned processors = ProcessorsHere();
  return processors < 3 ? 1 : std::min(processors, kMostInACrew);
}

// Each thread takes the next file from the front, opens it unnamed, reads and writes its bytes,
// looks at the source's stamp (which moves before its bytes do, so a read that raced a change
// is caught), names it without replacing anything and closes it. Past a file that fails none is
// begun; those under way finish, and Name takes away any named after it.
void FileBatch::WriteTogether(int source, int folder, std::span<const NewFile> files,
                              const std::function<bool()>& sourceUnchanged,
                              std::vector<Naming>& namings, unsigned threads) {
  namings.assign(files.size(), Naming{});
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> firstFailed{files.size()};
  const auto failed = [&](std::size_t at) {
    std::size_t seen = firstFailed.load(std::memory_order_relaxed);
    while (at < seen && !firstFailed.compare_exchange_weak(seen, at, std::memory_order_relaxed)) {
    }
  };
  const std::function<void()> work = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= firstFailed.load(std::memory_order_relaxed)) return;
      const int fd = OpenUnnamed(folder);
      if (fd < 0) {
        failed(i);
        continue;
      }
      // Left unreported, the file ends the batch's results.
      if (!CopyIn(source, files[i], fd) || !sourceUnchanged()) {
        ::close(fd);
        failed(i);
        continue;
      }
      Naming& naming = namings[i];
      naming.linked =
          ::linkat(fd, "", folder, files[i].name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : -errno;
      ::close(fd);
      naming.reported = true;
      if (naming.linked != 0 && naming.linked != -EEXIST) failed(i);
    }
  };
  crew_.Run(threads, work);
}

}  // namespace quarnel
