// Many small new files written through io_uring (liburing): one submission opens every file as
// an unnamed file while the source's bytes are read, a second writes, names and closes each. The kernel's workers run the files side by side, which pays once a folder holds
// many thousands of them.
#pragma once

#include <liburing.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "quarnel/file_system.h"

namespace quarnel {

class FileBatch {
 public:
  FileBatch();
  ~FileBatch();
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;

  // False where the kernel or a sandbox offers no ring, or once the ring itself failed.
  bool Available() const { return ready_; }
  // A child after fork shares the parent's ring, which only its maker may drive.
  bool MadeByThisProcess() const;

  // Gives the results of the files written, in order, up to the first that went wrong in any
  // way other than a name already taken (a source cut short included); files after that one
  // are taken away again, so the caller can go on from there call by call, which says why.
  std::vector<LinkResult> Write(int source, int folder, std::span<const NewFile> files);

  // Called between the steps of a batch ("start", "read", "written"): a test's way in.
  std::function<void(const char* step)> onStep;

  static constexpr std::size_t kMostFiles = 128;

 private:
  struct Span {
    std::int64_t low = 0;
    std::int64_t high = 0;
  };
  bool OpenAndRead(int folder, int source, std::span<const NewFile> files, Span& span,
                   std::vector<int>& fds);
  std::vector<int> WriteNameClose(int folder, std::span<const NewFile> files, const Span& span,
                                  const std::vector<int>& fds, unsigned opened,
                                  std::vector<bool>& closed);
  bool Collect(unsigned count, std::vector<int>& results, std::vector<bool>* closed);
  void Step(const char* step) const;

  io_uring ring_{};
  bool ready_ = false;
  int maker_ = 0;  // the process that set the ring up
  // The kernel's workers belong to the thread that submits; a window runs each unpack on a
  // thread of its own, so each new submitter gets the limit too.
  std::uint64_t serial_ = 0;  // this ring among all made, for the threads to tell them apart
  void LimitWorkers();
  std::vector<char> bytes_;  // the source's bytes of one batch, read by the ring
};

}  // namespace quarnel
