#include "archive_hold.h"

#include <chrono>
#include <thread>

#include "quarnel/paths.h"

namespace quarnel {

File HoldArchive(FileSystem& fs, OperationLog& log, const std::string& shown,
                 const std::function<File()>& open, bool& stopped) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kSayAfter = std::chrono::seconds(1);
  constexpr auto kPoll = std::chrono::milliseconds(20);
  const Clock::time_point start = Clock::now();
  bool said = false;
  stopped = false;
  while (true) {
    File file = open();
    if (!file.IsOpen()) return file;
    if (fs.TryHold(file)) {
      const File again = open();
      if (again.IsOpen() && fs.StampOf(again).SameObject(fs.StampOf(file))) return file;
      continue;
    }
    // Let go while it waits: on Windows an open handle keeps the run it waits for from
    // renaming its archive over this one.
    file.Close();
    // Polled rather than waited for in the kernel, so that Cancel ends the wait too.
    if (log.CancelRequested()) {
      stopped = true;
      return File();
    }
    if (!said && Clock::now() - start >= kSayAfter) {
      log.Remark("waiting for another edit of " + Printable(shown));
      said = true;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

File HoldArchive(FileSystem& fs, OperationLog& log, const std::string& path, bool& stopped) {
  return HoldArchive(
      fs, log, path, [&] { return fs.OpenRead(path); }, stopped);
}

}  // namespace quarnel
