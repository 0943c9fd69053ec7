/*
 * Carries out each kind of run by calling the archive operations and keeps what the window needs
 * afterwards. Run works on the worker thread and stores its findings in the job; Ended later hands
 * them to the session or a callback on the window's thread. The thread is joined between the two,
 * so the members need no lock. Ended also comes for jobs dropped unrun, and the find, compare and
 * overlay jobs tell the cases apart by ran_, set only when Run got to its end.
 */
#include "jobs.h"

#include "archive_session.h"
#include "quarnel/archive.h"
#include "quarnel/operations.h"
#include "window_texts.h"

namespace quarnel {

Outcome UnpackJob::Run(OperationLog& log, LoggedFiles& files, FileSystem& fs) {
  return ExtractVIV(Path(), log, files, fs);
}

Outcome PackJob::Run(OperationLog& log, LoggedFiles& files, FileSystem& fs) {
  return PackVIV(Path(), log, files, fs);
}

Outcome VerifyJob::Run(OperationLog& log, LoggedFiles& files, FileSystem& fs) {
  return VerifyVIV(Path(), log, files, fs);
}

Outcome ExtractMembersJob::Run(OperationLog& log, LoggedFiles& files, FileSystem& fs) {
  // What a person reads: compressed members decoded, as the preview shows them.
  return ExtractVIVMembers(Path(), names_, folder_, log, files, fs, true);
}

Outcome CreateJob::Run(OperationLog& log, LoggedFiles& files, FileSystem& fs) {
  return CreateArchive(Path(), folder_, {}, log, files, fs);
}

// The path is copied when the job is made. The session may show another archive by the time the
// job ends, which Ended detects by comparing the two.
FindJob::FindJob(ArchiveSession& session, std::string text, std::function<void()> ended)
    : Job(session.Path()), session_(session), text_(std::move(text)), ended_(std::move(ended)) {}

Outcome FindJob::Run(OperationLog& log, LoggedFiles&, FileSystem& fs) {
  AppendSelected(
      log, "Finding \"" + Printable(text_) + "\" in the members of " + Printable(Path()) + " ...");
  std::vector<bool> found;
  std::int64_t count = 0;
  const Result searched = SearchMembers(
      Path(), {text_, true, false},
      [&](const SearchHit& hit) {
        // One member can be hit more than once, so it is counted at its first hit only. Hits at 4,
        // 2 and 4 again grow the list to 5 entries and give a count of 2; members after the last
        // hit have no entry at all.
        if (hit.index >= found.size()) found.resize(hit.index + 1);
        if (!found[hit.index]) ++count;
        found[hit.index] = true;
      },
      log, fs);
  // Handled before the general failure test, so that a cancel is not reported as an error. The
  // hits so far are discarded, as ran_ stays false and the view is left as it was.
  if (searched.outcome == Outcome::Cancelled) {
    AppendSelected(log, kFindCancelled);
    return Outcome::Cancelled;
  }
  if (!searched) return FailWith(log, kFindFailed, searched.reason);
  AppendSelected(log, count == 0   ? std::string("No member holds it.")
                      : count == 1 ? std::string("1 member holds it.")
                                   : GroupedCount(count) + " members hold it.");
  found_ = std::move(found);
  ran_ = true;
  return Outcome::Completed;
}

void FindJob::Ended() {
  // Only where the view still shows the archive searched.
  if (ran_ && session_.IsOpen() && session_.Path() == Path()) session_.ShowOnly(found_);
  // Called after a failure, a cancel or a drop as well, so the caller can count on hearing back.
  if (ended_) ended_();
}

CompareJob::CompareJob(ArchiveSession& session, std::string other,
                       std::function<void(const std::string& why)> ended)
    : Job(session.Path()), session_(session), other_(std::move(other)), ended_(std::move(ended)) {}

Outcome CompareJob::Run(OperationLog& log, LoggedFiles&, FileSystem& fs) {
  AppendSelected(log, "Comparing " + Printable(Path()) + " with " + Printable(other_) + " ...");
  // The other is A: what changed from there to the archive shown.
  if (const Result compared = CompareArchives(other_, Path(), changes_, fs); !compared)
    return FailWith(log, kCompareFailed, compared.reason);
  // Indexed by the number of the kind, so the array must have room for the highest one. Two
  // members only in the archive shown and one changed read "2 added, 0 removed, 1 changed, 0
  // moved."
  std::int64_t counts[4] = {};
  for (const MemberChange& change : changes_) ++counts[static_cast<int>(change.kind)];
  using Kind = MemberChange::Kind;
  AppendSelected(log,
                 changes_.empty()
                     ? std::string("The two hold the same members.")
                     : GroupedCount(counts[static_cast<int>(Kind::kOnlyInB)]) + " added, " +
                           GroupedCount(counts[static_cast<int>(Kind::kOnlyInA)]) + " removed, " +
                           GroupedCount(counts[static_cast<int>(Kind::kChanged)]) + " changed, " +
                           GroupedCount(counts[static_cast<int>(Kind::kMoved)]) + " moved.");
  ran_ = true;
  return Outcome::Completed;
}

void CompareJob::Ended() {
  // Stays empty when the run failed, was dropped or the view has moved on, so an empty reason does
  // not prove that the comparison is shown.
  std::string why;
  // Only where the view still shows the archive compared, as it was.
  if (ran_ && session_.IsOpen() && session_.Path() == Path())
    why = session_.Compare(other_, changes_);
  if (ended_) ended_(why);
}

Outcome OverlayJob::Run(OperationLog& log, LoggedFiles&, FileSystem& fs) {
  AppendSelected(log,
                 "Looking for names more than one archive of " + Printable(Path()) + " holds ...");
  if (const Result read = OverlayOf(Path(), names_, fs); !read)
    return FailWith(log, kOverlayFailed, read.reason);
  AppendSelected(log, names_.empty() ? std::string("No name is held by more than one.")
                      : names_.size() == 1
                          ? std::string("1 name is held by more than one.")
                          : GroupedCount(static_cast<std::int64_t>(names_.size())) +
                                " names are held by more than one.");
  ran_ = true;
  return Outcome::Completed;
}

void OverlayJob::Ended() {
  // Unlike the find and compare jobs, this one stays silent unless the run completed; an empty
  // list therefore means that no shared name was found.
  if (ran_ && ended_) ended_(names_);
}

// The run is the archive's, which must still be there when it starts; the target need not be.
SaveJob::SaveJob(ArchiveSession& session, std::string target, std::function<void()> ended)
    : Job(session.Path()),
      archive_(session.BeginSave()),
      target_(std::move(target)),
      keepBackup_(session.KeepsBackup()),
      ended_(std::move(ended)) {}

// The archive and the backup choice were taken from the session when the job was made, so the
// worker thread does not touch the session. The backup choice applies to saving in place only.
Outcome SaveJob::Run(OperationLog& log, LoggedFiles&, FileSystem&) {
  return target_.empty() ? archive_.Save(log, keepBackup_) : archive_.SaveAs(target_, log);
}

void SaveJob::Ended() {
  // Must run for a dropped save too: the constructor called BeginSave, and the callback from
  // EnqueueSave is what calls SaveEnded.
  if (ended_) ended_();
}

// StartNext takes null as the sign to log a line about the file instead of starting a run; a
// missing file ends up there as well.
std::unique_ptr<Job> JobForDesktopFile(DesktopFile kind, const std::string& path) {
  if (kind == DesktopFile::Archive) return std::make_unique<UnpackJob>(path);
  if (kind == DesktopFile::Index) return std::make_unique<PackJob>(path);
  return nullptr;
}

}  // namespace quarnel
