// A job for each kind of run the window starts: the unpack, the pack, verify, extract, the save
// of an edit and a new archive of a folder. Each says what it is of, runs on the run's thread,
// and leaves the window what it should know once it has run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quarnel/operation_log.h"
#include "quarnel/operations.h"
#include "quarnel/system.h"

namespace quarnel {

class Archive;
class ArchiveSession;

class Job {
 public:
  explicit Job(std::string path) : path_(std::move(path)) {}
  virtual ~Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // The file the run is of: shown while it runs, named where it fails.
  const std::string& Path() const { return path_; }
  // Whether the run is dropped when its file is gone by its turn (a new archive's is not there
  // yet, and a file from the desktop says so in a line of its own).
  virtual bool NeedsItsFile() const { return true; }
  // On the run's thread: progress, questions and cancel go through `log`.
  virtual Outcome Run(OperationLog& log, LoggedFiles& files, FileSystem& fs) = 0;
  // On the window's thread, once it has run or was dropped unrun.
  virtual void Ended() {}
  // The archive it takes from, which the Pack dialog starts beside next; empty for none.
  virtual std::string ArchiveTaken() const { return {}; }

 private:
  std::string path_;
};

class UnpackJob final : public Job {
 public:
  using Job::Job;
  Outcome Run(OperationLog& log, LoggedFiles& files, FileSystem& fs) override;
  std::string ArchiveTaken() const override { return Path(); }
};

class PackJob final : public Job {
 public:
  using Job::Job;
  Outcome Run(OperationLog& log, LoggedFiles& files, FileSystem& fs) override;
};

class VerifyJob final : public Job {
 public:
  using Job::Job;
  Outcome Run(OperationLog& log, LoggedFiles& files, FileSystem& fs) override;
};

// The members named (as the archive stores them) written into `folder` (empty: where an
// unpack would write).
class ExtractMembersJob final : public Job {
 public:
  ExtractMembersJob(std::string archive, std::vector<std::string> names, std::string folder)
      : Job(std::move(archive)), names_(std::move(names)), folder_(std::move(folder)) {}
  Outcome Run(OperationLog& log, LoggedFiles& files, FileSystem& fs) override;
  std::string ArchiveTaken() const override { return Path(); }

 private:
  std::vector<std::string> names_;
  std::string folder_;
};

// A new archive at its path of every file under `folder`.
class CreateJob final : public Job {
 public:
  CreateJob(std::string archive, std::string folder)
      : Job(std::move(archive)), folder_(std::move(folder)) {}
  bool NeedsItsFile() const override { return false; }
  Outcome Run(OperationLog& log, LoggedFiles& files, FileSystem& fs) override;

 private:
  std::string folder_;
};

// The session's edited archive saved in place (`target` empty) or as `target`; `ended` runs on
// the window's thread once the save has run or was dropped.
class SaveJob final : public Job {
 public:
  SaveJob(ArchiveSession& session, std::string target, std::function<void()> ended);
  Outcome Run(OperationLog& log, LoggedFiles& files, FileSystem& fs) override;
  void Ended() override;

 private:
  Archive& archive_;
  std::string target_;
  bool keepBackup_;
  std::function<void()> ended_;
};

// The members of the session's archive whose bytes (decoded where compressed) hold `text`, in
// any case: searched on the run's thread, then shown alone in the view; `ended` runs on the
// window's thread once it has run or was dropped.
class FindJob final : public Job {
 public:
  FindJob(ArchiveSession& session, std::string text, std::function<void()> ended);
  Outcome Run(OperationLog& log, LoggedFiles& files, FileSystem& fs) override;
  void Ended() override;

 private:
  ArchiveSession& session_;
  std::string text_;
  std::vector<bool> found_;
  bool ran_ = false;
  std::function<void()> ended_;
};

// The session's archive compared with `other` on the run's thread, the view then showing both
// (ArchiveSession::Compare); `ended` runs on the window's thread with the reason the view could
// not show them, or empty.
class CompareJob final : public Job {
 public:
  CompareJob(ArchiveSession& session, std::string other,
             std::function<void(const std::string& why)> ended);
  Outcome Run(OperationLog& log, LoggedFiles& files, FileSystem& fs) override;
  void Ended() override;

 private:
  ArchiveSession& session_;
  std::string other_;
  std::vector<MemberChange> changes_;
  bool ran_ = false;
  std::function<void(const std::string& why)> ended_;
};

// The names more than one archive of `folder` holds, read on the run's thread; `ended` gets
// them on the window's thread once it has run (not where it failed or was dropped).
class OverlayJob final : public Job {
 public:
  OverlayJob(std::string folder, std::function<void(const std::vector<OverlaidName>&)> ended)
      : Job(std::move(folder)), ended_(std::move(ended)) {}
  bool NeedsItsFile() const override { return false; }  // a folder: the run says where it is gone
  Outcome Run(OperationLog& log, LoggedFiles& files, FileSystem& fs) override;
  void Ended() override;

 private:
  std::vector<OverlaidName> names_;
  bool ran_ = false;
  std::function<void(const std::vector<OverlaidName>&)> ended_;
};

// A file from the desktop (given on the command line or dropped), run as what it is once its
// turn comes: an archive unpacked, an index packed; nothing for anything else.
std::unique_ptr<Job> JobForDesktopFile(DesktopFile kind, const std::string& path);

}  // namespace quarnel
