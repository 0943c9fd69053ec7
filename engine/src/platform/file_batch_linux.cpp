#include "file_batch_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace quarnel {
namespace {

// Up to three entries a file: name it, close it, and write it first where this thread did not.
constexpr unsigned kCallsAFile = 3;
constexpr unsigned kEntries = kCallsAFile * FileBatch::kMostFiles;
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

// The ring is shut for good; what it took and did not report stays with the kernel.
void FileBatch::Fail() {
  io_uring_queue_exit(&ring_);
  ready_ = false;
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
  const bool first = ReadHere(source, span.low, shared ? half : length);
  // The namer's part is waited for even where this one fell short: until it reports, the
  // buffer is the kernel's.
  return (!shared || ReadBack(length - half)) && first;
}

bool FileBatch::ReadHere(int source, std::int64_t from, std::size_t length) {
  for (std::size_t got = 0; got < length;) {
    const ssize_t n = ::pread(source, bytes_.data() + got, length - got,
                              static_cast<off_t>(from + static_cast<std::int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The namer's part of a batch's read, into bytes_ from `at` on; false, having asked nothing,
// where the ring refused.
bool FileBatch::ReadThere(int source, std::int64_t from, std::size_t at, std::size_t length) {
  if (!Available()) return false;
  io_uring_sqe* read = io_uring_get_sqe(&ring_);
  io_uring_prep_read(read, source, bytes_.data() + at, static_cast<unsigned>(length),
                     static_cast<std::uint64_t>(from));
  io_uring_sqe_set_data64(read, kReadTag);
  read->flags |= IOSQE_ASYNC;  // to the namer, not tried here first
  int took;
  do {
    took = io_uring_submit(&ring_);
  } while (took == -EINTR);
  if (took == 1) return true;
  Fail();
  return false;
}

// Whether the namer's part came back whole. Where the ring fails before it says, the read may
// still be under way: its buffer is given up, never reused.
bool FileBatch::ReadBack(std::size_t length) {
  for (;;) {
    io_uring_cqe* cqe = nullptr;
    const int waited = io_uring_wait_cqe(&ring_, &cqe);
    if (waited == -EINTR) continue;
    if (waited < 0) {
      new std::vector<char>(std::move(bytes_));  // NOLINT: left to the kernel
      bytes_ = {};
      Fail();
      return false;
    }
    const bool whole = cqe->user_data == kReadTag && cqe->res == static_cast<int>(length);
    io_uring_cqe_seen(&ring_, cqe);
    return whole;
  }
}

// An unnamed file for the member, or -1.
int FileBatch::OpenUnnamed(int folder) {
  return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// The member's bytes into its file; false, with the file closed, where that fails: the
// call-by-call way tries that file again and says why.
bool FileBatch::WriteHere(const NewFile& file, const Span& span, int fd) const {
  const char* from = bytes_.data() + (file.offset - span.low);
  auto left = static_cast<std::size_t>(file.size);
  while (left > 0) {
    const ssize_t n = ::write(fd, from, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    from += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the file where this thread did not, names it without replacing anything, then closes
// it, whether the rest worked or not: a short or failed write cancels the naming.
void FileBatch::QueueNaming(int folder, const NewFile& file, const Span& span, unsigned at,
                            const Naming& naming) {
  const int fd = naming.fd;
  if (!naming.writtenHere) {
    io_uring_sqe* write = io_uring_get_sqe(&ring_);
    io_uring_prep_write(write, fd, bytes_.data() + (file.offset - span.low),
                        static_cast<unsigned>(file.size), 0);
    io_uring_sqe_set_data64(write, kCallsAFile * at + 2);
    write->flags |= IOSQE_IO_LINK | IOSQE_ASYNC;  // to the namer, not tried here first
  }
  io_uring_sqe* link = io_uring_get_sqe(&ring_);
  io_uring_prep_linkat(link, fd, "", folder, file.name.c_str(), AT_EMPTY_PATH);
  io_uring_sqe_set_data64(link, kCallsAFile * at);
  link->flags |= IOSQE_IO_HARDLINK;
  io_uring_sqe* close = io_uring_get_sqe(&ring_);
  io_uring_prep_close(close, fd);
  io_uring_sqe_set_data64(close, kCallsAFile * at + 1);
}

// Hands the namer up to `most` of the files not yet handed, oldest first; false, with the ring
// shut, when the kernel refused. It takes entries in order, so the count it took tells whose
// descriptors it now owns; the others are still this thread's.
bool FileBatch::Hand(int folder, std::span<const NewFile> files, const Span& span,
                     std::vector<Naming>& namings, unsigned most) {
  unsigned queued = 0;
  const unsigned end = std::min<unsigned>(handed_ + most, namings.size());
  for (; handed_ < end; ++handed_) {
    QueueNaming(folder, files[handed_], span, handed_, namings[handed_]);
    queued += namings[handed_].writtenHere ? 2 : 3;
  }
  while (queued > 0) {
    const int took = io_uring_submit(&ring_);
    if (took == -EINTR) continue;
    if (took <= 0) {
      // A chain the kernel took in part may still run: that file is left to it.
      if (entriesOfNext_ > 0) namings[closesTaken_].handed = true;
      Fail();
      return false;
    }
    // The close is the last entry of each file's chain.
    for (int entry = 0; entry < took; ++entry) {
      Naming& naming = namings[closesTaken_];
      if (++entriesOfNext_ < (naming.writtenHere ? 2u : 3u)) continue;
      naming.handed = true;
      ++closesTaken_;
      entriesOfNext_ = 0;
    }
    taken_ += static_cast<unsigned>(took);
    queued -= std::min(queued, static_cast<unsigned>(took));
  }
  return true;
}

// Takes in what the namer has reported, waiting for all it was handed when `all`. Where the ring
// fails meanwhile, what it did not report stays unknown, and its descriptors are left alone: the
// kernel may have closed them, and closing a number again could close another thread's file.
void FileBatch::Reap(std::vector<Naming>& namings, bool all) {
  while (Available() && seen_ < taken_) {
    io_uring_cqe* cqe = nullptr;
    const int waited =
        all ? io_uring_wait_cqe_nr(&ring_, &cqe, taken_ - seen_) : io_uring_peek_cqe(&ring_, &cqe);
    if (waited == -EINTR) continue;
    if (waited == -EAGAIN && !all) return;
    if (waited < 0) {
      Fail();
      return;
    }
    unsigned head;
    unsigned count = 0;
    io_uring_for_each_cqe(&ring_, head, cqe) {
      const std::uint64_t at = cqe->user_data / kCallsAFile;
      if (at < namings.size()) {
        const std::uint64_t step = cqe->user_data % kCallsAFile;
        if (step == 0) namings[at].linked = cqe->res;
        if (step == 2) namings[at].wrote = cqe->res;
        if (step == 1) {
          namings[at].reported = true;
          ++named_;
        }
      }
      ++count;
    }
    io_uring_cq_advance(&ring_, count);
    seen_ += count;
    if (!all) return;
  }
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
    const bool linked = ::linkat(naming.fd, "", folder, files[i].name.c_str(), AT_EMPTY_PATH) == 0;
    naming.linked = linked ? 0 : -errno;
    ::close(naming.fd);
  }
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
  handed_ = 0;
  taken_ = 0;
  closesTaken_ = 0;
  entriesOfNext_ = 0;
  seen_ = 0;
  named_ = 0;

  Step("start");
  Span span;
  bool whole = Read(source, files, span);
  Step("read");
  // A read racing a write or a truncation can copy bytes of either; the source's stamp moves
  // before its bytes do, so a look at it now tells.
  whole = whole && sourceUnchanged();
  std::vector<Naming> namings;
  if (whole) namings.reserve(count);
  for (unsigned i = 0; whole && i < count; ++i) {
    const int fd = OpenUnnamed(folder);
    if (fd < 0) break;
    if (Available()) Reap(namings, false);
    // A namer with nothing left to do writes this file as well: where the bytes, not the names,
    // are the work, the two share it.
    if (Available() && closesTaken_ == named_ && files[i].size >= kWorthHandingOn) {
      namings.push_back({.fd = fd, .writtenHere = false});
      Hand(folder, files, span, namings, kMostFiles);
      continue;
    }
    if (!WriteHere(files[i], span, fd)) break;
    namings.push_back({.fd = fd});
    // A namer that has fallen behind gets no more until it catches up: what is left at the end
    // is named here.
    if (Available() && namings.size() - handed_ >= kFilesAHanding &&
        closesTaken_ - named_ <= kFilesAHanding) {
      Hand(folder, files, span, namings, 2 * kFilesAHanding);
    }
  }
  NameHere(folder, files, span, namings);
  Reap(namings, true);
  Step("written");
  return Name(folder, files, namings);
}

}  // namespace quarnel
