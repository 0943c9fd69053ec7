// The splash window, shown at start with a countdown and again as the About window.
#pragma once

#include <QDialog>

#include "seams.h"
#include "window_logic.h"
#include "window_texts.h"

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace quarnel {

class TForm1 final : public QDialog {
  Q_OBJECT

 public:
  explicit TForm1(UiSeams& seams = DesktopSeams(), QWidget* parent = nullptr);

  // Timer1's tag: the seconds left.
  int Tag() const { return countdown_.Tag(); }
  void SetTag(int tag) { countdown_.SetTag(tag); }
  // The About command: a longer countdown, and the OK button from then on.
  void ShowAsAbout();

  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QFrame* Panel1 = nullptr;
  QPushButton* Button1 = nullptr;
  QTimer* Timer1 = nullptr;

 public slots:
  void Timer1Timer();
  void Image1Click();
  void Label4MouseEnter();
  void Label4MouseLeave();
  void Label4Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* AddLabel(const char* name, const QString& text, QRect place);
  void SetLinkColour(const QColor& colour);

  UiSeams& seams_;
  SplashCountdown countdown_;
  bool boxOpen_ = false;
};

}  // namespace quarnel
