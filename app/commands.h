// The command flow both windows share: Unpack and Pack from their dialogs, opening a logged
// file, files from the desktop, runs on a thread of their own with progress and Cancel, and
// closing while a run goes on. A front-end implements WindowSide (its dialogs, the desktop's
// open, its boxes), calls these from its events, and calls Poll from a timer while a run goes
// on.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quarnel/system.h"
#include "quarnel/operation_log.h"
#include "archive_session.h"
#include "jobs.h"
#include "run_relay.h"
#include "window_logic.h"
#include "window_texts.h"

namespace quarnel {

// What the status bar shows of the runs: how far the one under way is, or what the last one
// left to read (a failed run's reason, a pack's remark) until the next one starts.
struct RunState {
  bool running = false;
  bool cancelling = false;
  std::int64_t done = 0;
  std::int64_t total = -1;  // not known yet
  std::string held;
  std::string file;         // the name of the file the run is on
  std::size_t waiting = 0;  // files chosen or dropped that wait for it
  // What the status bar says of it: the run, or what the last one left.
  std::string Text() const;
};

class WindowSide {
 public:
  virtual ~WindowSide() = default;
  // The archive chosen in the Open dialog under `title`, which starts at the one chosen last
  // (empty before any); nothing when the person cancels.
  virtual std::optional<std::string> ChooseArchive(const std::string& lastArchive,
                                                   const char* title) = 0;
  // The index file chosen in the Pack dialog, started where `start` says.
  virtual std::optional<std::string> ChooseIndex(const PackStart& start) = 0;
  // The name an archive is saved as, in the Save as dialog started at `archive`: a file there
  // already is asked about first; nothing when the person cancels.
  virtual std::optional<std::string> ChooseSaveAs(const std::string& archive) = 0;
  // A folder chosen in the folder dialog under `title`, started at `start` (the tree a new
  // archive is made of, the game folder to look inside); nothing when the person cancels.
  virtual std::optional<std::string> ChooseFolder(const std::string& start, const char* title) = 0;
  // The desktop opens the file or folder; false when it cannot, or can tell beforehand that
  // it will not.
  virtual bool OpenFile(const std::string& path) = 0;
  // Whether the desktop lacks the program that opens files at all (Linux: xdg-open).
  virtual bool OpenerMissing() { return false; }
  // The desktop's chooser of a program for the file; false where it has none.
  virtual bool OpenWith(const std::string& path) = 0;
  // The file manager shows the folder holding the file, the file selected; false when it
  // cannot.
  virtual bool ShowInFolder(const std::string& path) = 0;
  // The "Error" box.
  virtual void ShowError(const std::string& text) = 0;
  virtual void ShowStatus(const std::string& text) = 0;
  // Asked when the window is closed during a run: true to cancel it and close once it stops.
  virtual bool AskToCancel() = 0;
  // Asked once the run has stopped, while `waiting` more files wait (nothing starts meanwhile):
  // true (the default button, and Escape) to stop them too, false to run them.
  virtual bool AskToCancelAll(std::size_t waiting) = 0;
  // A question the run asks before it goes on (a Yes/No box, No the default): true for Yes.
  virtual bool AskForRun(const std::string& question) = 0;
  // The runs' progress or the held reason, each time it changes and at every Poll of a run.
  virtual void ShowRun(const RunState& state) = 0;
  // Called on the run's thread as it ends: the window is to Poll soon (post itself a message),
  // rather than at its next timer tick. Must be safe from any thread.
  virtual void WakeFromRun() {}
  // The window closes now (a close asked for during a run, once the run has ended).
  virtual void CloseNow() = 0;
  // A run has ended: what the log holds is shown.
  virtual void RunEnded() = 0;
};

class WindowCommands {
 public:
  WindowCommands(WindowSide& side, OperationLog& log, FileSystem& fs);
  ~WindowCommands();  // a run still under way is cancelled and waited for
  WindowCommands(const WindowCommands&) = delete;
  WindowCommands& operator=(const WindowCommands&) = delete;

  void CreateRegistry();   // the registry of logged files, with its placeholder
  void ReleaseRegistry();  // the registry goes; commands do nothing from then on
  void Unpack();           // an archive chosen and unpacked
  void Pack();             // an index file chosen and its folder packed
  void Verify();           // an archive chosen, checked, its findings in the log
  // A folder chosen, then the new archive's name (a .big of the folder's name beside it to
  // begin with), and every file of its tree packed into it as a run.
  void CreateFromFolder();
  // The double-click rule, for the link of the selected line.
  void OpenLine(std::int32_t link);
  // The folder holding the file of the selected line.
  void OpenLineFolder(std::int32_t link);
  // Files from the command line or a drop, as if chosen in the dialogs. Anything chosen or
  // dropped while a run goes on waits for it, in order.
  void RunFiles(const std::vector<std::string>& files);
  // The archive chosen to look inside (in the Unpack dialog under its own title), kept as the
  // one the dialog starts at next; nothing when the person cancels.
  std::optional<std::string> ChooseToLookInside();
  // The members named (as the archive stores them) written into `folder` (empty: where an
  // unpack would write), as a run like the others: the unpack's safety and its lines.
  void ExtractMembers(const std::string& archive, std::vector<std::string> names,
                      const std::string& folder);
  // The session's edited archive saved as a run like the others (its backup kept, nothing of
  // it touched until the new one is whole); the session shows the archive as it then is.
  void SaveArchive(ArchiveSession& session);
  // The same under a name chosen (edited or not), the archive opened left as it is; the
  // session then shows the new one.
  void SaveArchiveAs(ArchiveSession& session);
  // The view narrowed to the members holding `text`, found as a run with its progress and
  // Cancel; empty text shows every member again at once. `ended` runs once the view should
  // show anew.
  void FindInMembers(ArchiveSession& session, const std::string& text, std::function<void()> ended);
  // Another archive chosen (in the Open dialog under its own title) and the session's compared
  // with it as a run; `ended` gets the reason the view could not show both, or empty.
  void CompareWith(ArchiveSession& session, std::function<void(const std::string& why)> ended);
  // A game folder chosen, and the member names more than one of its archives holds found as a
  // run; `shown` gets them, with the folder, once it has run.
  void LookInsideFolder(
      std::function<void(const std::string& folder, const std::vector<OverlaidName>&)> shown);
  // The member at `row` of the view taken out under `temporary` and opened with the desktop's
  // program; the session takes it back in once that saves it (ArchiveSession::TakeInChanged).
  void OpenMember(ArchiveSession& session, std::size_t row, const std::string& temporary);
  // The file opened with the desktop's program, or its chooser, or the box saying why not.
  void OpenPath(const std::string& path);
  // Asks the run under way to stop after the member being written (Escape); what waits runs.
  void Cancel();
  // The Cancel button: the run stops; with files waiting, then asks whether they go too.
  void CancelAsked();
  // The run under way stops and nothing that waits runs.
  void CancelAll();
  // From the window's timer: the run's lines since the last call go to the log, its progress
  // to the status bar; a run that ended is wound up and the next one started.
  void Poll();
  // True when the window may close now; otherwise it closes when the run ends.
  bool AskToClose();
  // The log's lines go and the registry with them; not while a run goes on (false).
  bool ClearLog();

  LoggedFiles* Files() const { return files_.get(); }
  bool Running() const { return worker_.joinable(); }
  bool Waiting() const { return !queue_.empty(); }
  const std::string& LastArchive() const { return lastArchive_; }
  void SetLastArchive(std::string path) { lastArchive_ = std::move(path); }
  // Where a Pack before any Unpack starts: the user's home folder, or the folder of the index
  // chosen last.
  void SetPackHome(std::string folder) { packHome_ = std::move(folder); }
  // The Unpack dialog's filter, counted from 1 in kOpenFilter: the one the user chose last.
  int ArchiveFilter() const { return archiveFilter_; }
  void SetArchiveFilter(int filter) { archiveFilter_ = filter; }
  const std::string& LastIndex() const { return lastIndex_; }
  void SetLastIndex(std::string path) { lastIndex_ = std::move(path); }
  TailFollowing& Tail() { return tail_; }
  RunState State() const;

 private:
  // A job, or a file from the desktop that becomes the job of what it is once its turn comes.
  struct Queued {
    std::unique_ptr<Job> job;
    std::string desktopFile;
  };
  void DropQueue();
  void Enqueue(Queued next);
  void Enqueue(std::unique_ptr<Job> job) { Enqueue(Queued{std::move(job), {}}); }
  // `waited`: the run starts after another, not on an idle window.
  void StartNext(bool waited);
  void WindUp();
  void EnqueueSave(ArchiveSession& session, const std::string& target);

  WindowSide& side_;
  OperationLog& log_;
  std::unique_ptr<Job> running_;  // the job of the run under way
  FileSystem& fs_;
  std::unique_ptr<LoggedFiles> files_;
  std::string lastArchive_;
  std::string lastIndex_;
  int archiveFilter_ = kOpenFilterFirst;
  std::string packHome_;
  std::deque<Queued> queue_;
  RunRelay relay_;
  RunRelay::Heard heard_;
  unsigned started_ = 0;  // runs started so far
  std::thread worker_;
  std::atomic<bool> finished_{false};
  Outcome outcome_ = Outcome::Completed;
  RunFailures failures_;
  bool closePending_ = false;
  bool asking_ = false;  // a question about what waits is open: nothing starts
  TailFollowing tail_;
};

}  // namespace quarnel
