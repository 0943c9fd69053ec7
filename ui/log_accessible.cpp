/*
 * Presents a LogView to assistive technology as a list with one child for each row of its model.
 * The factory wraps the view in a LogAccessible, which registers a LineAccessible with Qt the
 * first time a row is asked for and keeps the id in ids_. A line holds just the view and a row
 * number and reads text, selection and scroll position afresh at each call. When the view is
 * cleared or the list goes, Forget unregisters the lines handed out so far.
 */
#include "log_accessible.h"

#include <QAbstractItemModel>
#include <QAccessibleWidget>
#include <QScrollBar>

#include <map>

#include "log_view.h"

namespace quarnel {
namespace {

class LogAccessible;

// One line. Made only for the lines asked about, and kept by the list until it is gone:
// a million lines cost nothing here until a reader walks them.
class LineAccessible final : public QAccessibleInterface {
 public:
  LineAccessible(LogView* view, int row) : view_(view), row_(row) {}
  bool isValid() const override { return view_ != nullptr && row_ < Rows(); }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(view_);
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !isValid()) return {};
    return view_->model()->data(view_->model()->index(row_, 0), Qt::DisplayRole).toString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    // The scroll bar counts rows, not pixels: with it at 10, row 12 starts at (12 - 10) * 16 = 32,
    // and row 8 at -32, above the viewport.
    const int top = (row_ - view_->verticalScrollBar()->value()) * LogView::kRowHeight;
    const QPoint origin = view_->viewport()->mapToGlobal(QPoint(0, top));
    return {origin, QSize(view_->viewport()->width(), LogView::kRowHeight)};
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.selectable = true;
    s.focusable = true;
    const bool current = row_ == view_->CurrentRow();
    s.selected =
        row_ >= view_->FirstSelected() && row_ <= view_->LastSelected() && view_->CurrentRow() >= 0;
    // A selection may span lines but the focus is on one: with the anchor at 3 and the current row
    // at 7, rows 3 to 7 are selected and just 7 is focused.
    s.focused = current && view_->hasFocus();
    const int top = view_->verticalScrollBar()->value();
    s.invisible = row_ < top || row_ >= top + view_->viewport()->height() / LogView::kRowHeight + 1;
    return s;
  }

 private:
  int Rows() const { return view_->model() != nullptr ? view_->model()->rowCount() : 0; }
  LogView* view_;
  int row_;
};

class LogAccessible final : public QAccessibleWidget {
 public:
  explicit LogAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::List) {
    // ids_ goes by row number, so a line kept past a clear would answer for whatever new text took
    // its row.
    QObject::connect(view, &LogView::cleared, view, [this] { Forget(); });
  }
  ~LogAccessible() override { Forget(); }

  int childCount() const override {
    return View()->model() != nullptr ? View()->model()->rowCount() : 0;
  }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    auto& id = ids_[index];
    // Id 0 means not made yet, which is what the map gives a new row. Registering hands the object
    // to Qt, so only the id is kept.
    if (id == 0) id = QAccessible::registerAccessibleInterface(new LineAccessible(View(), index));
    return QAccessible::accessibleInterface(id);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [row, id] : ids_) {
      if (QAccessible::accessibleInterface(id) == child) return row;
    }
    return -1;
  }
  QAccessibleInterface* focusChild() const override {
    return View()->CurrentRow() >= 0 ? child(View()->CurrentRow()) : nullptr;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint inside = View()->viewport()->mapFromGlobal(QPoint(x, y));
    // RowAt looks at y alone and still finds a row below the viewport if the log runs on there,
    // hence the rectangle test.
    const int row = View()->RowAt(inside.y());
    return row >= 0 && View()->viewport()->rect().contains(inside) ? child(row) : nullptr;
  }

 private:
  LogView* View() const { return static_cast<LogView*>(widget()); }
  void Forget() {
    for (const auto& [row, id] : ids_) QAccessible::deleteAccessibleInterface(id);
    ids_.clear();
  }
  mutable std::map<int, QAccessible::Id> ids_;
};

}  // namespace

QAccessibleInterface* LogAccessibleFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("quarnel::LogView") || object == nullptr ||
      !object->isWidgetType()) {
    // Null lets Qt go on to other factories and base classes.
    return nullptr;
  }
  return new LogAccessible(static_cast<LogView*>(object));
}

}  // namespace quarnel
