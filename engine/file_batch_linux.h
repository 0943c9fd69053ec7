// Many small new files written through io_uring: one submission opens them all as unnamed
// files, a second writes, names and closes each. The kernel's workers run the files side by
// side, which pays once a folder holds many thousands of them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "file_system.h"

namespace quarnel {

class FileBatch {
 public:
  FileBatch();
  ~FileBatch();
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;

  // False where the kernel or a sandbox offers no ring, or once the ring itself failed.
  bool Available() const { return ring_ >= 0; }
  // A child after fork shares the parent's ring, which only its maker may drive.
  bool MadeByThisProcess() const;

  // Writes `files` from `source` into `folder` as unnamed files named with linkat through
  // their descriptors. Gives the results of those written, in order, up to the first file that
  // went wrong in any way other than a name already taken; files after that one are taken
  // away again, so the caller can go on from there call by call.
  std::vector<LinkResult> Write(int source, int folder, std::span<const NewFile> files);

  static constexpr std::size_t kMostFiles = 128;

 private:
  struct Queue;
  void Submit(unsigned count, std::vector<int>& results);
  void Close();

  int ring_ = -1;
  Queue* queue_ = nullptr;
  int maker_ = 0;  // the process that set the ring up
};

}  // namespace quarnel
