// "Look inside a folder": the member names several archives of a game folder hold, which copy
// a game reads and where the others are, as a table the person can sort.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "quarnel/operations.h"

class QTableWidget;

namespace quarnel {

class OverlayDialog : public QDialog {
  Q_OBJECT

 public:
  OverlayDialog(const std::string& folder, const std::vector<OverlaidName>& names, QWidget* parent);
  QTableWidget& Table() { return *table_; }

 private:
  QTableWidget* table_ = nullptr;
};

}  // namespace quarnel
