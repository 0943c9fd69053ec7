// A label for the status bar: it keeps its whole text, draws as much as fits with an ellipsis,
// and never asks the window for more room; the whole text is its tooltip while it is cut.
#pragma once

#include <QLabel>

namespace quarnel {

class ElidedLabel final : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent);
  // The whole text; text() gives it back as it was set.
  void Show(const QString& text);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateTip();
};

}  // namespace quarnel
