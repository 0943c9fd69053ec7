// The command flow both windows share: Unpack and Pack from their dialogs, opening a logged
// file, files from the desktop, and closing while a run goes on. A front-end implements
// WindowSide (its dialogs, the desktop's open, its boxes) and calls these from its events.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/file_system.h"
#include "quarnel/operation_log.h"
#include "window_logic.h"

namespace quarnel {

class WindowSide {
 public:
  virtual ~WindowSide() = default;
  // The archive chosen in the Open dialog, which starts at the one chosen last (empty before
  // any); nothing when the person cancels.
  virtual std::optional<std::string> ChooseArchive(const std::string& lastArchive) = 0;
  // The index file chosen in the Pack dialog, started where `start` says.
  virtual std::optional<std::string> ChooseIndex(const SaveStart& start) = 0;
  // The desktop opens the file; false when it cannot, or can tell beforehand that it will not.
  virtual bool OpenFile(const std::string& path) = 0;
  // The "Error" box.
  virtual void ShowError(const std::string& text) = 0;
  virtual void ShowStatus(const std::string& text) = 0;
  // The window closes now (a close asked for during a run, once the run has ended).
  virtual void CloseNow() = 0;
  // A run has ended: what the log holds is shown.
  virtual void RunEnded() = 0;
};

class WindowCommands {
 public:
  WindowCommands(WindowSide& side, OperationLog& log, FileSystem& fs);

  void FormCreate();  // the registry, with its placeholder
  void FormClose();   // the registry goes; commands do nothing from then on
  void Unpack();      // FileOpen1Execute
  void Pack();        // FileSave1Execute
  // The double-click rule, for the link of the selected line.
  void OpenLine(std::int32_t link);
  // Files from the command line or a drop, as if chosen in the dialogs; a drop during a run
  // waits for it.
  void RunFiles(const std::vector<std::string>& files);
  // True when the window may close now; otherwise it closes when the run ends.
  bool AskToClose();

  LoggedFiles* Files() const { return files_.get(); }
  bool Running() const { return runs_.Running(); }
  const std::string& LastArchive() const { return lastArchive_; }

 private:
  void Run(Operation operation, const std::string& path);

  WindowSide& side_;
  OperationLog& log_;
  FileSystem& fs_;
  std::unique_ptr<LoggedFiles> files_;
  RunBookkeeping runs_;
  std::string lastArchive_;
};

}  // namespace quarnel
