// What both window front-ends decide the same way, in plain C++ on the engine: the command
// flow, the run bookkeeping, the double-click rule, files from the desktop and the splash's
// countdown. A front-end draws, forwards events and implements the dialogs, the open and the
// boxes; it decides none of this itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/desktop_file.h"
#include "quarnel/file_system.h"
#include "quarnel/operation_log.h"

namespace quarnel {

// Where the Pack dialog starts: the folder unpacking the last archive made, and its index.
// Before any unpack, the root and ".idx".
struct SaveStart {
  std::string folder;
  std::string fileName;
};
SaveStart DeriveSaveStart(const std::string& lastArchive);

// The line logged for a file handed over by the desktop that is neither run nor there.
std::string DesktopFileLine(DesktopFile kind, const std::string& path);

// The double-click rule: the file a selected line opens, if any.
std::optional<std::string> LinkedPath(std::int32_t link, const LoggedFiles* files);
// The "Error" box's text for a file that could not be opened.
std::string OpenErrorText(const std::string& path);

// Operations under way (nested through pending events), a close asked for meanwhile, and
// files dropped meanwhile.
class RunBookkeeping {
 public:
  bool Running() const { return running_ > 0; }
  void Begin() { ++running_; }
  // After a run: true when a close asked for during it is now due.
  bool End();
  // False (and remembered) while a run goes on: the window closes when it ends.
  bool MayCloseNow();
  // Files from a drop: empty when they have to wait for the run under way.
  std::vector<std::string> Arrived(std::vector<std::string> files);
  // The files that waited, once no run goes on.
  std::vector<std::string> TakeWaiting();
  bool ClosePending() const { return closePending_; }

 private:
  int running_ = 0;
  bool closePending_ = false;
  std::vector<std::string> waiting_;
};

inline constexpr int kStartTicks = 6;
inline constexpr int kAboutTicks = 30;

// The splash window's countdown (Timer1 and its tag) and its OK button.
class SplashCountdown {
 public:
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  bool ShowsOk() const { return showsOk_; }
  // A tick of the timer: true when the window is to close now. While the link's error box is
  // open the count waits.
  bool Tick(bool boxOpen);
  // A click on the picture or OK: the count stops.
  void Click() { tag_ = 0; }
  // The About command: a longer count, and the OK button from then on.
  void StartAbout() {
    tag_ = kAboutTicks;
    showsOk_ = true;
  }

 private:
  int tag_ = kStartTicks;
  bool showsOk_ = false;
};

}  // namespace quarnel
