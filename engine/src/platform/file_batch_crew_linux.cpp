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
  // Files are taken in order, and one taken is always finished: a failure stops only files
  // after it.
  std::atomic<bool> failed{false};
  const auto fail = [&] { failed.store(true, std::memory_order_relaxed); };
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
      if (!CopyIn(source, files[i], fd) || !sourceUnchanged()) {
        ::close(fd);
        fail();
        continue;
      }
      Naming& naming = namings[i];
      naming.linked =
          ::linkat(fd, "", folder, files[i].name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : -errno;
      ::close(fd);
      naming.reported = true;
      if (naming.linked != 0 && naming.linked != -EEXIST) fail();
    }
  };
  crew_.Run(threads, work);
}

}  // namespace quarnel
