// What both window front-ends decide the same way, in plain C++ on the engine: the command
// flow, the follow-the-tail rule, the double-click rule, files from the desktop and the splash's
// countdown. A front-end draws, forwards events and implements the dialogs, the open and the
// boxes; it decides none of this itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarnel/system.h"
#include "quarnel/operation_log.h"

namespace quarnel {

// Where the Pack dialog starts: the folder unpacking the last archive made, and its index.
// Before any unpack, `home` (the user's home folder, or where the last index was chosen) with
// no name.
struct PackStart {
  std::string folder;
  std::string fileName;
};
PackStart DerivePackStart(const std::string& lastArchive, const std::string& home = {});

// A name typed in a save dialog without an extension gets the one of the type chosen
// (`patterns` as the filter has them: "*.big", or several such as "*.viv *.big"), or, where the
// type is not one extension, `fallback` (the open archive's, dot included). A name with an
// extension stays as typed.
std::string WithChosenExtension(const std::string& name, const std::string& patterns,
                                const std::string& fallback);
// The patterns of filter `index` (from 1) of a filter of "name|patterns|..." pairs, as
// kOpenFilter holds them: "*.viv;*.big".
std::string FilterPatternsAt(const std::string& filter, int index);
// The filter a save dialog of archives starts at, counted from 1 in kOpenFilter: "All
// archives (*.viv *.big)".
inline constexpr int kAllArchivesFilter = 4;

// The question Cancel asks once the run has stopped, where `waiting` more files wait.
std::string StopWaitingText(std::size_t waiting);

// The line logged for a file handed over by the desktop that is neither run nor there.
std::string DesktopFileLine(DesktopFile kind, const std::string& path);

// The double-click rule: the file a selected line opens, if any.
std::optional<std::string> LinkedPath(std::int32_t link, const LoggedFiles* files);
// The "Error" box's text for a file that could not be opened.
// `openerMissing`: the desktop has no program that opens files at all (xdg-open on Linux).
std::string OpenErrorText(const std::string& path, bool openerMissing = false);
// The box for a logged file that is no longer there.
std::string GoneFileText(const std::string& path);

// The follow-the-tail rule: new lines select the last line and bring it into view only while
// the user has not moved the selection or scrolled away from it during the run. Coming back to
// the last line (End, or scrolling to the bottom) follows again; so does the next run.
class TailFollowing {
 public:
  bool Following() const { return following_; }
  // A run the user started on an idle window brings the log to its tail; one that waited
  // behind another leaves a user who moved away where they are.
  void RunStarted(bool waited) { following_ = following_ || !waited; }
  void UserMoved(bool toLastLine) { following_ = toLastLine; }

 private:
  bool following_ = true;
};

// "1234 of 5000"; empty while the total is not known.
std::string ProgressText(std::int64_t done, std::int64_t total);
// The status bar during a run: which file runs, how far it is, and how many wait after it:
// "car.viv: 1234 of 5000, 2 waiting".
std::string RunText(const std::string& file, const std::string& progress, std::size_t waiting);

// The failed runs of one stretch of runs (from the first after an idle window to the last of
// those that waited for it): one box for one run, one box listing them for several.
class RunFailures {
 public:
  void Ran() { ++runs_; }
  void Failed(std::string path, std::string reason);
  // At the end of the stretch: the box's text, empty when none failed. Starts a new stretch.
  std::string TakeReport();

 private:
  int runs_ = 0;
  std::vector<std::pair<std::string, std::string>> failed_;
};

inline constexpr int kStartTicks = 6;
inline constexpr int kAboutTicks = 30;

// The splash window's countdown, in seconds left, and its OK button.
// A hint's parts: the tooltip before the first "|", the status-bar text after it (the whole
// hint where it has no "|").
struct HintParts {
  std::string tip;
  std::string status;
};
HintParts SplitHint(std::string_view hint);

// How many filters a dialog's "Description|pattern|..." text holds.
int FilterCount(std::string_view filter);

class SplashCountdown {
 public:
  int SecondsLeft() const { return secondsLeft_; }
  void SetSecondsLeft(int seconds) { secondsLeft_ = seconds; }
  bool ShowsOk() const { return showsOk_; }
  // A tick of the timer: true when the window is to close now. While the link's error box is
  // open the count waits.
  bool Tick(bool boxOpen);
  // A click on the picture or OK: the count stops.
  void Click() { secondsLeft_ = 0; }
  // The About command: a longer count, and the OK button from then on.
  void StartAbout() {
    secondsLeft_ = kAboutTicks;
    showsOk_ = true;
  }

 private:
  int secondsLeft_ = kStartTicks;
  bool showsOk_ = false;
};

}  // namespace quarnel
