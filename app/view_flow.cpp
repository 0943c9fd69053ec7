/*
 * Answers each question about the archive view from the session's present state and passes the
 * work itself to the window commands. Commands holds the rules for what may run, and MemberMenu
 * and Compare take their answers from it. A save spans several calls: Save or SaveAs marks it as
 * running, SettleUnsaved may leave an action waiting for it, and SaveEnded clears the mark and
 * hands that action back for the caller to run.
 */
#include "view_flow.h"

#include <utility>

#include "quarnel/operations.h"
#include "window_texts.h"

namespace quarnel {

std::string ArchiveViewFlow::WindowTitle() const {
  if (!session_.IsOpen()) return kCaption;
  if (session_.Comparing()) {
    return FileNameOf(session_.Path()) + " against " + FileNameOf(session_.ComparedWith()) + " - " +
           kCaption;
  }
  return FileNameOf(session_.Path()) + (session_.Edited() ? " *" : "") + " - " + kCaption;
}

EditCommandState ArchiveViewFlow::Commands(bool anySelected, bool current) const {
  // Every flag is false here, `comparing` included, even if a comparison is showing.
  if (session_.Saving()) return {};
  EditCommandState state;
  const bool open = session_.IsOpen();
  state.openMember = open && current;
  state.find = open;
  state.comparing = session_.Comparing();
  // Set before the return below, so a comparison can be replaced by another without ending it
  // first.
  state.compare = open && !session_.Edited();
  // Comparing, the view reads both archives and edits neither.
  if (state.comparing) return state;
  // Follows the return above because opening a member only reads: while comparing, `openMember`
  // can be true but `rename` stays false.
  state.rename = state.openMember;
  state.deleteMembers = open && anySelected;
  state.extract = open && anySelected;
  state.saveArchive = session_.Edited();
  state.saveAs = open;
  state.addFiles = open;
  state.undo = session_.CanUndo();
  state.redo = session_.CanRedo();
  return state;
}

std::vector<MemberMenuItem> ArchiveViewFlow::MemberMenu(bool anySelected, bool current) const {
  using Command = MemberMenuItem::Command;
  const EditCommandState state = Commands(anySelected, current);
  return {{Command::kOpen, kOpenMemberItem, state.openMember},
          {Command::kRename, kRenameMemberItem, state.rename},
          {Command::kDelete, kDeleteMembersItem, state.deleteMembers},
          {Command::kAdd, std::string(kAddFilesItem) + "\tIns", state.addFiles},
          {Command::kNone, "", false},
          {Command::kExtract, std::string(kExtractItem) + "\tCtrl+E", state.extract},
          {Command::kNone, "", false},
          {Command::kUndo, std::string(kUndoItem) + "\tCtrl+Z", state.undo},
          {Command::kRedo, std::string(kRedoItem) + "\tCtrl+Y", state.redo}};
}

bool ArchiveViewFlow::SettleUnsaved(
    const std::function<UnsavedAnswer(const std::string& question)>& ask,
    std::function<void()> next) {
  // `ask` is called only with changes present and no save running, so a second request during a
  // save of edits is turned down without a box.
  if (!session_.Edited()) return true;
  if (session_.Saving()) return false;
  switch (ask(session_.Path() + kUnsavedText)) {
    case UnsavedAnswer::kDiscard: return true;
    case UnsavedAnswer::kCancel: return false;
    case UnsavedAnswer::kSave: break;
  }
  // The caller gets false although the save was started: it must stop here, and `next` carries its
  // action on later.
  afterSave_ = std::move(next);
  Save();
  return false;
}

void ArchiveViewFlow::Save() {
  commands_.SaveArchive(session_);
  // The old value is kept because a save may have finished without SaveEnded having seen it yet;
  // assigning Saving() alone would lose that save.
  saveRunning_ = saveRunning_ || session_.Saving();
}

void ArchiveViewFlow::SaveAs() {
  commands_.SaveArchiveAs(session_);
  saveRunning_ = saveRunning_ || session_.Saving();
}

bool ArchiveViewFlow::SaveEnded(std::function<void()>& next) {
  // Cleared first, so a caller never runs a stale action after a run that was no save.
  next = {};
  if (!saveRunning_ || session_.Saving()) return false;
  saveRunning_ = false;
  // Taken out whether or not the save worked: after a failure the waiting action is dropped, not
  // left to run after some later save.
  std::function<void()> waited = std::exchange(afterSave_, {});
  // Changes still unsaved are the sign that the save failed.
  if (!session_.Edited()) next = std::move(waited);
  return true;
}

std::string ArchiveViewFlow::WhereAddStarts() const { return FolderOf(session_.Path()); }

ArchiveViewFlow::ExtractStart ArchiveViewFlow::WhereExtractStarts() const {
  const UnpackPaths unpack = DeriveUnpackPaths(session_.Path());
  return {unpack.archiveFolder, unpack.outputName};
}

void ArchiveViewFlow::Extract(std::vector<std::string> names, const std::string& folder) {
  if (session_.Saving()) return;
  commands_.ExtractMembers(session_.Path(), std::move(names), folder);
}

void ArchiveViewFlow::Compare(std::function<void(const std::string& why)> ended) {
  // Neither argument affects `compare`, so false serves for both.
  if (!Commands(false, false).compare) return;
  commands_.CompareWith(session_, std::move(ended));
}

void ArchiveViewFlow::Find(const std::string& text, std::function<void()> ended) {
  commands_.FindInMembers(session_, text, std::move(ended));
}

ArchiveViewFlow::Drop ArchiveViewFlow::WhatDropDoes(const std::vector<std::string>& files) const {
  const ViewDrop drop = WhatDropMeans(fs_, session_, files);
  Drop what;
  what.intoArchive = drop.intoArchive;
  if (!drop.intoArchive) return what;
  what.refused = session_.Saving();
  std::string names;
  // Held names are joined with commas, as in "a.tga, b.tga" before the question's text; with none
  // held the question stays empty.
  for (const std::string& name : drop.held) names += (names.empty() ? "" : ", ") + name;
  if (!names.empty()) what.question = names + kReplaceText;
  return what;
}

std::optional<std::string> ArchiveViewFlow::ArchiveToOpen(const std::vector<std::string>& files,
                                                          bool unpack) const {
  if (unpack) return std::nullopt;
  return ArchiveToLookInside(fs_, files);
}

}  // namespace quarnel
