#include "log_view.h"

#include <QAbstractItemModel>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QStringList>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace quarnel {
namespace {

constexpr int kTextMargin = 3;

}  // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setBackgroundRole(QPalette::Base);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth());
  connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
          qOverload<>(&QWidget::update));
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(),
          qOverload<>(&QWidget::update));
  // A scroll the user made (bar, wheel, keys on the bar): whether the last line shows once
  // the action has moved the bar.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
    QMetaObject::invokeMethod(
        this,
        [this] { emit userMoved(verticalScrollBar()->value() >= verticalScrollBar()->maximum()); },
        Qt::QueuedConnection);
  });
}

void LogView::setModel(QAbstractItemModel* model) {
  model_ = model;
  connect(model_, &QAbstractItemModel::rowsInserted, this, &LogView::RowsInserted);
  connect(model_, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
  connect(model_, &QAbstractItemModel::modelReset, this, &LogView::Reset);
  RowsInserted(QModelIndex(), 0, Rows() - 1);
}

int LogView::Rows() const { return model_ != nullptr ? model_->rowCount() : 0; }

int LogView::VisibleRows() const { return std::max(1, viewport()->height() / kRowHeight); }

QString LogView::TextAt(int row) const {
  return model_->data(model_->index(row, 0), Qt::DisplayRole).toString();
}

// Only the new lines are measured: the cost follows what was appended, not what the log holds.
void LogView::RowsInserted(const QModelIndex& parent, int first, int last) {
  if (parent.isValid()) return;
  const QFontMetrics metrics = fontMetrics();
  const QFontMetricsF exact(font());
  // Fractional, so a line no longer than the widest is known to be no wider.
  const qreal widestCharacter = std::max<qreal>(1, exact.maxWidth());
  const bool fixedPitch = QFontInfo(font()).fixedPitch();
  const qreal asciiCharacter = exact.horizontalAdvance(QLatin1Char('x'));
  auto mayBeWidest = [&](qsizetype characters) {
    return static_cast<qreal>(characters) * widestCharacter + 2 * kTextMargin > widest_ + 0.5;
  };
  for (int row = first; row <= last; ++row) {
    // Shaping a line costs more than anything else the window does for it: a line of ASCII
    // in a fixed-pitch font is not shaped, and a line too short to be the widest is not
    // measured.
    const QVariant ascii = model_->data(model_->index(row, 0), kAsciiLengthRole);
    if (ascii.isValid() && fixedPitch) {
      const qreal width = static_cast<qreal>(ascii.toLongLong()) * asciiCharacter;
      widest_ = std::max(widest_, static_cast<int>(std::ceil(width)) + 2 * kTextMargin);
      continue;
    }
    const QString text = TextAt(row);
    if (!mayBeWidest(text.size())) continue;
    widest_ = std::max(widest_, metrics.horizontalAdvance(text) + 2 * kTextMargin);
  }
  UpdateScrollBars();
  viewport()->update();
}

void LogView::Reset() {
  current_ = anchor_ = -1;
  widest_ = 0;
  UpdateScrollBars();
  viewport()->update();
  emit cleared();
}

void LogView::UpdateScrollBars() {
  verticalScrollBar()->setRange(0, std::max(0, Rows() - VisibleRows()));
  verticalScrollBar()->setPageStep(VisibleRows());
  horizontalScrollBar()->setRange(0, std::max(0, widest_ - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

// A run's reason, copied after its line, set apart from the log's own lines.
constexpr char kReasonIndent[] = "    ";

QString LogView::SelectedText() const {
  if (current_ < 0) return {};
  QStringList lines;
  for (int row = FirstSelected(); row <= LastSelected(); ++row) {
    lines << TextAt(row);
    // A line that ended a run keeps its words; why it ended goes with it, on the next line.
    const QString reason = model_ != nullptr
                               ? model_->data(model_->index(row, 0), Qt::ToolTipRole).toString()
                               : QString();
    if (!reason.isEmpty()) lines << kReasonIndent + reason;
  }
  return lines.join('\n') + '\n';
}

void LogView::UserSelects(int row, bool extend) {
  const int anchor = anchor_;
  SetCurrentRow(row);
  if (extend && anchor >= 0 && current_ >= 0) anchor_ = anchor;
  emit userMoved(current_ >= 0 && current_ == Rows() - 1);
}

void LogView::SetCurrentRow(int row) {
  const int before = current_;
  current_ = row >= 0 && row < Rows() ? row : -1;
  anchor_ = current_;
  if (current_ >= 0) {
    const int top = verticalScrollBar()->value();
    if (current_ < top) verticalScrollBar()->setValue(current_);
    if (current_ >= top + VisibleRows())
      verticalScrollBar()->setValue(current_ - VisibleRows() + 1);
  }
  viewport()->update();
  if (current_ != before) emit currentChanged(current_);
}

int LogView::RowAt(int y) const {
  const int row = verticalScrollBar()->value() + y / kRowHeight;
  return y >= 0 && row < Rows() ? row : -1;
}

void LogView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setFont(font());
  const int top = verticalScrollBar()->value();
  const int left = kTextMargin - horizontalScrollBar()->value();
  const int last = std::min(Rows(), top + VisibleRows() + 1);
  const QPalette colours = palette();
  for (int row = top; row < last; ++row) {
    const QRect line(0, (row - top) * kRowHeight, viewport()->width(), kRowHeight);
    if (current_ >= 0 && row >= FirstSelected() && row <= LastSelected()) {
      painter.fillRect(line, colours.brush(QPalette::Highlight));
      painter.setPen(colours.color(QPalette::HighlightedText));
    } else {
      painter.setPen(colours.color(QPalette::Text));
    }
    painter.drawText(line.adjusted(left, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, TextAt(row));
  }
  // The focus mark: a dotted frame round the current line, or round the list while none is.
  if (hasFocus()) {
    QRect mark = viewport()->rect().adjusted(0, 0, -1, -1);
    if (current_ >= top && current_ < last)
      mark = QRect(0, (current_ - top) * kRowHeight, viewport()->width() - 1, kRowHeight - 1);
    painter.setPen(QPen(colours.color(current_ >= 0 ? QPalette::HighlightedText : QPalette::Text),
                        1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(mark);
  }
}

void LogView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void LogView::mousePressEvent(QMouseEvent* event) {
  const int row = RowAt(event->position().toPoint().y());
  // A right click on a selected line keeps the selection for the context menu.
  if (event->button() == Qt::RightButton && row >= FirstSelected() && row <= LastSelected() &&
      row >= 0)
    return;
  UserSelects(row, (event->modifiers() & Qt::ShiftModifier) != 0);
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
  const int row = RowAt(event->position().toPoint().y());
  UserSelects(row, false);
  if (row >= 0) emit activated(row);
}

void LogView::keyPressEvent(QKeyEvent* event) {
  const int rows = Rows();
  // Shift+F10 and the Menu key open the context menu below the selected line, as on Windows.
  if (event->key() == Qt::Key_Menu ||
      (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
    const int line = current_ >= 0 ? current_ - verticalScrollBar()->value() + 1 : 0;
    const QPoint at(16, std::clamp(line * kRowHeight, 0, viewport()->height()));
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(this, &menu);
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    if (rows > 0) {
      UserSelects(0, false);
      UserSelects(rows - 1, true);
    }
    return;
  }
  int row = current_;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (current_ >= 0) emit activated(current_);
      return;
    case Qt::Key_Up: row = std::max(0, current_ - 1); break;
    case Qt::Key_Down: row = std::min(rows - 1, current_ + 1); break;
    case Qt::Key_PageUp: row = std::max(0, current_ - VisibleRows()); break;
    case Qt::Key_PageDown: row = std::min(rows - 1, current_ + VisibleRows()); break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = rows - 1; break;
    case Qt::Key_Left:
    case Qt::Key_Right: QAbstractScrollArea::keyPressEvent(event); return;
    default: event->ignore(); return;
  }
  if (rows > 0) UserSelects(row, (event->modifiers() & Qt::ShiftModifier) != 0);
}

// A line's tooltip: why a run ended there, where the log says so, or else the whole line when
// it is wider than the list.
bool LogView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip || model_ == nullptr)
    return QAbstractScrollArea::viewportEvent(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const int row = RowAt(help->pos().y());
  QString tip;
  if (row >= 0) {
    tip = model_->data(model_->index(row, 0), Qt::ToolTipRole).toString();
    const QString text = TextAt(row);
    if (tip.isEmpty() &&
        fontMetrics().horizontalAdvance(text) + 2 * kTextMargin > viewport()->width()) {
      tip = text;
    }
  }
  if (tip.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), tip, viewport());
  }
  return true;
}

}  // namespace quarnel
