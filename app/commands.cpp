/*
 * Runs archive jobs one at a time on a worker thread, while the window's thread queues them and
 * shows how they go. A command typically gets a path from the front-end, wraps it in a job and
 * passes it to Enqueue. StartNext launches the thread, Poll passes its lines on and joins it, and
 * WindUp calls the job's Ended and starts what waits. The two threads meet in relay_, finished_
 * and outcome_; the queue and the remembered paths stay with the window's thread. CreateRegistry
 * has to come before the commands, since Enqueue drops work while there is no registry.
 */
#include "commands.h"

#include <utility>

#include "quarnel/operations.h"
#include "window_texts.h"

namespace quarnel {

WindowCommands::WindowCommands(WindowSide& side, OperationLog& log, FileSystem& fs)
    : side_(side), log_(log), fs_(fs) {}

WindowCommands::~WindowCommands() {
  // Destroying a joinable std::thread terminates the program, so a run that has finished but was
  // not yet polled is joined here as well.
  if (!worker_.joinable()) return;
  relay_.Cancel();
  worker_.join();
}

void WindowCommands::CreateRegistry() { files_ = std::make_unique<LoggedFiles>(kWebAddress); }

void WindowCommands::ReleaseRegistry() {
  DropQueue();
  // The run uses the registry: it stops, and is waited for, before the registry goes.
  if (worker_.joinable()) {
    relay_.Cancel();
    worker_.join();
  }
  files_.reset();
}

void WindowCommands::DropQueue() {
  // The queue is emptied before the first Ended, because Ended runs callbacks that can reach this
  // object again. They then see no waiting work, and whatever they add to queue_ cannot upset this
  // loop.
  std::deque<Queued> dropped;
  dropped.swap(queue_);
  for (Queued& next : dropped) {
    if (next.job) next.job->Ended();
  }
}

void WindowCommands::Enqueue(Queued next) {
  // Without a registry nothing can run, but a job still gets its Ended so that its owner is told.
  // A desktop file has no job yet and is simply forgotten.
  if (!files_) {
    if (next.job) next.job->Ended();
    return;
  }
  queue_.push_back(std::move(next));
  // Running() stays true until Poll joins the thread, so work added just after a run finishes
  // still waits for WindUp to start it.
  if (!Running()) {
    StartNext(false);
  } else {
    side_.ShowRun(State());  // one more waiting
  }
}

// The next file that waits, on a thread of its own. Files that turn out to be neither an
// archive nor an index get their line here, between runs, never amid one.
void WindowCommands::StartNext(bool waited) {
  // Each turn either settles an item without a run or starts one and returns. With a chosen
  // archive that is gone, a dropped text file and a dropped index waiting, the first gets Ended,
  // the second a log line, and the third starts as a PackJob.
  while (!queue_.empty() && files_ && !closePending_ && !asking_) {
    Queued next = std::move(queue_.front());
    queue_.pop_front();
    std::unique_ptr<Job> job = std::move(next.job);
    const std::string path = job ? job->Path() : next.desktopFile;
    const DesktopFile kind = ClassifyDesktopFile(fs_, path);
    if (job && kind == DesktopFile::Missing && job->NeedsItsFile()) {
      job->Ended();
      continue;  // gone since it was chosen
    }
    if (!job) job = JobForDesktopFile(kind, path);
    if (!job) {
      AppendSelected(log_, DesktopFileLine(kind, path));
      side_.RunEnded();
      continue;
    }
    // The Pack dialog starts where the last unpack wrote.
    if (const std::string taken = job->ArchiveTaken(); !taken.empty()) lastArchive_ = taken;
    // What the threads share is made ready before the thread exists. Were finished_ cleared after
    // the launch, it could wipe out the true of a very short run, and Poll would never wind that
    // run up.
    relay_.Reset();
    heard_ = {};
    ++started_;
    finished_.store(false);
    failures_.Ran();
    tail_.RunStarted(waited);
    // The thread holds the registry itself, not files_, so the registry must outlive the run:
    // ReleaseRegistry joins before it resets, and ClearLog refuses while a run goes on.
    LoggedFiles& files = *files_;
    running_ = std::move(job);
    worker_ = std::thread([this, &files] {
      try {
        outcome_ = running_->Run(relay_, files, fs_);
      } catch (...) {
        // The operations catch everything themselves; nothing may end the program from here.
        outcome_ = Outcome::Failed;
      }
      // Set after outcome_ and before the wake: the Poll that the wake brings about must find the
      // run finished, or the window would wait for its next timer tick.
      finished_.store(true, std::memory_order_release);
      side_.WakeFromRun();
    });
    side_.ShowRun(State());
    return;
  }
  // Reached from WindUp once the last run is over; the window closes without a box about failures.
  if (closePending_) {
    side_.CloseNow();
    return;
  }
  // Starting a run returns above, so failures gather over a row of runs and are reported here when
  // no further one starts.
  if (const std::string report = failures_.TakeReport(); !report.empty()) side_.ShowError(report);
}

void WindowCommands::Poll() {
  if (!worker_.joinable()) return;
  // Read once, before the lines are handed on. A run that ends after this look is left for the
  // next Poll.
  const bool finished = finished_.load(std::memory_order_acquire);
  relay_.HandOn(log_, heard_);
  // Its lines so far are in the log before the box asks; the run waits for the answer.
  if (const std::optional<std::string> question = relay_.TakeQuestion()) {
    relay_.Answer(side_.AskForRun(*question));
  }
  if (!finished) {
    side_.ShowRun(State());
    return;
  }
  // The thread may still be inside WakeFromRun, so it is waited for. The join also makes outcome_
  // fit to read and turns Running() false, which WindUp needs before it starts another run.
  worker_.join();
  relay_.HandOn(log_, heard_);  // anything said after the last look
  WindUp();
}

void WindowCommands::WindUp() {
  // Taken out of running_ first, since StartNext below puts the next job there; this one lives
  // until the function returns.
  const std::unique_ptr<Job> ran = std::move(running_);
  if (outcome_ == Outcome::Failed || outcome_ == Outcome::NotRecognised) {
    // A cancelled run is no failure. Where the run gave no reason, its last line stands in for
    // one.
    failures_.Failed(ran->Path(), heard_.reason.empty() ? heard_.lastLine : heard_.reason);
  }
  ran->Ended();
  side_.RunEnded();
  side_.ShowRun(State());
  StartNext(true);
}

RunState WindowCommands::State() const {
  RunState state;
  state.running = Running();
  state.cancelling = state.running && relay_.Cancelling();
  state.done = relay_.Done();
  state.total = relay_.Total();
  state.held = heard_.reason;
  if (state.running && running_) state.file = FileNameOf(running_->Path());
  state.waiting = queue_.size();
  return state;
}

std::string RunState::Text() const {
  if (!running) return held;
  return RunText(file, cancelling ? kCancelling : ProgressText(done, total), waiting);
}

void WindowCommands::Unpack() {
  const std::optional<std::string> path = side_.ChooseArchive(lastArchive_, kOpenTitle);
  if (!path) return;
  lastArchive_ = *path;
  if (ClassifyDesktopFile(fs_, *path) != DesktopFile::Missing) {
    Enqueue(std::make_unique<UnpackJob>(*path));
  }
}

void WindowCommands::ExtractMembers(const std::string& archive, std::vector<std::string> names,
                                    const std::string& folder) {
  if (names.empty()) return;
  Enqueue(std::make_unique<ExtractMembersJob>(archive, std::move(names), folder));
}

void WindowCommands::FindInMembers(ArchiveSession& session, const std::string& text,
                                   std::function<void()> ended) {
  // `ended` is not called on this return, though it is for empty text just below.
  if (!session.IsOpen() || session.Saving()) return;
  if (text.empty()) {
    session.ShowOnly(std::nullopt);
    if (ended) ended();
    return;
  }
  Enqueue(std::make_unique<FindJob>(session, text, std::move(ended)));
}

void WindowCommands::CompareWith(ArchiveSession& session,
                                 std::function<void(const std::string& why)> ended) {
  if (!session.IsOpen() || session.Saving()) return;
  std::optional<std::string> other = side_.ChooseArchive(lastArchive_, kCompareTitle);
  // Checked again because the session can have changed while the dialog was open.
  if (!other || !session.IsOpen()) return;
  lastArchive_ = *other;
  Enqueue(std::make_unique<CompareJob>(session, *other, std::move(ended)));
}

void WindowCommands::LookInsideFolder(
    std::function<void(const std::string& folder, const std::vector<OverlaidName>&)> shown) {
  const std::string start = lastArchive_.empty() ? packHome_ : FolderOf(lastArchive_);
  const std::optional<std::string> folder = side_.ChooseFolder(start, kOverlayTitle);
  if (!folder || folder->empty()) return;
  // A copy, because the callback runs long after this function and its `folder` are gone.
  const std::string chosen = *folder;
  Enqueue(std::make_unique<OverlayJob>(
      chosen, [chosen, shown = std::move(shown)](const std::vector<OverlaidName>& names) {
        if (shown) shown(chosen, names);
      }));
}

void WindowCommands::SaveArchive(ArchiveSession& session) {
  if (!session.IsOpen() || !session.Edited() || session.Saving()) return;
  EnqueueSave(session, {});
}

void WindowCommands::SaveArchiveAs(ArchiveSession& session) {
  if (!session.IsOpen() || session.Saving()) return;
  const std::optional<std::string> target = side_.ChooseSaveAs(session.Path());
  if (!target || session.Saving()) return;
  EnqueueSave(session, *target);
}

// `target` empty: in place.
void WindowCommands::EnqueueSave(ArchiveSession& session, const std::string& target) {
  // The session is held by reference and must outlive the queued job. This also runs for a save
  // dropped from the queue, so SaveEnded is reached either way, and before any question is put.
  Enqueue(std::make_unique<SaveJob>(session, target, [this, &session] {
    session.SaveEnded();
    // The edit was made on the archive as it was; only the archive as it is now can be
    // edited and saved.
    if (session.ChangedElsewhere() && side_.AskForRun(kReopenQuestion)) {
      session.Open(session.Path());
    }
  }));
}

std::optional<std::string> WindowCommands::ChooseToLookInside() {
  std::optional<std::string> path = side_.ChooseArchive(lastArchive_, kLookInsideTitle);
  if (path) lastArchive_ = *path;
  return path;
}

void WindowCommands::Pack() {
  const std::string home = lastIndex_.empty() ? packHome_ : FolderOf(lastIndex_);
  const std::optional<std::string> path = side_.ChooseIndex(DerivePackStart(lastArchive_, home));
  if (!path) return;
  lastIndex_ = *path;
  if (ClassifyDesktopFile(fs_, *path) != DesktopFile::Missing) {
    Enqueue(std::make_unique<PackJob>(*path));
  }
}

void WindowCommands::CreateFromFolder() {
  const std::string start = lastArchive_.empty() ? packHome_ : FolderOf(lastArchive_);
  const std::optional<std::string> folder = side_.ChooseFolder(start, kCreateTitle);
  if (!folder || folder->empty()) return;
  // Trailing separators go so that the name lands beside the folder: with "/" as separator,
  // "/games/cars/" gives "/games/cars.big" and not "/games/cars/.big". A lone root is kept.
  std::string tree = *folder;
  while (tree.size() > 1 && tree.back() == kNativeRules.separator) tree.pop_back();
  const std::optional<std::string> target = side_.ChooseSaveAs(tree + ".big");
  if (!target) return;
  lastArchive_ = *target;
  Enqueue(std::make_unique<CreateJob>(*target, tree));
}

void WindowCommands::Verify() {
  const std::optional<std::string> path = side_.ChooseArchive(lastArchive_, kVerifyTitle);
  if (!path) return;
  if (ClassifyDesktopFile(fs_, *path) != DesktopFile::Missing) {
    Enqueue(std::make_unique<VerifyJob>(*path));
  }
}

void WindowCommands::OpenLine(std::int32_t link) {
  if (const std::optional<std::string> path = LinkedPath(link, files_.get())) OpenPath(*path);
}

void WindowCommands::OpenPath(const std::string& path) {
  // The desktop's opener may fail after it started, where nobody sees it: a file that is
  // gone gets its box at once. A type with no program goes to the desktop's chooser.
  if (ClassifyDesktopFile(fs_, path) == DesktopFile::Missing) {
    side_.ShowError(GoneFileText(path));
    return;
  }
  // The chooser is tried only when the plain open returns false.
  if (side_.OpenFile(path) || side_.OpenWith(path)) return;
  side_.ShowError(OpenErrorText(path, side_.OpenerMissing()));
}

void WindowCommands::OpenMember(ArchiveSession& session, std::size_t row,
                                const std::string& temporary) {
  std::string path;
  if (const std::string why = session.TakeOut(row, temporary, path); !why.empty()) {
    side_.ShowError(why);
    return;
  }
  OpenPath(path);
}

void WindowCommands::OpenLineFolder(std::int32_t link) {
  const std::optional<std::string> path = LinkedPath(link, files_.get());
  if (!path) return;
  // A file that is gone, or a file manager that cannot select it, falls through to opening the
  // folder alone.
  if (ClassifyDesktopFile(fs_, *path) != DesktopFile::Missing && side_.ShowInFolder(*path)) return;
  const std::string folder = FolderOf(*path);
  if (!side_.OpenFile(folder)) side_.ShowError(OpenErrorText(folder, side_.OpenerMissing()));
}

void WindowCommands::RunFiles(const std::vector<std::string>& files) {
  // Queued without a job, since what the file is gets decided when its turn comes.
  for (const std::string& path : files) Enqueue(Queued{nullptr, path});
}

void WindowCommands::Cancel() {
  if (!Running()) return;
  // This only asks: Running() stays true until the run returns and Poll joins it.
  relay_.Cancel();
  side_.ShowRun(State());
}

void WindowCommands::CancelAsked() {
  if (!Running() || relay_.Cancelling()) return;
  // The run stops at once, before any question; what waits holds while it is asked about.
  Cancel();
  if (queue_.empty()) return;
  // Poll can wind up the run while the box is open. This flag keeps StartNext from launching a
  // waiting file that the answer may be about to drop.
  asking_ = true;
  const bool stopThem = side_.AskToCancelAll(queue_.size());
  asking_ = false;
  if (stopThem) DropQueue();
  side_.ShowRun(State());
  // StartNext was held back by asking_ when that run was wound up, so nothing else would start the
  // files that were kept.
  if (!Running()) StartNext(true);  // the run ended behind the box
}

void WindowCommands::CancelAll() {
  // Dropped first, so the state that Cancel shows no longer counts waiting files.
  DropQueue();
  Cancel();
}

bool WindowCommands::AskToClose() {
  if (!Running()) return true;
  if (closePending_) return false;  // already asked; it closes when the run has stopped
  if (!side_.AskToCancel()) return false;
  // Keeps StartNext from launching anything more and sends it to CloseNow when the run has been
  // wound up.
  closePending_ = true;
  DropQueue();
  relay_.Cancel();
  side_.ShowStatus(kClosingAfterTheRun);
  return false;
}

bool WindowCommands::ClearLog() {
  if (Running() || !files_) return false;
  files_->Clear();
  // Clears the held reason too, or the status bar would go on showing the text of a run whose
  // lines are gone.
  heard_ = {};
  side_.ShowRun(State());
  return true;
}

}  // namespace quarnel
