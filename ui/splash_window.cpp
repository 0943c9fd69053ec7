#include "splash_window.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <algorithm>
#include <QFrame>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "quarnel/operation_log.h"

namespace quarnel {
namespace {

// The web address as assistive technology sees it: a link, opened by its press action as by
// a click.
class LinkAccessible final : public QAccessibleWidget {
 public:
  explicit LinkAccessible(QWidget* label) : QAccessibleWidget(label, QAccessible::Link) {}
  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name ? widget()->accessibleName() : QAccessibleWidget::text(kind);
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action != pressAction()) return;
    if (auto* splash = qobject_cast<SplashWindow*>(widget()->window())) splash->OnLinkClick();
  }
};

QAccessibleInterface* LinkFactory(const QString& className, QObject* object) {
  auto* label = qobject_cast<QLabel*>(object);
  if (className != "QLabel" || label == nullptr || label->objectName() != "linkLabel") {
    return nullptr;
  }
  return new LinkAccessible(label);
}

}  // namespace

SplashWindow::SplashWindow(UiSeams& seams, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), seams_(seams) {
  setObjectName("splashWindow");
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  font.setStyleHint(QFont::SansSerif);
  setFont(font);
  setModal(true);
  static const bool kLinkReadable = [] {
    QAccessible::installFactory(&LinkFactory);
    return true;
  }();
  (void)kLinkReadable;
  setAccessibleName(kAboutName);

  picture_ = new QLabel(this);
  picture_->setObjectName("picture");
  picture_->setAccessibleName(kAboutName);
  const QPixmap picture(":/pictures/splash.png");
  picture_->setPixmap(picture);
  picture_->setGeometry(0, 0, picture.width(), picture.height());
  picture_->installEventFilter(this);
  setFixedSize(picture.size());  // sized to its picture

  versionLabel_ = AddLabel("versionLabel", kVersionText, {376, 184, 59, 13});
  creditLabel_ = AddLabel("creditLabel", kCreditText, {16, 192, 285, 13});
  noticeLabel_ = AddLabel("noticeLabel", kNoticeText, {16, 208, 371, 13});
  linkLabel_ = AddLabel("linkLabel", kWebAddress, {16, 160, 90, 13});
  linkLabel_->installEventFilter(this);
  // The link is reached by Tab and opened with Enter or Space, as a click opens it.
  linkLabel_->setFocusPolicy(Qt::TabFocus);
  linkLabel_->setAccessibleName(kWebAddress);
  linkLabel_->setAccessibleDescription("Opens the web page");
  linkUnderline_ = new QFrame(this);
  linkUnderline_->setObjectName("linkUnderline");
  linkUnderline_->setFrameShape(QFrame::NoFrame);
  // The underline is as wide as the text it underlines, within the label's place.
  const int underline =
      std::min(92, linkLabel_->fontMetrics().horizontalAdvance(linkLabel_->text()) + 2);
  linkUnderline_->setGeometry(16, 173, underline, 1);
  linkUnderline_->setAutoFillBackground(true);
  linkUnderline_->installEventFilter(this);
  SetLinkColour(Qt::blue);

  okButton_ = new QPushButton("OK", this);
  okButton_->setObjectName("okButton");
  okButton_->setGeometry(400, 88, 41, 25);
  okButton_->setVisible(false);
  connect(okButton_, &QPushButton::clicked, this, &SplashWindow::OnPictureClick);

  countdownTimer_ = new QTimer(this);
  countdownTimer_->setObjectName("countdownTimer");
  countdownTimer_->setInterval(1000);
  connect(countdownTimer_, &QTimer::timeout, this, &SplashWindow::OnTick);
}

QLabel* SplashWindow::AddLabel(const char* name, const QString& text, QRect place) {
  // Named before it has a text, so assistive technology first meets it by its name.
  auto* label = new QLabel(this);
  label->setObjectName(name);
  label->setText(text);
  label->setGeometry(place);
  label->setAttribute(Qt::WA_TranslucentBackground);
  // The artwork's panel is light whatever the desktop's palette: the text stays dark on it.
  QPalette ink = label->palette();
  ink.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(ink);
  // Where the font stands in for a narrower one, narrow it so the text fits its place.
  const int advance = label->fontMetrics().horizontalAdvance(text);
  if (advance > place.width()) {
    QFont narrow = label->font();
    narrow.setStretch(std::max(50, 100 * (place.width() - 3) / advance));
    label->setFont(narrow);
  }
  return label;
}

void SplashWindow::SetLinkColour(const QColor& colour) {
  QPalette text = linkLabel_->palette();
  text.setColor(QPalette::WindowText, colour);
  linkLabel_->setPalette(text);
  QPalette line = linkUnderline_->palette();
  line.setColor(QPalette::Window, colour);
  linkUnderline_->setPalette(line);
  linkLabel_->repaint();
  linkUnderline_->repaint();
}

void SplashWindow::StartCountdown() { countdownTimer_->start(); }

void SplashWindow::ShowAsAbout() {
  countdownTimer_->stop();
  countdown_.StartAbout();
  countdownTimer_->start();
  okButton_->setVisible(countdown_.ShowsOk());
  // Every time on OK, wherever Tab left the focus the last time, so Enter closes it.
  okButton_->setDefault(true);
  okButton_->setFocus();
  exec();
}

void SplashWindow::OnTick() {
  // The countdown waits while the link's error box is open: closing under it would leave the
  // box without its window.
  if (countdown_.Tick(boxOpen_)) {
    countdownTimer_->stop();
    close();
  }
}

void SplashWindow::OnPictureClick() {
  countdownTimer_->stop();
  countdown_.Click();
  close();
}

void SplashWindow::OnLinkEnter() {
  setCursor(Qt::PointingHandCursor);
  SetLinkColour(Qt::red);
}

void SplashWindow::OnLinkLeave() {
  unsetCursor();
  SetLinkColour(Qt::blue);
}

void SplashWindow::OnLinkClick() {
  setCursor(Qt::WaitCursor);
  QCoreApplication::processEvents();
  const QString address = "http://" + linkLabel_->text();
  const bool opened = seams_.Open(QUrl(address));
  if (!opened) {
    boxOpen_ = true;
    seams_.Warn(this, "Error", "Error opening: " + address);
    boxOpen_ = false;
  }
  unsetCursor();
}

bool SplashWindow::eventFilter(QObject* watched, QEvent* event) {
  const bool link = watched == linkLabel_ || watched == linkUnderline_;
  switch (event->type()) {
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
      if (watched == picture_) {
        OnPictureClick();
        return true;
      }
      if (link) {
        OnLinkClick();
        return true;
      }
      break;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (watched == linkLabel_ &&
          (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        OnLinkClick();
        return true;
      }
      break;
    }
    case QEvent::Enter:
      if (watched == linkLabel_) OnLinkEnter();
      break;
    case QEvent::FocusIn:
      if (watched == linkLabel_) SetLinkColour(Qt::red);  // the focus mark, as a hover shows it
      break;
    case QEvent::Leave:
    case QEvent::FocusOut:
      if (watched == linkLabel_ && !(linkLabel_->hasFocus() || linkLabel_->underMouse()))
        OnLinkLeave();
      break;
    default: break;
  }
  return QDialog::eventFilter(watched, event);
}

void SplashWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

}  // namespace quarnel
