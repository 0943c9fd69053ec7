// The operation log as the window shows it: a list model over the appended lines, and the
// engine's log interface on top of it.
#pragma once

#include <QAbstractListModel>
#include <QElapsedTimer>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "log_lines.h"
#include "log_view.h"
#include "quarnel/operation_log.h"

namespace quarnel {

class LogModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kLinkRole = Qt::UserRole + 1;

  using QAbstractListModel::QAbstractListModel;

  // Lines are kept at once and shown at the next Publish, so a run of many members costs
  // one insertion per repaint rather than one per line.
  void Append(std::string_view text, std::int32_t link);
  void Publish();
  int LineCount() const { return lines_.Count(); }
  std::int32_t LinkAt(int row) const { return lines_.Link(row); }
  std::string_view TextAt(int row) const { return lines_.Text(row); }
  // Every line and reason goes, and their memory.
  void Clear();
  // Why a run ended at this line; shown as the line's tooltip.
  void Explain(int row, std::string_view reason);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  LogLines lines_;
  std::map<int, std::string> reasons_;
  int shown_ = 0;
};

// Member names are 8-bit bytes: valid UTF-8 shows as such, anything else as Latin-1.
QString DecodeBytes(std::string_view bytes);

class LogList final : public OperationLog {
 public:
  explicit LogList(LogView& view);

  void AppendLine(std::string_view text, std::int32_t link = 0, bool followed = false) override;
  // On the line's tooltip; the status bar gets it from the run's state.
  void ExplainLastLine(std::string_view reason) override;
  // The same way as a reason: on the last line's tooltip.
  void Remark(std::string_view text) override { ExplainLastLine(text); }
  // Shows what is still pending, and selects the last line while `follows` says so.
  void Publish();
  void Clear();

  LogModel& Model() { return model_; }
  std::function<bool()> follows;  // the follow-the-tail rule

 private:
  LogView& view_;
  LogModel model_;
  int selectRow_ = -1;  // the line to select at the next Publish
};

}  // namespace quarnel
