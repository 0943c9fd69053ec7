// A batch shared by a crew of threads, for members whose bytes are the work: only the naming
// takes the folder's lock, so one thread's naming overlaps the others' opening and writing,
// where the pipeline leaves them to two threads, one of which does all the opening.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include "file_batch_linux.h"

namespace quarnel {
namespace {

// Four threads wrote 5,000 members of up to 64 KiB as fast as four creating them under their
// names, with three quarters of the processor time; six were no faster.
constexpr unsigned kMostInACrew = 4;
// Below this on average a member costs its naming more than its bytes, and a crew spends more
// processor time than the pipeline: at members of up to 4 KiB 15 % more, up to 16 KiB 10 % more,
// up to 32 KiB 9 % less.
constexpr std::int64_t kWorthACrew = 12 * 1024;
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

struct Written {
  std::size_t index;
  int fd;
};

// Files written and waiting for their names. One thread at a time names them, whichever finds
// none at it: two naming in one folder only spin in the kernel on its lock, while the others
// go on opening and writing.
class NamingQueue {
 public:
  void Add(Written written) {
    const std::lock_guard<std::mutex> hold(queueLock_);
    queue_.push_back(written);
  }

  // Names all that is queued, a round at a time, unless another thread is at it. Nothing is left
  // behind: a file queued while the one naming was finishing is seen by it once it lets go.
  template <class NameRound>
  void NameAll(const NameRound& name) {
    std::vector<Written> taken;
    do {
      const std::unique_lock<std::mutex> naming(namingLock_, std::try_to_lock);
      if (!naming.owns_lock()) return;
      for (;;) {
        taken.clear();
        {
          const std::lock_guard<std::mutex> hold(queueLock_);
          taken.swap(queue_);
        }
        if (taken.empty()) break;
        name(taken);
      }
    } while (Waiting());
  }

 private:
  bool Waiting() {
    const std::lock_guard<std::mutex> hold(queueLock_);
    return !queue_.empty();
  }

  std::mutex queueLock_;
  std::vector<Written> queue_;
  std::mutex namingLock_;
};

}  // namespace

// The file's bytes, copied from the source through this thread's buffer.
bool FileBatch::CopyIn(int source, const NewFile& file, int fd) {
  thread_local std::vector<char> buffer(kCrewBuffer);
  for (std::int64_t done = 0; done < file.size;) {
    const auto length =
        static_cast<std::size_t>(std::min<std::int64_t>(kCrewBuffer, file.size - done));
    if (!ReadFully(source, file.offset + done, buffer.data(), length) ||
        !WriteFully(fd, buffer.data(), length)) {
      return false;
    }
    done += static_cast<std::int64_t>(length);
  }
  return true;
}

unsigned FileBatch::CrewFor(std::span<const NewFile> files) const {
  if (crewSize != 0) return crewSize;
  if (files.size() < kFewestForACrew) return 1;
  std::int64_t bytes = 0;
  for (const NewFile& file : files) bytes += file.size;
  if (bytes < kWorthACrew * static_cast<std::int64_t>(files.size())) return 1;
  const unsigned processors = ProcessorsHere();
  return processors < 2 ? 1 : std::min(processors, kMostInACrew);
}

// Each thread takes the next file from the front, opens it unnamed, and reads and writes its
// bytes. The file then waits to be named without replacing anything, and closed. Before each
// round of naming, one look at the source's stamp (which moves before its bytes do, so a read
// that raced a change is caught) vouches for every file of the round, all read before it. Past
// a file that fails none is begun; those under way finish, and Name takes away any named after
// it.
void FileBatch::WriteTogether(int source, int folder, std::span<const NewFile> files,
                              const std::function<bool()>& sourceUnchanged,
                              std::vector<Naming>& namings, unsigned threads) {
  namings.assign(files.size(), Naming{});
  std::atomic<std::size_t> next{0};
  // Files are taken in order, and one taken is always finished: a failure stops only files
  // after it.
  std::atomic<bool> failed{false};
  const auto fail = [&] { failed.store(true, std::memory_order_relaxed); };
  NamingQueue queue;
  const auto name = [&](const std::vector<Written>& round) {
    if (!sourceUnchanged()) {
      for (const Written& written : round) ::close(written.fd);  // left unreported, as failed
      fail();
      return;
    }
    for (const Written& written : round) {
      Naming& naming = namings[written.index];
      naming.linked = NameAndClose(written.fd, folder, files[written.index].name);
      naming.reported = true;
      if (naming.linked != 0 && naming.linked != -EEXIST) fail();
    }
  };
  const std::function<void()> work = [&] {
    while (!failed.load(std::memory_order_relaxed)) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= files.size()) return;
      const int fd = OpenUnnamed(folder);
      if (fd < 0) {
        fail();
        continue;
      }
      // Left unreported, the file ends the batch's results.
      if (!CopyIn(source, files[i], fd)) {
        ::close(fd);
        fail();
        continue;
      }
      queue.Add({i, fd});
      queue.NameAll(name);
    }
  };
  crew_.Run(threads, work);
}

}  // namespace quarnel
