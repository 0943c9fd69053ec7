#include "file_batch_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

namespace quarnel {
namespace {

// Three calls a file after its open: write, link, close.
constexpr unsigned kCallsAFile = 3;
constexpr unsigned kEntries = (kCallsAFile + 1) * FileBatch::kMostFiles;
// Of the source at once, in memory.
constexpr std::int64_t kLargestSpan = std::int64_t{16} << 20;

}  // namespace

FileBatch::FileBatch() : maker_(::getpid()) {
  static std::atomic<std::uint64_t> rings{0};
  serial_ = ++rings;
  io_uring_params params{};
  // No io_uring here, or a sandbox that forbids it: everything goes call by call.
  if (io_uring_queue_init_params(kEntries, &ring_, &params) != 0) return;
  ready_ = true;
  LimitWorkers();
}

// Beyond a few workers they only queue on the folder's lock, spinning in the kernel: three ran
// as fast as four with a fifth less processor time, and no more ran faster. One worker, or the
// names given in one chain, spent no more than tar but took half as long again.
void FileBatch::LimitWorkers() {
  // Thread ids come back once a thread has ended; a thread's own storage does not.
  thread_local std::uint64_t limitedRing = 0;
  if (limitedRing == serial_) return;
  limitedRing = serial_;
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 3u);
  unsigned limits[2] = {workers, workers};  // bounded and unbounded work alike
  io_uring_register_iowq_max_workers(&ring_, limits);
}

FileBatch::~FileBatch() {
  if (ready_) io_uring_queue_exit(&ring_);
}

bool FileBatch::MadeByThisProcess() const { return maker_ == ::getpid(); }

void FileBatch::Step(const char* step) const {
  if (onStep) onStep(step);
}

// Submits what is queued and gathers `count` completions into results[user_data]; a close's
// completion marks its file in `closed`. False, with the ring shut for good, when the ring
// itself failed: what it did not report stays -ECANCELED.
bool FileBatch::Collect(unsigned count, std::vector<int>& results, std::vector<bool>* closed) {
  results.assign(count, -ECANCELED);
  // One wait for all of them: waking up for each completion would cost a switch per call.
  int submitted;
  do {
    submitted = io_uring_submit_and_wait(&ring_, count);
  } while (submitted == -EINTR);
  const unsigned expected = submitted < 0 ? 0 : std::min(static_cast<unsigned>(submitted), count);
  unsigned seen = 0;
  while (seen < expected) {
    io_uring_cqe* cqe = nullptr;
    const int waited = io_uring_wait_cqe_nr(&ring_, &cqe, expected - seen);
    if (waited == -EINTR) continue;
    if (waited < 0) break;
    unsigned head;
    unsigned taken = 0;
    io_uring_for_each_cqe(&ring_, head, cqe) {
      const std::uint64_t at = cqe->user_data;
      if (at < results.size()) results[at] = cqe->res;
      if (closed != nullptr && at % kCallsAFile == 2) (*closed)[at / kCallsAFile] = true;
      ++taken;
    }
    io_uring_cq_advance(&ring_, taken);
    seen += taken;
  }
  if (seen == count) return true;
  io_uring_queue_exit(&ring_);
  ready_ = false;
  return false;
}

// One unnamed file for each, opened side by side, while the source's bytes of the batch are
// read into memory. The descriptors, or -errno; false when the read came back short.
bool FileBatch::OpenAndRead(int folder, int source, std::span<const NewFile> files, Span& span,
                            std::vector<int>& fds) {
  span.low = files[0].offset;
  span.high = files[0].offset;
  for (const NewFile& file : files) {
    span.low = std::min(span.low, file.offset);
    span.high = std::max(span.high, file.offset + file.size);
  }
  if (span.high - span.low > kLargestSpan) return false;  // left to the call-by-call way
  const auto length = static_cast<unsigned>(span.high - span.low);
  if (bytes_.size() < length) bytes_.resize(length);
  const auto count = static_cast<unsigned>(files.size());
  for (unsigned i = 0; i < count; ++i) {
    io_uring_sqe* open = io_uring_get_sqe(&ring_);
    io_uring_prep_openat(open, folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    io_uring_sqe_set_data64(open, i);
  }
  io_uring_sqe* read = io_uring_get_sqe(&ring_);
  io_uring_prep_read(read, source, bytes_.data(), length, static_cast<std::uint64_t>(span.low));
  io_uring_sqe_set_data64(read, count);
  // Issued last: the opens go to the workers at once, and this thread copies the bytes in the
  // meantime.
  // Where the ring fails, descriptors it opened but did not report are lost to us: closing
  // guesses could close another thread's files.
  Collect(count + 1, fds, nullptr);
  const bool whole = fds[count] == static_cast<int>(length);
  fds.pop_back();
  return whole;
}

// For each opened file, one chain: write its bytes, name it without replacing anything, close
// it. A short or failed write cancels the naming; the close runs whatever came before.
std::vector<int> FileBatch::WriteNameClose(int folder, std::span<const NewFile> files,
                                           const Span& span, const std::vector<int>& fds,
                                           unsigned opened, std::vector<bool>& closed) {
  for (unsigned i = 0; i < opened; ++i) {
    const NewFile& file = files[i];
    io_uring_sqe* write = io_uring_get_sqe(&ring_);
    io_uring_prep_write(write, fds[i], bytes_.data() + (file.offset - span.low),
                        static_cast<unsigned>(file.size), 0);
    io_uring_sqe_set_data64(write, kCallsAFile * i);
    write->flags |= IOSQE_IO_LINK;
    io_uring_sqe* link = io_uring_get_sqe(&ring_);
    io_uring_prep_linkat(link, fds[i], "", folder, file.name.c_str(), AT_EMPTY_PATH);
    io_uring_sqe_set_data64(link, kCallsAFile * i + 1);
    link->flags |= IOSQE_IO_HARDLINK;
    io_uring_sqe* close = io_uring_get_sqe(&ring_);
    io_uring_prep_close(close, fds[i]);
    io_uring_sqe_set_data64(close, kCallsAFile * i + 2);
  }
  std::vector<int> done;
  Collect(kCallsAFile * opened, done, &closed);
  return done;
}

std::vector<LinkResult> FileBatch::Write(int source, int folder, std::span<const NewFile> files) {
  std::vector<LinkResult> results;
  const auto count = static_cast<unsigned>(std::min(files.size(), kMostFiles));
  if (!Available() || count == 0) return results;
  files = files.first(count);
  LimitWorkers();

  Step("start");
  Span span;
  std::vector<int> fds;
  // The bytes are read, not mapped: a source cut short meanwhile gives a short read, and
  // nothing of the batch is named, where a mapping would give zeros that nothing could tell
  // from data.
  bool whole = OpenAndRead(folder, source, files, span, fds);
  Step("read");
  // A read racing a truncation can still copy the zeros the truncation writes over the cut
  // page; the new size is set before that, so a look at it now tells.
  struct stat info;
  whole = whole && ::fstat(source, &info) == 0 && info.st_size >= span.high;
  unsigned opened = 0;
  while (whole && opened < count && fds[opened] >= 0) ++opened;

  std::vector<bool> closed(count, false);
  std::vector<int> done;
  if (opened > 0 && Available()) done = WriteNameClose(folder, files, span, fds, opened, closed);
  const bool ringFailed = !Available();
  for (unsigned i = 0; i < count; ++i) {
    // A descriptor whose chain the ring took but never reported may be closed already: it is
    // left alone rather than closed twice.
    const bool chained = i < opened && !done.empty();
    if (fds[i] >= 0 && !closed[i] && !(chained && ringFailed)) ::close(fds[i]);
  }
  Step("written");
  if (done.empty()) return results;

  // The prefix of files that came out as call by call would have them.
  unsigned good = 0;
  auto written = [&](unsigned i) { return done[kCallsAFile * i] == static_cast<int>(files[i].size); };
  for (; good < opened && written(good); ++good) {
    const int linked = done[kCallsAFile * good + 1];
    if (linked == 0) {
      results.push_back(LinkResult::Done);
    } else if (linked == -EEXIST) {
      results.push_back(LinkResult::Exists);
    } else {
      break;
    }
  }
  for (unsigned i = good + 1; i < opened; ++i) {
    if (written(i) && done[kCallsAFile * i + 1] == 0) {
      ::unlinkat(folder, files[i].name.c_str(), 0);
    }
  }
  return results;
}

}  // namespace quarnel
