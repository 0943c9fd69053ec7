#include "file_batch_linux.h"

#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace quarnel {
namespace {

// Three calls a file after its open: write, link, close.
constexpr unsigned kEntries = 4 * FileBatch::kMostFiles;

unsigned Load(const unsigned* at) {
  return std::atomic_ref<const unsigned>(*at).load(std::memory_order_acquire);
}
void Store(unsigned* at, unsigned value) {
  std::atomic_ref<unsigned>(*at).store(value, std::memory_order_release);
}

}  // namespace

struct FileBatch::Queue {
  void* rings = MAP_FAILED;
  std::size_t ringsSize = 0;
  io_uring_sqe* sqes = static_cast<io_uring_sqe*>(MAP_FAILED);
  std::size_t sqesSize = 0;
  unsigned* sqTail = nullptr;
  unsigned sqMask = 0;
  unsigned* sqArray = nullptr;
  unsigned* cqHead = nullptr;
  unsigned* cqTail = nullptr;
  unsigned cqMask = 0;
  io_uring_cqe* cqes = nullptr;
  unsigned tail = 0;
  unsigned queued = 0;

  io_uring_sqe* Next(std::uint8_t opcode, std::uint64_t userData) {
    const unsigned index = tail & sqMask;
    io_uring_sqe* sqe = &sqes[index];
    std::memset(sqe, 0, sizeof *sqe);
    sqe->opcode = opcode;
    sqe->user_data = userData;
    sqArray[index] = index;
    ++tail;
    ++queued;
    return sqe;
  }
};

FileBatch::FileBatch() : maker_(::getpid()) {
  io_uring_params params{};
  ring_ = static_cast<int>(::syscall(__NR_io_uring_setup, kEntries, &params));
  if (ring_ < 0) return;  // no io_uring here, or a sandbox that forbids it
  queue_ = new Queue;
  Queue& q = *queue_;
  if ((params.features & IORING_FEAT_SINGLE_MMAP) == 0 || params.sq_entries < kEntries) {
    Close();
    return;
  }
  q.ringsSize = std::max<std::size_t>(params.sq_off.array + params.sq_entries * sizeof(unsigned),
                                      params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
  q.rings = ::mmap(nullptr, q.ringsSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring_,
                   IORING_OFF_SQ_RING);
  q.sqesSize = params.sq_entries * sizeof(io_uring_sqe);
  q.sqes = static_cast<io_uring_sqe*>(::mmap(nullptr, q.sqesSize, PROT_READ | PROT_WRITE,
                                             MAP_SHARED | MAP_POPULATE, ring_, IORING_OFF_SQES));
  if (q.rings == MAP_FAILED || q.sqes == MAP_FAILED) {
    Close();
    return;
  }
  char* base = static_cast<char*>(q.rings);
  q.sqTail = reinterpret_cast<unsigned*>(base + params.sq_off.tail);
  q.sqMask = *reinterpret_cast<unsigned*>(base + params.sq_off.ring_mask);
  q.sqArray = reinterpret_cast<unsigned*>(base + params.sq_off.array);
  q.cqHead = reinterpret_cast<unsigned*>(base + params.cq_off.head);
  q.cqTail = reinterpret_cast<unsigned*>(base + params.cq_off.tail);
  q.cqMask = *reinterpret_cast<unsigned*>(base + params.cq_off.ring_mask);
  q.cqes = reinterpret_cast<io_uring_cqe*>(base + params.cq_off.cqes);
  q.tail = Load(q.sqTail);
  // Beyond a few workers they only queue on the folder's lock, burning time in the kernel:
  // four gave the shortest runs, with a third of the system time of no limit.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
  unsigned limits[2] = {workers, workers};  // bounded and unbounded work alike
  ::syscall(__NR_io_uring_register, ring_, IORING_REGISTER_IOWQ_MAX_WORKERS, limits, 2);
}

FileBatch::~FileBatch() { Close(); }

bool FileBatch::MadeByThisProcess() const { return maker_ == ::getpid(); }

void FileBatch::Close() {
  if (queue_ != nullptr) {
    if (queue_->rings != MAP_FAILED) ::munmap(queue_->rings, queue_->ringsSize);
    if (queue_->sqes != MAP_FAILED) ::munmap(queue_->sqes, queue_->sqesSize);
    delete queue_;
    queue_ = nullptr;
  }
  if (ring_ >= 0) ::close(ring_);
  ring_ = -1;
}

// Submits what is queued and waits for every completion; results[user_data] = res. Throws
// nothing: a ring that fails leaves -EIO in every result it did not give.
void FileBatch::Submit(unsigned count, std::vector<int>& results) {
  Queue& q = *queue_;
  results.assign(count, -EIO);
  Store(q.sqTail, q.tail);
  unsigned toSubmit = q.queued;
  unsigned seen = 0;
  while (seen < count) {
    const long n = ::syscall(__NR_io_uring_enter, ring_, toSubmit, count - seen,
                             IORING_ENTER_GETEVENTS, nullptr, 0);
    if (n < 0 && errno != EINTR) break;
    if (n > 0) toSubmit -= std::min<unsigned>(toSubmit, static_cast<unsigned>(n));
    unsigned head = *q.cqHead;
    const unsigned tail = Load(q.cqTail);
    for (; head != tail; ++head, ++seen) {
      const io_uring_cqe& cqe = q.cqes[head & q.cqMask];
      if (cqe.user_data < results.size()) results[cqe.user_data] = cqe.res;
    }
    Store(q.cqHead, head);
  }
  q.queued = 0;
  if (seen < count) Close();  // the ring itself failed: no further batches
}

std::vector<LinkResult> FileBatch::Write(int source, int folder, std::span<const NewFile> files) {
  std::vector<LinkResult> results;
  const auto count = static_cast<unsigned>(std::min(files.size(), kMostFiles));
  if (!Available() || count == 0) return results;

  // The source's bytes are written from a mapping of it, so each is copied once; this code
  // never touches the mapping itself, so a source cut short meanwhile fails a write rather
  // than raising a signal.
  const std::int64_t page = std::max<long>(::sysconf(_SC_PAGESIZE), 4096);
  std::int64_t low = files[0].offset, high = files[0].offset;
  for (unsigned i = 0; i < count; ++i) {
    low = std::min(low, files[i].offset);
    high = std::max(high, files[i].offset + files[i].size);
  }
  // Bytes past the end in the last page would read as zeros rather than fail: a range the
  // source does not hold is left to the call-by-call way, which reports it.
  struct stat info;
  if (::fstat(source, &info) != 0 || high > info.st_size) return results;
  low -= low % page;
  const auto span = static_cast<std::size_t>(high - low);
  void* mapped = span == 0 ? nullptr
                           : ::mmap(nullptr, span, PROT_READ, MAP_SHARED, source, static_cast<off_t>(low));
  if (mapped == MAP_FAILED) return results;
  const char* bytes = static_cast<const char*>(mapped);

  std::vector<int> fds;
  for (unsigned i = 0; i < count; ++i) {
    io_uring_sqe* open = queue_->Next(IORING_OP_OPENAT, i);
    open->fd = folder;
    open->addr = reinterpret_cast<std::uintptr_t>(".");
    open->open_flags = O_TMPFILE | O_WRONLY | O_CLOEXEC;
    open->len = 0666;
  }
  Submit(count, fds);
  unsigned opened = 0;
  while (opened < count && fds[opened] >= 0) ++opened;

  std::vector<int> done;
  if (opened > 0 && Available()) {
    for (unsigned i = 0; i < opened; ++i) {
      const NewFile& file = files[i];
      io_uring_sqe* write = queue_->Next(IORING_OP_WRITE, 3 * i);
      write->fd = fds[i];
      write->addr = reinterpret_cast<std::uintptr_t>(bytes == nullptr ? "" : bytes + (file.offset - low));
      write->len = static_cast<unsigned>(file.size);
      write->flags = IOSQE_IO_LINK;  // a short or failed write cancels the rest of the chain
      io_uring_sqe* link = queue_->Next(IORING_OP_LINKAT, 3 * i + 1);
      link->fd = fds[i];
      link->addr = reinterpret_cast<std::uintptr_t>("");
      link->len = static_cast<unsigned>(folder);
      link->addr2 = reinterpret_cast<std::uintptr_t>(file.name.c_str());
      link->hardlink_flags = AT_EMPTY_PATH;
      link->flags = IOSQE_IO_HARDLINK;  // closed even when not named
      queue_->Next(IORING_OP_CLOSE, 3 * i + 2)->fd = fds[i];
    }
    Submit(3 * opened, done);
  }
  for (unsigned i = 0; i < count; ++i) {
    if (fds[i] >= 0 && (i >= opened || done.size() <= 3 * i + 2 || done[3 * i + 2] != 0)) {
      ::close(fds[i]);
    }
  }
  if (mapped != nullptr) ::munmap(mapped, span);

  // The prefix of files that came out as call by call would have them.
  unsigned good = 0;
  for (; good < opened && done.size() == 3 * opened; ++good) {
    const NewFile& file = files[good];
    if (done[3 * good] != static_cast<int>(file.size)) break;
    const int linked = done[3 * good + 1];
    if (linked == 0) {
      results.push_back(LinkResult::Done);
    } else if (linked == -EEXIST) {
      results.push_back(LinkResult::Exists);
    } else {
      break;
    }
  }
  if (good < count) {
    for (unsigned i = good + 1; i < opened && done.size() == 3 * opened; ++i) {
      if (done[3 * i] == static_cast<int>(files[i].size) && done[3 * i + 1] == 0) {
        ::unlinkat(folder, files[i].name.c_str(), 0);
      }
    }
  }
  return results;
}

}  // namespace quarnel
