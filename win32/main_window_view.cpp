// The Win32 window's side of the archive view: opening an archive, its menu and keys, drops
// on it, taking members out, the save and what waits for it.
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <utility>

#include "dpi.h"
#include "ids.h"
#include "main_window.h"
#include "member_drag.h"
#include "quarnel/operations.h"
#include "text.h"
#include "window_texts.h"

namespace quarnel::win32 {
namespace {

std::string TemporaryFolder() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, path);
  return length == 0 ? std::string() : Narrow(std::wstring(path, length));
}

}  // namespace

void MainWindow::BuildView() {
  ArchiveView::Events events;
  events.activated = [this](std::size_t row) {
    commands_->OpenMember(view_.Session(), row, TemporaryFolder());
  };
  events.failed = [this](const std::string& reason) { ShowError(reason); };
  events.changed = [this] { UpdateEditCommands(); };
  events.dragged = [this](const std::vector<std::size_t>& rows) {
    StartCom();
    if (const std::string why = DragMembers(view_.Session(), rows); !why.empty()) ShowError(why);
  };
  view_.Create(window_, std::move(events));
  // A member's program saves it while the window waits: a look every second.
  ::SetTimer(window_, ID_WatchTimer, 1000, nullptr);
}

void MainWindow::OpenCurrentMember() {
  if (view_.CurrentRow() >= 0)
    commands_->OpenMember(view_.Session(), static_cast<std::size_t>(view_.CurrentRow()),
                          TemporaryFolder());
}

void MainWindow::OnLookInside() {
  if (const std::optional<std::string> path = commands_->ChooseToLookInside()) OpenArchive(*path);
}

// The selected members into a folder chosen, which starts as the one an unpack would make.
void MainWindow::OnExtract() {
  std::vector<std::string> names = view_.SelectedNames();
  if (names.empty() || !flow_->Commands(true, false).extract) return;
  const ArchiveViewFlow::ExtractStart start = flow_->WhereExtractStarts();
  FileDialog dialog{kExtractTitle, "", start.folder, start.name};
  dialog.kind = FileDialog::Kind::kFolder;
  const std::optional<std::string> folder = seams_.Choose(window_, dialog);
  if (!folder) return;
  flow_->Extract(std::move(names), *folder);
}

// The commands decide whether a save starts; the window then waits for its end.
void MainWindow::OnSaveArchive() {
  flow_->Save();
  UpdateEditCommands();
}

void MainWindow::OnSaveArchiveAs() {
  flow_->SaveAs();
  UpdateEditCommands();
}

std::optional<std::string> MainWindow::ChooseFolder(const std::string& start, const char* title) {
  FileDialog dialog{title, "", start, ""};
  dialog.kind = FileDialog::Kind::kFolder;
  return seams_.Choose(window_, dialog);
}

std::optional<std::string> MainWindow::ChooseSaveAs(const std::string& archive) {
  // Every archive shown, in the archive's folder; a name typed bare gets its extension.
  FileDialog dialog{kSaveAsTitle, kOpenFilter, FolderOf(archive), FileNameOf(archive),
                    kAllArchivesFilter};
  dialog.kind = FileDialog::Kind::kSave;
  dialog.extension = ExtensionOf(archive);
  const std::optional<std::string> chosen = seams_.Choose(window_, dialog);
  if (!chosen) return chosen;
  const std::string filter = FilterPatternsAt(kOpenFilter, dialog.filterIndex);
  return WithChosenExtension(*chosen, filter, dialog.extension);
}

// The save's run has ended: the view shows the archive as it now is, and what waited for the
// save goes on, where it saved.
void MainWindow::SaveEnded() {
  std::function<void()> next;
  if (!flow_->SaveEnded(next)) return;
  view_.Refresh();
  UpdateEditCommands();
  if (next) next();
}

void MainWindow::UpdateEditCommands() {
  HMENU menu = ::GetMenu(window_);
  const auto enable = [menu](UINT item, bool on) {
    ::EnableMenuItem(menu, item, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  };
  const EditCommandState state =
      flow_->Commands(ListView_GetSelectedCount(view_.List()) > 0, view_.CurrentRow() >= 0);
  enable(ID_ExtractItem, state.extract);
  enable(ID_SaveArchiveItem, state.saveArchive);
  enable(ID_SaveAsItem, state.saveAs);
  enable(ID_AddFilesItem, state.addFiles);
  enable(ID_FindItem, state.find);
  enable(ID_CompareItem, state.compare);
  enable(ID_ChangedOnlyItem, state.comparing);
  enable(ID_EndCompareItem, state.comparing);
  ::CheckMenuItem(
      menu, ID_ChangedOnlyItem,
      MF_BYCOMMAND | (view_.Session().Table().ChangedOnly() ? MF_CHECKED : MF_UNCHECKED));
  enable(ID_UndoItem, state.undo);
  enable(ID_RedoItem, state.redo);
  runBar_.SetCounts(Wide(view_.Counts()), dpi_);
  if (const std::string title = flow_->WindowTitle(); title != title_) {
    title_ = title;
    ::SetWindowTextW(window_, Wide(title).c_str());
  }
}

bool MainWindow::SettleUnsaved(std::function<void()> next) {
  return flow_->SettleUnsaved(
      [this](const std::string& question) {
        switch (seams_.AskUnsaved(window_, kUnsavedTitle, question)) {
          case Seams::Unsaved::kSave: return UnsavedAnswer::kSave;
          case Seams::Unsaved::kDiscard: return UnsavedAnswer::kDiscard;
          case Seams::Unsaved::kCancel: break;
        }
        return UnsavedAnswer::kCancel;
      },
      std::move(next));
}

bool MainWindow::OpenArchive(const std::string& path) {
  if (!SettleUnsaved([this, path] { OpenArchive(path); })) return false;
  const bool first = !view_.Shown();
  const std::string why = view_.Open(path);
  if (!why.empty()) {
    ShowError(why);
    return false;
  }
  if (first) Layout();
  UpdateEditCommands();
  ::SetFocus(view_.List());
  return true;
}

void MainWindow::OpenFiles(const std::vector<std::string>& paths, bool unpack) {
  if (const std::optional<std::string> archive = flow_->ArchiveToOpen(paths, unpack)) {
    OpenArchive(*archive);
    return;
  }
  RunFiles(paths);
}

// Into the archive shown: a name it holds already asks first.
void MainWindow::DropOnView(const std::vector<std::string>& files) {
  const ArchiveViewFlow::Drop drop = flow_->WhatDropDoes(files);
  if (!drop.intoArchive) {
    OpenFiles(files, false);
    return;
  }
  AddToArchive(files);
}

void MainWindow::AddToArchive(const std::vector<std::string>& files) {
  const ArchiveViewFlow::Drop drop = flow_->WhatDropDoes(files);
  if (!drop.intoArchive || drop.refused) return;
  if (!drop.question.empty() &&
      !seams_.AskTwoWays(window_, kReplaceTitle, drop.question, kCancelDropButton, kReplaceButton))
    return;
  view_.AddFiles(files, !drop.question.empty());
  UpdateEditCommands();
}

// Find in members: the text asked for, the run started; the view shows anew once it has run.
void MainWindow::OnFind() {
  if (!flow_->Commands(false, false).find) return;
  const std::optional<std::string> text = seams_.AskText(window_, kFindTitle, kFindLabel);
  if (!text) return;
  flow_->Find(*text, [this] {
    view_.Refresh();
    UpdateEditCommands();
  });
}

// File types: made or taken away only as the person asks, for this user alone.
void MainWindow::OnFileTypes() {
  const bool registered = FileTypesRegistered(seams_.Classes());
  const std::optional<bool> wanted = seams_.AskFileTypes(window_, registered);
  if (!wanted || *wanted == registered) return;
  if (!ChangeFileTypes(seams_, *wanted)) seams_.Warn(window_, kFileTypesTitle, kFileTypesFailed);
}

// Add files: one chosen in the open dialog, which starts in the archive's folder.
void MainWindow::OnAddFiles() {
  if (!flow_->Commands(false, false).addFiles) return;
  FileDialog dialog{kAddFilesTitle, kAllFilesFilter, flow_->WhereAddStarts(), ""};
  dialog.filterIndex = 1;
  if (const std::optional<std::string> file = seams_.Choose(window_, dialog)) AddToArchive({*file});
}

// Right click, Shift+F10 or the Menu key on the members: at the pointer, or below the row.
void MainWindow::ShowMemberMenu(LPARAM at) {
  POINT point{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  const int row = view_.CurrentRow();
  if (at == -1) {
    RECT item{};
    if (row < 0 || !ListView_GetItemRect(view_.List(), row, &item, LVIR_LABEL))
      ::GetClientRect(view_.List(), &item);
    point = {item.left + Scaled(16, dpi_), item.bottom};
    ::ClientToScreen(view_.List(), &point);
  }
  HMENU menu = ::CreatePopupMenu();
  for (const MemberMenuItem& item :
       flow_->MemberMenu(ListView_GetSelectedCount(view_.List()) > 0, row >= 0)) {
    using Command = MemberMenuItem::Command;
    const UINT id = item.command == Command::kOpen     ? ID_OpenMemberItem
                    : item.command == Command::kRename ? ID_RenameMemberItem
                    : item.command == Command::kDelete ? ID_DeleteMembersItem
                    : item.command == Command::kAdd    ? ID_AddFilesItem
                    : item.command == Command::kUndo   ? ID_UndoItem
                    : item.command == Command::kRedo   ? ID_RedoItem
                                                       : ID_ExtractItem;
    if (item.text.empty()) {
      ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      ::AppendMenuW(menu, MF_STRING | (item.enabled ? 0 : MF_GRAYED), id, Wide(item.text).c_str());
    }
  }
  ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, point.x, point.y, 0, window_, nullptr);
  ::DestroyMenu(menu);
}

}  // namespace quarnel::win32
