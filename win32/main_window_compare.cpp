// The main window's side of comparing: the view compared with another archive, and the names
// a game folder's archives share.
#include "main_window.h"
#include "overlay_table.h"

namespace quarnel::win32 {

// Another archive chosen and compared as a run; the view shows both once it has run.
void MainWindow::OnCompare() {
  flow_->Compare([this](const std::string& why) {
    view_.Refresh();
    UpdateEditCommands();
    if (!why.empty()) ShowError(why);
  });
}

void MainWindow::OnChangedOnly() {
  ArchiveSession& session = view_.Session();
  if (!session.Comparing()) return;
  session.ShowChangedOnly(!session.Table().ChangedOnly());
  view_.Refresh();
  UpdateEditCommands();
}

void MainWindow::OnEndCompare() {
  flow_->EndComparison();
  view_.Refresh();
  UpdateEditCommands();
}

// A game folder chosen and its archives read as a run; the table comes up once the run has
// wound up, its box's own loop never inside the run's.
void MainWindow::OnOverlay() {
  commands_->LookInsideFolder(
      [this](const std::string& folder, const std::vector<OverlaidName>& names) {
        overlay_.emplace(OverlaySummary(folder, names.size()), OverlayRows(names));
        ::PostMessageW(window_, kOverlayMessage, 0, 0);
      });
}

void MainWindow::ShowOverlay() {
  if (!overlay_) return;
  auto [summary, rows] = std::move(*overlay_);
  overlay_.reset();
  seams_.ShowOverlay(window_, summary, rows);
}

}  // namespace quarnel::win32
