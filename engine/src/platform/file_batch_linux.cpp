#include "file_batch_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <memory>
#include <mutex>

namespace quarnel {
namespace {

// Up to three entries a file (see EntriesOf), for every file of a batch at once: the ring never
// runs out of entries while this thread queues, but Hand checks all the same.
constexpr unsigned kEntries = 3 * FileBatch::kMostFiles;
// Files written before their names are handed on: fewer wake the namer more often, more leave
// it idle while this thread writes.
constexpr unsigned kFilesAHanding = 8;
// A batch's read shorter than this is not worth sharing with the namer.
constexpr std::size_t kWorthSharingARead = 256 * 1024;
// Marks the namer's part of a batch's read among the completions.
constexpr std::uint64_t kReadTag = ~std::uint64_t{0};
// A file smaller than this is not worth a submission of its own.
constexpr std::int64_t kWorthHandingOn = 8 * 1024;
// Of the source at once, in memory.
constexpr std::int64_t kLargestSpan = std::int64_t{16} << 20;

}  // namespace

FileBatch::FileBatch() : maker_(::getpid()) {
  static std::atomic<std::uint64_t> rings{0};
  serial_ = ++rings;
  // The namer's completions wait until this thread next enters the kernel, which it does for
  // every file, rather than interrupting it for each (Linux 5.19 on; without it elsewhere).
  io_uring_params params{};
  params.flags = IORING_SETUP_COOP_TASKRUN;
  if (io_uring_queue_init_params(kEntries, &ring_, &params) != 0) {
    params = {};
    // No io_uring here, or a sandbox that forbids it: everything goes call by call.
    if (io_uring_queue_init_params(kEntries, &ring_, &params) != 0) return;
  }
  ready_ = true;
  LimitWorkers();
}

// One namer: two or more only queue on the folder's lock, spinning in the kernel; three spent
// half as much processor time again as tar on two cores, and took longer than one.
void FileBatch::LimitWorkers() {
  // Thread ids come back once a thread has ended; a thread's own storage does not.
  thread_local std::uint64_t limitedRing = 0;
  if (limitedRing == serial_) return;
  limitedRing = serial_;
  unsigned limits[2] = {1, 1};  // bounded and unbounded work alike
  io_uring_register_iowq_max_workers(&ring_, limits);
}

FileBatch::~FileBatch() {
  if (ready_) io_uring_queue_exit(&ring_);
}

bool FileBatch::MadeByThisProcess() const { return maker_ == ::getpid(); }

void FileBatch::Step(const char* step) const {
  if (onStep) onStep(step);
}

// After a call on the ring failed, the ring goes, once what the kernel took is done: waited
// for, so its descriptors are closed and its reads finished before the batch's memory is used
// again, and their results taken in. Where even that wait fails, what is left stays the
// kernel's: its descriptors are never closed here, and the buffer a read may still fill is
// given up (kept where it can be reached, so it is no leak).
void FileBatch::Shut(std::vector<Naming>& namings) {
  while (count_.seen < count_.taken || readPending_) {
    io_uring_cqe* cqe = nullptr;
    if (Wait(&cqe, 1) < 0) break;
    TakeIn(namings);
  }
  const bool drained = count_.seen >= count_.taken && !readPending_;
  io_uring_queue_exit(&ring_);
  ready_ = false;
  if (drained) return;
  static std::mutex lock;
  static std::vector<std::unique_ptr<std::vector<char>>> givenUp;
  const std::lock_guard<std::mutex> hold(lock);
  givenUp.push_back(std::make_unique<std::vector<char>>(std::move(bytes_)));
  bytes_ = {};
}

int FileBatch::Submit() {
  if (ringCallWorks && !ringCallWorks("submit")) return -EIO;
  int took;
  do {
    took = io_uring_submit(&ring_);
  } while (took == -EINTR);
  return took;
}

// Until `count` completions are there (at least one); -EIO where a test has the call fail.
int FileBatch::Wait(io_uring_cqe** cqe, unsigned count) {
  if (ringCallWorks && !ringCallWorks("wait")) return -EIO;
  int waited;
  do {
    waited = io_uring_wait_cqe_nr(&ring_, cqe, count);
  } while (waited == -EINTR);
  return waited;
}

void FileBatch::CheckAccounting([[maybe_unused]] const std::vector<Naming>& namings) const {
  assert(count_.closesTaken <= count_.handed && count_.handed <= namings.size());
  assert(count_.closesTaken >= count_.handed ||
         count_.entriesOfNext < EntriesOf(namings[count_.closesTaken]));
  assert(count_.closesReported <= count_.closesTaken && count_.seen <= count_.taken);
}

// The source's bytes of the whole batch, read, not mapped: a source cut short meanwhile gives a
// short read, where a mapping would give zeros that nothing could tell from data. The namer,
// idle at the start of a batch, reads the second half while this thread reads the first.
bool FileBatch::Read(int source, std::span<const NewFile> files, Span& span) {
  span.low = files[0].offset;
  span.high = files[0].offset;
  for (const NewFile& file : files) {
    span.low = std::min(span.low, file.offset);
    span.high = std::max(span.high, file.offset + file.size);
  }
  if (span.high - span.low > kLargestSpan) return false;  // left to the call-by-call way
  const auto length = static_cast<std::size_t>(span.high - span.low);
  if (bytes_.size() < length) bytes_.resize(length);
  const std::size_t half = length >= kWorthSharingARead ? length / 2 : length;
  const auto rest = span.low + static_cast<std::int64_t>(half);
  const bool shared = half < length && ReadThere(source, rest, half, length - half);
  // A ring that refused has been given the buffer it might hold: this thread reads into one of
  // its own.
  if (bytes_.size() < length) bytes_.resize(length);
  const bool first = ReadFully(source, span.low, bytes_.data(), shared ? half : length);
  // The namer's part is waited for even where this one fell short: until it reports, the
  // buffer is the kernel's.
  return (!shared || ReadBack(length - half)) && first;
}

bool FileBatch::ReadFully(int source, std::int64_t from, char* to, std::size_t length) {
  for (std::size_t got = 0; got < length;) {
    const ssize_t n = ::pread(source, to + got, length - got,
                              static_cast<off_t>(from + static_cast<std::int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool FileBatch::WriteFully(int fd, const char* from, std::size_t length) {
  for (std::size_t put = 0; put < length;) {
    const ssize_t n = ::write(fd, from + put, length - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += static_cast<std::size_t>(n);
  }
  return true;
}

// The namer's part of a batch's read, into bytes_ from `at` on; false, having asked nothing,
// where the ring refused.
bool FileBatch::ReadThere(int source, std::int64_t from, std::size_t at, std::size_t length) {
  if (!Available()) return false;
  // The first entry of a batch: the ring holds nothing unsubmitted.
  io_uring_sqe* read = io_uring_get_sqe(&ring_);
  io_uring_prep_read(read, source, bytes_.data() + at, static_cast<unsigned>(length),
                     static_cast<std::uint64_t>(from));
  io_uring_sqe_set_data64(read, kReadTag);
  read->flags |= IOSQE_ASYNC;  // to the namer, not tried here first
  const int took = Submit();
  readPending_ = took == 1;
  if (took == 1) return true;
  broken_ = true;
  return false;
}

// Whether the namer's part came back whole. Where the ring fails before it says, the read may
// still be under way: its buffer is given up, never reused.
bool FileBatch::ReadBack(std::size_t length) {
  io_uring_cqe* cqe = nullptr;
  if (Wait(&cqe, 1) < 0) {
    broken_ = true;  // the read may still be under way: Shut waits for it
    return false;
  }
  const bool whole = cqe->user_data == kReadTag && cqe->res == static_cast<int>(length);
  io_uring_cqe_seen(&ring_, cqe);
  readPending_ = false;
  return whole;
}

// An unnamed file for the member, or -1.
int FileBatch::OpenUnnamed(int folder) {
  return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// The member's bytes into its file; false, with the file closed, where that fails: the
// call-by-call way tries that file again and says why.
bool FileBatch::WriteHere(const NewFile& file, const Span& span, int fd) const {
  if (WriteFully(fd, bytes_.data() + (file.offset - span.low), static_cast<std::size_t>(file.size)))
    return true;
  ::close(fd);
  return false;
}

// Writes the file where this thread did not, names it without replacing anything, then closes
// it, whether the rest worked or not: a short or failed write cancels the naming. Hand has made
// sure the ring has room for the whole chain.
void FileBatch::QueueNaming(int folder, const NewFile& file, const Span& span, unsigned at,
                            const Naming& naming) {
  const int fd = naming.fd;
  if (!naming.writtenHere) {
    io_uring_sqe* write = io_uring_get_sqe(&ring_);
    io_uring_prep_write(write, fd, bytes_.data() + (file.offset - span.low),
                        static_cast<unsigned>(file.size), 0);
    io_uring_sqe_set_data64(write, kSteps * at + kWrite);
    write->flags |= IOSQE_IO_LINK | IOSQE_ASYNC;  // to the namer, not tried here first
  }
  io_uring_sqe* link = io_uring_get_sqe(&ring_);
  io_uring_prep_linkat(link, fd, "", folder, file.name.c_str(), AT_EMPTY_PATH);
  io_uring_sqe_set_data64(link, kSteps * at + kLink);
  link->flags |= IOSQE_IO_HARDLINK;
  io_uring_sqe* close = io_uring_get_sqe(&ring_);
  io_uring_prep_close(close, fd);
  io_uring_sqe_set_data64(close, kSteps * at + kClose);
}

// Hands the namer up to `most` of the files not yet handed, oldest first, as many chains at a
// time as the ring has room for. Where the kernel refuses, the ring is shut (Available() says
// so) and the files it did not take stay this thread's, which names them at the end.
void FileBatch::Hand(int folder, std::span<const NewFile> files, const Span& span,
                     std::vector<Naming>& namings, unsigned most) {
  const unsigned end = std::min<unsigned>(count_.handed + most, namings.size());
  while (Available() && count_.handed < end) {
    unsigned queued = 0;
    for (;
         count_.handed < end && io_uring_sq_space_left(&ring_) >= EntriesOf(namings[count_.handed]);
         ++count_.handed) {
      QueueNaming(folder, files[count_.handed], span, count_.handed, namings[count_.handed]);
      queued += EntriesOf(namings[count_.handed]);
    }
    if (!SubmitQueued(namings, queued)) return;
  }
}

// Until the kernel has taken the `queued` entries last queued. It takes them in order, so the
// count it took tells whose descriptors it now owns.
bool FileBatch::SubmitQueued(std::vector<Naming>& namings, unsigned queued) {
  while (queued > 0) {
    const int took = Submit();
    if (took <= 0) {
      // A chain the kernel took in part may still run: that file is left to it.
      if (count_.entriesOfNext > 0) namings[count_.closesTaken].handed = true;
      broken_ = true;
      return false;
    }
    // The close is the last entry of each file's chain.
    for (int entry = 0; entry < took; ++entry) {
      Naming& naming = namings[count_.closesTaken];
      if (++count_.entriesOfNext < EntriesOf(naming)) continue;
      naming.handed = true;
      ++count_.closesTaken;
      count_.entriesOfNext = 0;
    }
    count_.taken += static_cast<unsigned>(took);
    queued -= std::min(queued, static_cast<unsigned>(took));
    CheckAccounting(namings);
  }
  return true;
}

// Takes in what the namer has reported, waiting for all it was handed when `all`. Where the ring
// fails meanwhile, what it did not report stays unknown, and its descriptors are left alone: the
// kernel may have closed them, and closing a number again could close another thread's file.
void FileBatch::Reap(std::vector<Naming>& namings, bool all) {
  while (Available() && count_.seen < count_.taken) {
    io_uring_cqe* cqe = nullptr;
    const int waited =
        all ? Wait(&cqe, count_.taken - count_.seen) : io_uring_peek_cqe(&ring_, &cqe);
    if (waited == -EINTR) continue;
    if (waited == -EAGAIN && !all) return;
    if (waited < 0) {
      broken_ = true;
      return;
    }
    TakeIn(namings);
    if (!all) return;
  }
}

// Every completion that is there, into the namings it answers; gives how many.
unsigned FileBatch::TakeIn(std::vector<Naming>& namings) {
  unsigned head;
  unsigned count = 0;
  io_uring_cqe* cqe = nullptr;
  io_uring_for_each_cqe(&ring_, head, cqe) {
    ++count;
    if (cqe->user_data == kReadTag) {
      readPending_ = false;
      continue;  // counted apart from the files' entries
    }
    const std::uint64_t at = cqe->user_data / kSteps;
    ++count_.seen;
    if (at >= namings.size()) continue;
    switch (cqe->user_data % kSteps) {
      case kLink: namings[at].linked = cqe->res; break;
      case kWrite: namings[at].wrote = cqe->res; break;
      case kClose:
        namings[at].reported = true;
        ++count_.closesReported;
        break;
    }
  }
  io_uring_cq_advance(&ring_, count);
  CheckAccounting(namings);
  return count;
}

// Files not handed on, named here while the namer finishes what it has: the two end together,
// however far the namer fell behind. One the namer was to write, but the ring refused, is
// written here first.
void FileBatch::NameHere(int folder, std::span<const NewFile> files, const Span& span,
                         std::vector<Naming>& namings) const {
  for (std::size_t i = 0; i < namings.size(); ++i) {
    Naming& naming = namings[i];
    if (naming.handed || naming.reported) continue;
    naming.reported = true;
    if (!naming.writtenHere && !WriteHere(files[i], span, naming.fd)) continue;  // stays unnamed
    naming.writtenHere = true;
    naming.linked = NameAndClose(naming.fd, folder, files[i].name);
  }
}

int FileBatch::NameAndClose(int fd, int folder, const std::string& name) {
  const int linked = ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : -errno;
  ::close(fd);
  return linked;
}

// The prefix of files that came out as call by call would have them; any file named after the
// first that did not is taken away again.
std::vector<LinkResult> FileBatch::Name(int folder, std::span<const NewFile> files,
                                        const std::vector<Naming>& namings) const {
  std::vector<LinkResult> results;
  std::size_t good = 0;
  auto whole = [&](std::size_t i) {
    return namings[i].writtenHere || namings[i].wrote == static_cast<int>(files[i].size);
  };
  for (; good < namings.size() && namings[good].reported && whole(good); ++good) {
    if (namings[good].linked == 0) {
      results.push_back(LinkResult::Done);
    } else if (namings[good].linked == -EEXIST) {
      results.push_back(LinkResult::Exists);
    } else {
      break;
    }
  }
  for (std::size_t i = good + 1; i < namings.size(); ++i) {
    if (namings[i].linked == 0) ::unlinkat(folder, files[i].name.c_str(), 0);
  }
  return results;
}

std::vector<LinkResult> FileBatch::Write(int source, int folder, std::span<const NewFile> files,
                                         const std::function<bool()>& sourceUnchanged) {
  const auto count = static_cast<unsigned>(std::min(files.size(), kMostFiles));
  if (!Available() || count == 0) return {};
  files = files.first(count);
  LimitWorkers();
  count_ = {};

  Step("start");
  std::vector<Naming> namings;
  const unsigned crew = CrewFor(files);
  if (crew > 1) {
    Step("read");  // each of the crew reads a file's bytes as it takes it
    WriteTogether(source, folder, files, sourceUnchanged, namings, crew);
  } else {
    Span span;
    bool whole = Read(source, files, span);
    Step("read");
    // A read racing a write or a truncation can copy bytes of either; the source's stamp moves
    // before its bytes do, so a look at it now tells.
    whole = whole && sourceUnchanged();
    WriteInTurn(folder, files, span, namings, whole);
  }
  if (broken_) Shut(namings);
  Step("written");
  return Name(folder, files, namings);
}

// The pipeline: this thread opens every file and writes most, the namer names them.
void FileBatch::WriteInTurn(int folder, std::span<const NewFile> files, const Span& span,
                            std::vector<Naming>& namings, bool whole) {
  const auto count = static_cast<unsigned>(files.size());
  if (whole) namings.reserve(count);
  for (unsigned i = 0; whole && i < count; ++i) {
    const int fd = OpenUnnamed(folder);
    if (fd < 0) break;
    if (Available()) Reap(namings, false);
    // A namer with nothing left to do writes this file as well: where the bytes, not the names,
    // are the work, the two share it.
    if (Available() && count_.closesTaken == count_.closesReported &&
        files[i].size >= kWorthHandingOn) {
      namings.push_back({.fd = fd, .writtenHere = false});
      Hand(folder, files, span, namings, kMostFiles);
      continue;
    }
    if (!WriteHere(files[i], span, fd)) break;
    namings.push_back({.fd = fd});
    // A namer that has fallen behind gets no more until it catches up: what is left at the end
    // is named here.
    if (Available() && namings.size() - count_.handed >= kFilesAHanding &&
        count_.closesTaken - count_.closesReported <= kFilesAHanding) {
      Hand(folder, files, span, namings, 2 * kFilesAHanding);
    }
  }
  NameHere(folder, files, span, namings);
  Reap(namings, true);
}

}  // namespace quarnel
