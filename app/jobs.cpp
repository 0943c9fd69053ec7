#include "jobs.h"

#include "archive_session.h"
#include "quarnel/archive.h"
#include "quarnel/operations.h"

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
