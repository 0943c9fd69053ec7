// The main window's side of the archive view: opening an archive, taking members out, the
// save and what waits for it.
#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <utility>

#include "archive_view.h"
#include "file_chooser.h"
#include "main_window.h"
#include "quarnel/operations.h"

namespace quarnel {

// The counts in the status bar, and what the view passes on: drops, members to open, edits
// that could not be done.
void MainWindow::BuildView() {
  // The add, extract, undo and redo actions are handed to the table rather than made anew, so the
  // enabling in UpdateEditCommands holds there too. They must exist before this runs.
  archiveView_->AddTableAction(addFilesItem_);
  archiveView_->AddTableAction(extractItem_);
  archiveView_->AddTableAction(undoItem_);
  archiveView_->AddTableAction(redoItem_);
  archiveCounts_ = new QLabel(statusBar_);
  archiveCounts_->setObjectName("archiveCounts");
  statusBar_->addPermanentWidget(archiveCounts_);
  connect(archiveView_, &ArchiveView::CountsChanged, archiveCounts_, &QLabel::setText);
  connect(archiveView_, &ArchiveView::CountsChanged, this, &MainWindow::UpdateEditCommands);
  connect(archiveView_, &ArchiveView::MemberActivated, this, [this](std::size_t row) {
    commands_->OpenMember(archiveView_->Session(), row, Bytes(QDir::tempPath()));
  });
  connect(archiveView_, &ArchiveView::EditFailed, this,
          [this](const QString& reason) { ShowError(reason.toStdString()); });
  connect(archiveView_, &ArchiveView::FilesDropped, this, [this](const QStringList& paths) {
    std::vector<std::string> files;
    for (const QString& path : paths) files.push_back(Bytes(path));
    // A drop that does not go into the archive is treated like files from the desktop: it may open
    // in the view or be run. The false leaves an archive on its own free to open rather than be
    // unpacked.
    if (!flow_->WhatDropDoes(files).intoArchive) {
      OpenFiles(paths, false);
      return;
    }
    AddToArchive(files);
  });
}

void MainWindow::AddToArchive(const std::vector<std::string>& files) {
  // Asked here again because OnAddFiles arrives without having asked; a refused drop ends here
  // with nothing changed.
  const ArchiveViewFlow::Drop drop = flow_->WhatDropDoes(files);
  if (!drop.intoArchive || drop.refused) return;
  // AskTwoWays gives true for the second button, here the replacing one. With no question the box
  // is skipped and the files go straight in.
  if (!drop.question.empty() && !seams_.AskTwoWays(this, kReplaceTitle, DecodeBytes(drop.question),
                                                   kCancelDropButton, kReplaceButton))
    return;
  // The flag is true only once the person has agreed to replace, since a declined question has
  // returned above.
  archiveView_->AddFiles(files, !drop.question.empty());
  UpdateEditCommands();
}

void MainWindow::OnAddFiles() {
  // The two falses stand for no selection and no current row; only addFiles is read from the
  // answer.
  if (!flow_->Commands(false, false).addFiles) return;
  addDialog_->SetDirectory(FromBytes(flow_->WhereAddStarts()));
  // A dialog given up yields no value and adds nothing. A chosen file goes in as a list of one,
  // through the same replace question as a drop.
  if (const std::optional<QString> file = seams_.Choose(*addDialog_)) AddToArchive({Bytes(*file)});
}

void MainWindow::OnLookInside() {
  // The file is chosen first; only then does OpenArchive ask about unsaved edits, so giving up the
  // dialog never raises that question.
  if (const std::optional<std::string> path = commands_->ChooseToLookInside())
    OpenArchive(FromBytes(*path));
}

// The selected members into a folder chosen, which starts as the one an unpack would make.
void MainWindow::OnExtract() {
  // Taken before the dialog opens, so what is extracted is the selection the command was given on.
  std::vector<std::string> names = archiveView_->SelectedNames();
  if (names.empty() || !flow_->Commands(true, false).extract) return;
  const ArchiveViewFlow::ExtractStart start = flow_->WhereExtractStarts();
  folderDialog_->setWindowTitle(kExtractTitle);
  folderDialog_->SetDirectory(FromBytes(start.folder));
  folderDialog_->SelectFile(FromBytes(start.name));
  const std::optional<QString> folder = seams_.Choose(*folderDialog_);
  if (!folder) return;
  flow_->Extract(std::move(names), Bytes(*folder));
}

void MainWindow::OnSaveArchive() {
  flow_->Save();
  UpdateEditCommands();
}

void MainWindow::OnSaveArchiveAs() {
  flow_->SaveAs();
  UpdateEditCommands();
}

void MainWindow::UpdateEditCommands() {
  // What may be done is decided by the flow from its own state and these two facts of the view;
  // this method only carries the answer to the actions, the table and the title. Handlers that
  // change the archive or the comparison call it afterwards, or the menus would go on showing the
  // earlier state.
  const EditCommandState state =
      flow_->Commands(archiveView_->HasSelection(), archiveView_->HasCurrent());
  extractItem_->setEnabled(state.extract);
  saveArchiveItem_->setEnabled(state.saveArchive);
  saveAsItem_->setEnabled(state.saveAs);
  addFilesItem_->setEnabled(state.addFiles);
  findItem_->setEnabled(state.find);
  compareItem_->setEnabled(state.compare);
  changedOnlyItem_->setEnabled(state.comparing);
  // The tick is read back from the table, so it shows the filter in force even where something
  // other than a click changed it.
  changedOnlyItem_->setChecked(archiveView_->Session().Table().ChangedOnly());
  endCompareItem_->setEnabled(state.comparing);
  undoItem_->setEnabled(state.undo);
  redoItem_->setEnabled(state.redo);
  archiveView_->EnableMemberCommands(state);
  setWindowTitle(DecodeBytes(flow_->WindowTitle()));
}

// Find in members: the text asked for, the run started; the view shows anew once it has run.
void MainWindow::OnFind() {
  if (!flow_->Commands(false, false).find) return;
  const std::optional<QString> text = seams_.AskText(this, kFindTitle, kFindLabel);
  // Only a box given up stops here; an empty text that was confirmed still goes on to the flow.
  if (!text) return;
  flow_->Find(Bytes(*text), [this] {
    archiveView_->Refresh();
    UpdateEditCommands();
  });
}

void MainWindow::OnUndo() {
  archiveView_->Undo();
  UpdateEditCommands();
}

void MainWindow::OnRedo() {
  archiveView_->Redo();
  UpdateEditCommands();
}

bool MainWindow::SettleUnsaved(std::function<void()> next) {
  return flow_->SettleUnsaved(
      [this](const std::string& question) {
        // The flow decides when to ask; this supplies the box and translates its answer. The
        // cancel case leaves the switch, so whatever is neither save nor discard ends as cancel.
        switch (seams_.AskUnsaved(this, kUnsavedTitle, FromBytes(question))) {
          case UiSeams::Unsaved::kSave: return UnsavedAnswer::kSave;
          case UiSeams::Unsaved::kDiscard: return UnsavedAnswer::kDiscard;
          case UiSeams::Unsaved::kCancel: break;
        }
        return UnsavedAnswer::kCancel;
      },
      std::move(next));
}

bool MainWindow::OpenArchive(const QString& path) {
  // The retry holds its own copy of the path, since a save may end after this call has returned
  // and the caller's string is gone. False here can therefore mean "not yet": once everything is
  // saved, the same call is made again and goes on to open.
  if (!SettleUnsaved([this, path] { OpenArchive(path); })) return false;
  // An empty answer means the archive opened; otherwise it is the reason to show. The view is
  // shown and given the focus only after that, so a failure leaves both as they were.
  const std::string why = archiveView_->Open(Bytes(path));
  if (!why.empty()) {
    ShowError(why);
    return false;
  }
  archiveView_->show();
  archiveView_->setFocus();
  return true;
}

void MainWindow::OpenFiles(const QStringList& paths, bool unpack) {
  std::vector<std::string> files;
  for (const QString& path : paths) files.push_back(Bytes(path));
  if (const std::optional<std::string> archive = flow_->ArchiveToOpen(files, unpack)) {
    // The result is not needed, because OpenArchive puts up its own error box.
    OpenArchive(FromBytes(*archive));
    return;
  }
  RunFiles(paths);
}

}  // namespace quarnel
