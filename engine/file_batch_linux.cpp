#include "file_batch_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace quarnel {
namespace {

// Four calls a file after its open: read, write, link, close.
constexpr unsigned kCallsAFile = 4;
constexpr unsigned kEntries = kCallsAFile * FileBatch::kMostFiles;

}  // namespace

FileBatch::FileBatch() : maker_(::getpid()) {
  io_uring_params params{};
  // No io_uring here, or a sandbox that forbids it: everything goes call by call.
  if (io_uring_queue_init_params(kEntries, &ring_, &params) != 0) return;
  ready_ = true;
  // Beyond a few workers they only queue on the folder's lock, burning time in the kernel:
  // four gave the shortest runs, with a third of the system time of no limit.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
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
  int submitted;
  do {
    submitted = io_uring_submit(&ring_);
  } while (submitted == -EINTR);
  const unsigned expected = submitted < 0 ? 0 : std::min(static_cast<unsigned>(submitted), count);
  unsigned seen = 0;
  while (seen < expected) {
    io_uring_cqe* cqe = nullptr;
    const int waited = io_uring_wait_cqe(&ring_, &cqe);
    if (waited == -EINTR) continue;
    if (waited < 0) break;
    unsigned head;
    unsigned taken = 0;
    io_uring_for_each_cqe(&ring_, head, cqe) {
      const std::uint64_t at = cqe->user_data;
      if (at < results.size()) results[at] = cqe->res;
      if (closed != nullptr && at % kCallsAFile == 3) (*closed)[at / kCallsAFile] = true;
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

// One unnamed file for each, opened side by side; the descriptors, or -errno.
std::vector<int> FileBatch::Open(int folder, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    io_uring_sqe* open = io_uring_get_sqe(&ring_);
    io_uring_prep_openat(open, folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    io_uring_sqe_set_data64(open, i);
  }
  // Where the ring fails, descriptors it opened but did not report are lost to us: closing
  // guesses could close another thread's files.
  std::vector<int> fds;
  Collect(count, fds, nullptr);
  return fds;
}

// For each opened file, one chain: read its bytes from the source into memory, write them,
// name the file without replacing anything, close it. The bytes are read, not mapped: a source
// cut short meanwhile gives a short read, which cancels the rest of the chain, where a mapping
// would give zeros that nothing could tell from data. The close runs whatever came before.
std::vector<int> FileBatch::ReadWriteNameClose(int source, int folder,
                                               std::span<const NewFile> files,
                                               const std::vector<int>& fds, unsigned opened,
                                               std::vector<bool>& closed) {
  std::size_t total = 0;
  for (unsigned i = 0; i < opened; ++i) total += static_cast<std::size_t>(files[i].size);
  if (bytes_.size() < total) bytes_.resize(total);
  char* at = bytes_.data();
  for (unsigned i = 0; i < opened; ++i) {
    const NewFile& file = files[i];
    const auto size = static_cast<unsigned>(file.size);
    io_uring_sqe* read = io_uring_get_sqe(&ring_);
    io_uring_prep_read(read, source, at, size, static_cast<std::uint64_t>(file.offset));
    io_uring_sqe_set_data64(read, kCallsAFile * i);
    // Straight to the workers: read inline, every file's bytes would be copied by this one
    // thread as it submits.
    read->flags |= IOSQE_IO_LINK | IOSQE_ASYNC;
    io_uring_sqe* write = io_uring_get_sqe(&ring_);
    io_uring_prep_write(write, fds[i], at, size, 0);
    io_uring_sqe_set_data64(write, kCallsAFile * i + 1);
    write->flags |= IOSQE_IO_LINK;
    io_uring_sqe* link = io_uring_get_sqe(&ring_);
    io_uring_prep_linkat(link, fds[i], "", folder, file.name.c_str(), AT_EMPTY_PATH);
    io_uring_sqe_set_data64(link, kCallsAFile * i + 2);
    link->flags |= IOSQE_IO_HARDLINK;
    io_uring_sqe* close = io_uring_get_sqe(&ring_);
    io_uring_prep_close(close, fds[i]);
    io_uring_sqe_set_data64(close, kCallsAFile * i + 3);
    at += size;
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

  Step("start");
  const std::vector<int> fds = Open(folder, count);
  unsigned opened = 0;
  while (opened < count && fds[opened] >= 0) ++opened;
  Step("opened");

  std::vector<bool> closed(count, false);
  std::vector<int> done;
  if (opened > 0 && Available()) done = ReadWriteNameClose(source, folder, files, fds, opened, closed);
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
  auto whole = [&](unsigned i) {
    const int size = static_cast<int>(files[i].size);
    return done[kCallsAFile * i] == size && done[kCallsAFile * i + 1] == size;
  };
  for (; good < opened && whole(good); ++good) {
    const int linked = done[kCallsAFile * good + 2];
    if (linked == 0) {
      results.push_back(LinkResult::Done);
    } else if (linked == -EEXIST) {
      results.push_back(LinkResult::Exists);
    } else {
      break;
    }
  }
  for (unsigned i = good + 1; i < opened; ++i) {
    if (whole(i) && done[kCallsAFile * i + 2] == 0) {
      ::unlinkat(folder, files[i].name.c_str(), 0);
    }
  }
  return results;
}

}  // namespace quarnel
