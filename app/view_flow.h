// The archive view's flow, as both windows run it: which of its commands may run, the question
// about unsaved changes and what waits for the save, what a drop on the view means, where
// Extract starts, and the member menu. A window draws these and asks its own boxes; it decides
// none of them itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive_session.h"
#include "commands.h"

namespace quarnel {

// Which of the view's commands may run now.
struct EditCommandState {
  bool openMember = false;     // Open and Rename: there is a current member
  bool deleteMembers = false;  // members are selected
  bool extract = false;        // Extract selected
  bool saveArchive = false;
  bool saveAs = false;
  bool undo = false;
  bool redo = false;
  bool addFiles = false;   // an archive is open
  bool find = false;       // the same
  bool rename = false;     // a current member, and the view not comparing
  bool compare = false;    // an archive open with no changes not saved
  bool comparing = false;  // Only the differences, and End the comparison
};

// One line of the member menu, in order; an empty text is a separator.
struct MemberMenuItem {
  enum class Command { kNone, kOpen, kRename, kDelete, kAdd, kExtract, kUndo, kRedo };
  Command command = Command::kNone;
  std::string text;  // with its key after a tab
  bool enabled = false;
};

enum class UnsavedAnswer { kSave, kDiscard, kCancel };

class ArchiveViewFlow {
 public:
  ArchiveViewFlow(WindowCommands& commands, ArchiveSession& session, FileSystem& fs)
      : commands_(commands), session_(session), fs_(fs) {}

  // The window's title: the open archive's name, " *" while it has changes not saved (or
  // " against " the other's while comparing), then the caption; the caption alone while no
  // archive is open.
  std::string WindowTitle() const;

  // While the archive is being saved, none of them: nothing reads or changes it meanwhile.
  EditCommandState Commands(bool anySelected, bool current) const;
  std::vector<MemberMenuItem> MemberMenu(bool anySelected, bool current) const;

  // Before the archive shown goes (another one opened, the window closed): true where that may
  // go on now. With changes not saved, `ask` gets the question; Save starts the save, and
  // `next` runs once it has saved (not where it failed, which keeps the changes).
  bool SettleUnsaved(const std::function<UnsavedAnswer(const std::string& question)>& ask,
                     std::function<void()> next);
  void Save();
  void SaveAs();
  // From the window once a run has ended: where it was the save this flow started, true, and
  // `next` is what waited for it (empty where nothing did, or the save failed).
  bool SaveEnded(std::function<void()>& next);

  // Extract selected: the folder dialog starts at the folder an unpack would make.
  struct ExtractStart {
    std::string folder;
    std::string name;
  };
  ExtractStart WhereExtractStarts() const;
  // Add files: the open dialog starts in the archive's folder.
  std::string WhereAddStarts() const;
  // The members named into `folder`, as a run; nothing while the archive is being saved.
  void Extract(std::vector<std::string> names, const std::string& folder);
  // Find in members: the view narrowed to those holding `text` (every member for none), as a
  // run; `ended` once the view should show anew.
  void Find(const std::string& text, std::function<void()> ended);

  // Compare with: another archive chosen, and the view showing how the two differ once the run
  // has compared them; `ended` once the view should show anew, with the reason it could not
  // show both (empty where it does).
  void Compare(std::function<void(const std::string& why)> ended);
  void EndComparison() { session_.EndComparison(); }

  // Files dropped on the view: added to the archive, or run as files from the desktop.
  struct Drop {
    bool intoArchive = false;
    bool refused = false;  // into the archive while it is being saved: nothing is done
    std::string question;  // where names are held already: whether they replace them
  };
  Drop WhatDropDoes(const std::vector<std::string>& files) const;
  // The archive that files from the desktop open in the view, where they open one rather
  // than run (`unpack` false, one archive alone).
  std::optional<std::string> ArchiveToOpen(const std::vector<std::string>& files,
                                           bool unpack) const;

 private:
  WindowCommands& commands_;
  ArchiveSession& session_;
  FileSystem& fs_;
  bool saveRunning_ = false;
  std::function<void()> afterSave_;
};

}  // namespace quarnel
