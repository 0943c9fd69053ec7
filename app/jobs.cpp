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
        if (hit.index >= found.size()) found.resize(hit.index + 1);
        if (!found[hit.index]) ++count;
        found[hit.index] = true;
      },
      log, fs);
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
  if (ended_) ended_();
}

// The run is the archive's, which must still be there when it starts; the target need not be.
SaveJob::SaveJob(ArchiveSession& session, std::string target, std::function<void()> ended)
    : Job(session.Path()),
      archive_(session.BeginSave()),
      target_(std::move(target)),
      keepBackup_(session.KeepsBackup()),
      ended_(std::move(ended)) {}

Outcome SaveJob::Run(OperationLog& log, LoggedFiles&, FileSystem&) {
  return target_.empty() ? archive_.Save(log, keepBackup_) : archive_.SaveAs(target_, log);
}

void SaveJob::Ended() {
  if (ended_) ended_();
}

std::unique_ptr<Job> JobForDesktopFile(DesktopFile kind, const std::string& path) {
  if (kind == DesktopFile::Archive) return std::make_unique<UnpackJob>(path);
  if (kind == DesktopFile::Index) return std::make_unique<PackJob>(path);
  return nullptr;
}

}  // namespace quarnel
