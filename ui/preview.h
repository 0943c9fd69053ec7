// The archive view's preview of the selected member: its text, its picture, or its first bytes
// in hex, as the shared session decides; what it shows is readable by screen readers.
#pragma once

#include <QStackedWidget>

#include "archive_session.h"

class QLabel;
class QPlainTextEdit;
class QScrollArea;

namespace quarnel {

class PreviewPane final : public QStackedWidget {
  Q_OBJECT

 public:
  explicit PreviewPane(QWidget* parent = nullptr);
  // The member at `row` of the session's table; a picture no decoder here takes shows in hex.
  void Show(ArchiveSession& session, std::size_t row);
  void Clear();
  // What is shown: "text", "image" or "hex", for the tests.
  QString Shown() const { return shown_; }
  QString Text() const;

 private:
  QPlainTextEdit* text_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* picture_ = nullptr;
  QString shown_;
};

}  // namespace quarnel
