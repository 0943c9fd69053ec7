// The log's list: draws only the rows in sight, so appending costs the same whether the log
// holds ten lines or a million. Lines are never cut; the list scrolls sideways instead.
#pragma once

#include <QAbstractScrollArea>
#include <QModelIndex>

#include <algorithm>

class QAbstractItemModel;

namespace quarnel {

class LogView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 16;
  // A model may give the length of a line of plain ASCII under this role (nothing for other
  // lines): in a fixed-pitch font its width follows without shaping it.
  static constexpr int kAsciiLengthRole = Qt::UserRole + 2;

  explicit LogView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model);
  QAbstractItemModel* model() const { return model_; }
  // The selected line, or -1 when none is.
  int CurrentRow() const { return current_; }
  void SetCurrentRow(int row);  // -1 clears it; a line is also scrolled into view
  // The selected lines run from the anchor (where Shift was not held) to the current line.
  int FirstSelected() const { return std::min(anchor_, current_); }
  int LastSelected() const { return std::max(anchor_, current_); }
  // The selected lines as text, a line each.
  QString SelectedText() const;
  int RowAt(int y) const;  // in the viewport; -1 below the last line
  int WidestLine() const { return widest_; }

 signals:
  // A double-click on a line, or Enter or Return on the selected one.
  void activated(int row);
  // The user moved the selection (true when to the last line) or scrolled (true when the
  // last line is in view afterwards); the program's own moves say nothing.
  void userMoved(bool toLastLine);
  // The selection moved, by the user or the program: for assistive technology.
  void currentChanged(int row);
  // Every line is gone.
  void cleared();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void RowsInserted(const QModelIndex& parent, int first, int last);
  void Reset();
  void UserSelects(int row, bool extend);
  void UpdateScrollBars();
  int Rows() const;
  int VisibleRows() const;
  QString TextAt(int row) const;

  QAbstractItemModel* model_ = nullptr;
  int current_ = -1;
  int anchor_ = -1;
  int widest_ = 0;  // in pixels, over every line so far
};

}  // namespace quarnel
