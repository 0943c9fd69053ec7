/*
 * Builds the whole dialog in its constructor: a summary line, a read-only table filled from the
 * rows OverlayRows makes of the names, and a Close button. The texts are copied into table items,
 * so the folder and the names need to live only for the call. The rows go in first and sorting is
 * switched on after them.
 */
#include "overlay_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "log_list.h"
#include "overlay_table.h"
#include "window_texts.h"

namespace quarnel {

OverlayDialog::OverlayDialog(const std::string& folder, const std::vector<OverlaidName>& names,
                             QWidget* parent)
    : QDialog(parent) {
  setObjectName("overlayDialog");
  setWindowTitle(kOverlayDialogTitle);
  auto* layout = new QVBoxLayout(this);
  auto* summary = new QLabel(DecodeBytes(OverlaySummary(folder, names.size())), this);
  summary->setObjectName("overlaySummary");
  summary->setWordWrap(true);
  layout->addWidget(summary);

  const std::vector<OverlayRow> rows = OverlayRows(names);
  table_ = new QTableWidget(static_cast<int>(rows.size()), 3, this);
  table_->setObjectName("overlayTable");
  table_->setAccessibleName(kOverlayDialogTitle);
  QStringList headings;
  for (const char* heading : kOverlayHeadings) headings << heading;
  table_->setHorizontalHeaderLabels(headings);
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Tab then leaves the table for the Close button instead of stepping from cell to cell.
  table_->setTabKeyNavigation(false);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto row = static_cast<int>(r);
    table_->setItem(row, 0, new QTableWidgetItem(DecodeBytes(rows[r].name)));
    table_->setItem(row, 1, new QTableWidgetItem(DecodeBytes(rows[r].readFrom)));
    table_->setItem(row, 2, new QTableWidgetItem(DecodeBytes(rows[r].alsoIn)));
  }
  // Sorting must wait until the table is full. Were it on in the loop, setting the name in row 0
  // could move that row to 1, and its other two cells would land beside another name.
  table_->setSortingEnabled(true);
  table_->sortByColumn(-1, Qt::AscendingOrder);  // the engine's order until a header is clicked
  table_->resizeColumnsToContents();
  table_->horizontalHeader()->setStretchLastSection(true);
  summary->setBuddy(table_);
  layout->addWidget(table_, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(kOverlayCloseButton);
  // The Close button has the reject role, so it arrives as rejected. Ending through reject also
  // deletes the dialog where its opener set WA_DeleteOnClose, as OnOverlay does.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(kWindowWidth, kWindowHeight);
  table_->setFocus();
}

}  // namespace quarnel
