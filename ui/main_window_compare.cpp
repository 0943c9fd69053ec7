// The main window's side of comparing: the view compared with another archive, and the names
// a game folder's archives share.
#include <QMenu>

#include "archive_view.h"
#include "main_window.h"
#include "overlay_dialog.h"

namespace quarnel {

void MainWindow::BuildCompareItems(QMenu& fileMenu, QAction* after, QMenu& editMenu) {
  overlayItem_ = Command(kOverlayItem, kOverlayHint, -1, &MainWindow::OnOverlay);
  overlayItem_->setObjectName("overlayItem");
  const QList<QAction*> items = fileMenu.actions();
  const qsizetype next = items.indexOf(after) + 1;
  fileMenu.insertAction(next < items.size() ? items[next] : nullptr, overlayItem_);

  compareItem_ = Command(kCompareItem, kCompareHint, -1, &MainWindow::OnCompare);
  compareItem_->setObjectName("compareItem");
  compareItem_->setEnabled(false);
  changedOnlyItem_ = Command(kChangedOnlyItem, kChangedOnlyHint, -1, &MainWindow::OnChangedOnly);
  changedOnlyItem_->setObjectName("changedOnlyItem");
  changedOnlyItem_->setCheckable(true);
  changedOnlyItem_->setEnabled(false);
  endCompareItem_ = Command(kEndCompareItem, kEndCompareHint, -1, &MainWindow::OnEndCompare);
  endCompareItem_->setObjectName("endCompareItem");
  endCompareItem_->setEnabled(false);
  editMenu.addSeparator();
  editMenu.addAction(compareItem_);
  editMenu.addAction(changedOnlyItem_);
  editMenu.addAction(endCompareItem_);
}

// Another archive chosen and compared as a run; the view shows both once it has run.
void MainWindow::OnCompare() {
  flow_->Compare([this](const std::string& why) {
    archiveView_->Refresh();
    UpdateEditCommands();
    if (!why.empty()) ShowError(why);
  });
}

void MainWindow::OnChangedOnly() {
  archiveView_->Session().ShowChangedOnly(changedOnlyItem_->isChecked());
  archiveView_->Refresh();
  UpdateEditCommands();
}

void MainWindow::OnEndCompare() {
  flow_->EndComparison();
  archiveView_->Refresh();
  UpdateEditCommands();
}

// A game folder chosen and its archives read as a run; the table comes up once it has run.
void MainWindow::OnOverlay() {
  commands_->LookInsideFolder(
      [this](const std::string& folder, const std::vector<OverlaidName>& names) {
        auto* dialog = new OverlayDialog(folder, names, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
      });
}

}  // namespace quarnel
