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

class SplashWindow final : public QDialog {
  Q_OBJECT

 public:
  explicit SplashWindow(UiSeams& seams = DesktopSeams(), QWidget* parent = nullptr);

  // The seconds left before the window closes by itself.
  int SecondsLeft() const { return countdown_.SecondsLeft(); }
  void SetSecondsLeft(int seconds) { countdown_.SetSecondsLeft(seconds); }
  // At start: the countdown of six seconds, which closes the window.
  void StartCountdown();
  // The About command: a longer countdown, and the OK button from then on.
  void ShowAsAbout();

 public slots:
  void OnTick();
  void OnPictureClick();
  void OnLinkEnter();
  void OnLinkLeave();
  void OnLinkClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* AddLabel(const char* name, const QString& text, QRect place);
  void SetLinkColour(const QColor& colour);

  // Its parts, found by the tests by their object names.
  QLabel* picture_ = nullptr;
  QLabel* versionLabel_ = nullptr;
  QLabel* creditLabel_ = nullptr;
  QLabel* noticeLabel_ = nullptr;
  QLabel* linkLabel_ = nullptr;
  QFrame* linkUnderline_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QTimer* countdownTimer_ = nullptr;

  UiSeams& seams_;
  SplashCountdown countdown_;
  bool boxOpen_ = false;
};

}  // namespace quarnel
