/*
 * Stores log lines as they come and shows them to the view in batches. AppendLine only stores a
 * line and perhaps notes it for selection; Publish then announces the new rows and moves the
 * selection. Between the two, shown_ is the count the view knows of, and rowCount and data answer
 * by it.
 */
#include "log_list.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <algorithm>

namespace quarnel {

QString DecodeBytes(std::string_view bytes) {
  // Stateless makes a sequence cut off at the end an error, so a lone byte E9 falls back to
  // Latin-1.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QString text = utf8(view);
  if (utf8.hasError()) return QString::fromLatin1(view);
  return text;
}

void LogModel::Append(std::string_view text, std::int32_t link) { lines_.Append(text, link); }

void LogModel::Clear() {
  beginResetModel();
  lines_.Clear();
  std::map<int, std::string>().swap(reasons_);
  shown_ = 0;
  endResetModel();
}

void LogModel::Explain(int row, std::string_view reason) {
  reasons_[row] = std::string(reason);
  // A row not yet published is unknown to the view; its reason is simply found once it shows.
  if (row < shown_) emit dataChanged(index(row), index(row), {Qt::ToolTipRole});
}

void LogModel::Publish() {
  const int total = LineCount();
  if (total == shown_) return;
  // With 3 rows shown and 5 stored, this announces rows 3 to 4.
  beginInsertRows(QModelIndex(), shown_, total - 1);
  shown_ = total;
  endInsertRows();
}

int LogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

QVariant LogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shown_) return {};
  switch (role) {
    case Qt::DisplayRole: return DecodeBytes(TextAt(index.row()));
    case kLinkRole: return LinkAt(index.row());
    case LogView::kAsciiLengthRole: {
      const std::string_view text = TextAt(index.row());
      const bool ascii =
          std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
      return ascii ? QVariant(static_cast<qlonglong>(text.size())) : QVariant();
    }
    case Qt::ToolTipRole: {
      const auto reason = reasons_.find(index.row());
      if (reason == reasons_.end()) return {};
      return DecodeBytes(reason->second);
    }
    default: return {};
  }
}

LogList::LogList(LogView& view) : view_(view) { view_.setModel(&model_); }

void LogList::AppendLine(std::string_view text, std::int32_t link, bool followed) {
  model_.Append(text, link);
  if (followed) selectRow_ = model_.LineCount() - 1;
}

void LogList::ExplainLastLine(std::string_view reason) {
  if (model_.LineCount() == 0) return;
  model_.Explain(model_.LineCount() - 1, reason);
}

void LogList::Publish() {
  // The rows must be in first, as SetCurrentRow turns a row past the end into -1.
  model_.Publish();
  if (selectRow_ < 0) return;
  const int row = selectRow_;
  // Dropped even when follows says no, so a later Publish does not jump back to it.
  selectRow_ = -1;
  if (!follows || follows()) view_.SetCurrentRow(row);
}

void LogList::Clear() {
  selectRow_ = -1;
  // The view's own reset drops the selection without emitting currentChanged; clearing it here
  // does emit it.
  view_.SetCurrentRow(-1);
  model_.Clear();
}

}  // namespace quarnel
