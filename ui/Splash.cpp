/*
 * Shows one frameless dialog both as the start-up splash and as the About box. The constructor
 * builds the labels, link, OK button and timer at fixed pixel places but leaves the timer stopped,
 * so the caller starts Timer1 before exec(), while ShowAsAbout() does both itself. Each second
 * Timer1Timer() asks countdown_ whether to close. Clicks, keys, hover and focus on the child
 * widgets arrive through eventFilter(), which hands them to the slots. boxOpen_ links
 * Label4Click() to the timer, holding the countdown while an error box is up.
 */
#include "Splash.h"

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

TForm1::TForm1(UiSeams& seams, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), seams_(seams) {
  setObjectName("Form1");
  QFont font("MS Sans Serif");
  // A size in pixels, not points, keeps the text in proportion to the pixel geometry used below.
  font.setPixelSize(11);
  font.setStyleHint(QFont::SansSerif);
  setFont(font);
  setModal(true);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  const QPixmap picture(":/pictures/splash.png");
  Image1->setPixmap(picture);
  Image1->setGeometry(0, 0, picture.width(), picture.height());
  // A QLabel has no clicked signal, so its mouse release is caught in eventFilter().
  Image1->installEventFilter(this);
  setFixedSize(picture.size());  // sized to its picture

  Label1 = AddLabel("Label1", kVersionText, {376, 184, 59, 13});
  Label2 = AddLabel("Label2", kCreditText, {16, 192, 285, 13});
  Label3 = AddLabel("Label3", kNoticeText, {16, 208, 371, 13});
  Label4 = AddLabel("Label4", kWebAddress, {16, 160, 90, 13});
  Label4->installEventFilter(this);
  // The link is reached by Tab and opened with Enter or Space, as a click opens it.
  Label4->setFocusPolicy(Qt::TabFocus);
  Label4->setAccessibleName(kWebAddress);
  Label4->setAccessibleDescription("Opens the web page");
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameShape(QFrame::NoFrame);
  // The underline is as wide as the text it underlines, within the label's place.
  const int underline = std::min(92, Label4->fontMetrics().horizontalAdvance(Label4->text()) + 2);
  // The line's top, 173, is Label4's top plus its height, 160 + 13, so it sits directly under the
  // text.
  Panel1->setGeometry(16, 173, underline, 1);
  // Without the fill, the one-pixel frame would not show the colour that SetLinkColour() gives it.
  Panel1->setAutoFillBackground(true);
  Panel1->installEventFilter(this);
  SetLinkColour(Qt::blue);

  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(400, 88, 41, 25);
  Button1->setVisible(false);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Image1Click);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

QLabel* TForm1::AddLabel(const char* name, const QString& text, QRect place) {
  auto* label = new QLabel(text, this);
  label->setObjectName(name);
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
    // For a place 90 wide and an advance of 100, the stretch is 100 * 87 / 100 = 87 percent; the 3
    // pixels are a margin, and 50 is the lowest stretch used.
    narrow.setStretch(std::max(50, 100 * (place.width() - 3) / advance));
    label->setFont(narrow);
  }
  return label;
}

// A label draws its text with WindowText while the frame fills itself with Window, so one colour
// goes into two palette roles. Both widgets must already exist.
void TForm1::SetLinkColour(const QColor& colour) {
  QPalette text = Label4->palette();
  text.setColor(QPalette::WindowText, colour);
  Label4->setPalette(text);
  QPalette line = Panel1->palette();
  line.setColor(QPalette::Window, colour);
  Panel1->setPalette(line);
  Label4->repaint();
  Panel1->repaint();
}

// The timer is stopped before the countdown is reset, so the first About second is a full one.
// exec() returns when the timer, a click or OK closes the dialog.
void TForm1::ShowAsAbout() {
  Timer1->stop();
  countdown_.StartAbout();
  Timer1->start();
  Button1->setVisible(countdown_.ShowsOk());
  exec();
}

void TForm1::Timer1Timer() {
  // The countdown waits while the link's error box is open: closing under it would leave the
  // box without its window.
  if (countdown_.Tick(boxOpen_)) {
    Timer1->stop();
    close();
  }
}

void TForm1::Image1Click() {
  Timer1->stop();
  countdown_.Click();
  close();
}

void TForm1::Label4MouseEnter() {
  setCursor(Qt::PointingHandCursor);
  SetLinkColour(Qt::red);
}

void TForm1::Label4MouseLeave() {
  unsetCursor();
  SetLinkColour(Qt::blue);
}

void TForm1::Label4Click() {
  setCursor(Qt::WaitCursor);
  // Lets the wait cursor appear before Open(), which runs in this same thread.
  QCoreApplication::processEvents();
  const QString address = "http://" + Label4->text();
  const bool opened = seams_.Open(QUrl(address));
  if (!opened) {
    boxOpen_ = true;
    seams_.Warn(this, "Error", "Error opening: " + address);
    boxOpen_ = false;
  }
  unsetCursor();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const bool link = watched == Label4 || watched == Panel1;
  switch (event->type()) {
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
      if (watched == Image1) {
        Image1Click();
        return true;
      }
      if (link) {
        Label4Click();
        return true;
      }
      break;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (watched == Label4 &&
          (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        Label4Click();
        return true;
      }
      break;
    }
    case QEvent::Enter:
      if (watched == Label4) Label4MouseEnter();
      break;
    case QEvent::FocusIn:
      if (watched == Label4) SetLinkColour(Qt::red);  // the focus mark, as a hover shows it
      break;
    case QEvent::Leave:
    case QEvent::FocusOut:
      // The link stays red while it has either focus or the pointer: if the pointer leaves while
      // Tab focus is on it, hasFocus() keeps the colour until FocusOut.
      if (watched == Label4 && !(Label4->hasFocus() || Label4->underMouse())) Label4MouseLeave();
      break;
    default: break;
  }
  return QDialog::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (const QScreen* screen = this->screen()) {
    // Subtracting the window's own centre turns the screen's centre into a top-left corner; done
    // on each show, as the dialog is reused.
    move(screen->availableGeometry().center() - rect().center());
  }
}

}  // namespace quarnel
