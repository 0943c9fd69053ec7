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
#include "quarnel/paths.h"

namespace quarnel {

// The counts in the status bar, and what the view passes on: drops, members to open, edits
// that could not be done.
void MainWindow::BuildView() {
  archiveView_->AddTableAction(extractItem_);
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
    const ViewDrop drop = WhatDropMeans(fs_, archiveView_->Session(), files);
    if (!drop.intoArchive) {
      OpenFiles(paths, false);
      return;
    }
    bool replace = false;
    if (!drop.held.empty()) {
      QString names;
      for (const std::string& name : drop.held)
        names += (names.isEmpty() ? "" : ", ") + DecodeBytes(name);
      if (!seams_.AskTwoWays(this, kReplaceTitle, names + kReplaceText, kCancelDropButton,
                             kReplaceButton))
        return;
      replace = true;
    }
    archiveView_->AddFiles(files, replace);
  });
}

void MainWindow::OnBrowse() {
  if (const std::optional<std::string> path = commands_->ChooseToBrowse())
    OpenArchive(FromBytes(*path));
}

// The selected members into a folder chosen, which starts as the one an unpack would make.
void MainWindow::OnExtract() {
  std::vector<std::string> names = archiveView_->SelectedNames();
  if (names.empty()) return;
  const std::string archive = archiveView_->Session().Path();
  const UnpackPaths unpack = DeriveUnpackPaths(archive);
  folderDialog_->setWindowTitle(kExtractTitle);
  folderDialog_->SetDirectory(FromBytes(unpack.archiveFolder));
  folderDialog_->SelectFile(FromBytes(unpack.outputName));
  const std::optional<QString> folder = seams_.Choose(*folderDialog_);
  if (!folder) return;
  commands_->ExtractMembers(archive, std::move(names), Bytes(*folder));
}

void MainWindow::OnSaveArchive() {
  ArchiveSession& session = archiveView_->Session();
  if (!session.Edited() || session.Saving()) return;
  saveRunning_ = true;
  commands_->SaveArchive(session);
  UpdateEditCommands();
}

void MainWindow::OnSaveArchiveAs() {
  ArchiveSession& session = archiveView_->Session();
  if (!session.IsOpen() || session.Saving()) return;
  commands_->SaveArchiveAs(session);
  saveRunning_ = session.Saving();
  UpdateEditCommands();
}

void MainWindow::UpdateEditCommands() {
  const ArchiveSession& session = archiveView_->Session();
  extractItem_->setEnabled(archiveView_->HasSelection() && !session.Saving());
  saveArchiveItem_->setEnabled(session.Edited() && !session.Saving());
  saveAsItem_->setEnabled(session.IsOpen() && !session.Saving());
}

bool MainWindow::SettleUnsaved(std::function<void()> next) {
  ArchiveSession& session = archiveView_->Session();
  if (!session.Edited()) return true;
  if (session.Saving()) return false;
  const QString text = FromBytes(session.Path()) + kUnsavedText;
  switch (seams_.AskUnsaved(this, kUnsavedTitle, text)) {
    case UiSeams::Unsaved::kDiscard: return true;
    case UiSeams::Unsaved::kCancel: return false;
    case UiSeams::Unsaved::kSave: break;
  }
  afterSave_ = std::move(next);
  OnSaveArchive();
  return false;
}

bool MainWindow::OpenArchive(const QString& path) {
  if (!SettleUnsaved([this, path] { OpenArchive(path); })) return false;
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
  if (!unpack && ArchiveToBrowse(fs_, files)) {
    OpenArchive(paths.constFirst());
    return;
  }
  RunFiles(paths);
}

}  // namespace quarnel
