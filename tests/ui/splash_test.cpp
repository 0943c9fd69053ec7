#include <QApplication>
#include <QPalette>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "SDIMAIN.h"
#include "Sdiapp.h"
#include "Splash.h"
#include "fake_seams.h"

namespace quarnel {

using testing::FakeSeams;

class SplashTest : public QObject {
  Q_OBJECT

 private:
  static QColor LinkColour(const TForm1& splash) {
    return splash.Label4->palette().color(QPalette::WindowText);
  }
  static QColor LineColour(const TForm1& splash) {
    return splash.Panel1->palette().color(QPalette::Window);
  }

 private slots:
  void controlsSitAtTheirPlaces() {
    TForm1 splash;
    QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(splash.size(), QSize(461, 311));
    QCOMPARE(splash.font().family(), QString("MS Sans Serif"));
    QCOMPARE(splash.font().pixelSize(), 11);
    struct Place {
      QWidget* widget;
      QRect rect;
    };
    const Place places[] = {
        {splash.Image1, {0, 0, 461, 311}},   {splash.Label1, {376, 184, 59, 13}},
        {splash.Label2, {16, 192, 285, 13}}, {splash.Label3, {16, 208, 371, 13}},
        {splash.Label4, {16, 160, 90, 13}},  {splash.Button1, {400, 88, 41, 25}},
    };
    for (const Place& p : places) QCOMPARE(p.widget->geometry(), p.rect);
    // The underline sits under the link, as wide as its text and at most its 92 pixels.
    const int textWidth = splash.Label4->fontMetrics().horizontalAdvance(splash.Label4->text());
    QCOMPARE(splash.Panel1->geometry(), QRect(16, 173, std::min(92, textWidth + 2), 1));
    QCOMPARE(splash.Image1->pixmap().size(), QSize(461, 311));
    QCOMPARE(splash.Label1->text(), QString("Version 1.10"));
    QCOMPARE(splash.Label4->text(), QString(kWebAddress));
    QVERIFY(splash.Label4->text().endsWith("example.org"));
    QCOMPARE(splash.Button1->text(), QString("OK"));
    QVERIFY(!splash.Button1->isVisibleTo(&splash));
    QCOMPARE(splash.Timer1->interval(), 1000);
    QVERIFY(!splash.Timer1->isActive());
    QCOMPARE(splash.Tag(), 6);
    QCOMPARE(LinkColour(splash), QColor(Qt::blue));
    QCOMPARE(LineColour(splash), QColor(Qt::blue));
    for (const char* name :
         {"Image1", "Label1", "Label2", "Label3", "Label4", "Panel1", "Button1"}) {
      QVERIFY2(splash.findChild<QWidget*>(name) != nullptr, name);
    }
    QVERIFY(splash.findChild<QTimer*>("Timer1") != nullptr);
  }

  void sixTicksCloseTheSplash() {
    TForm1 splash;
    splash.show();
    splash.Timer1->start();
    for (int tick = 1; tick <= 5; ++tick) splash.Timer1Timer();
    QVERIFY(splash.isVisible());
    QCOMPARE(splash.Tag(), 1);
    splash.Timer1Timer();
    QVERIFY(!splash.isVisible());
    QVERIFY(!splash.Timer1->isActive());
    QCOMPARE(splash.Tag(), 0);
  }

  void aClickClosesAtOnceAndALaterTickDoesNothing() {
    TForm1 splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    splash.Timer1->start();
    QTest::mouseClick(splash.Image1, Qt::LeftButton, {}, QPoint(300, 40));
    QVERIFY(!splash.isVisible());
    QCOMPARE(splash.Tag(), 0);
    QVERIFY(!splash.Timer1->isActive());
    splash.Timer1Timer();
    QCOMPARE(splash.Tag(), 0);
    QVERIFY(!splash.isVisible());
  }

  void aboutCountsThirtyAndShowsOk() {
    TSDIAppForm window;
    TForm1 splash;
    window.SetAboutWindow(&splash);
    splash.SetTag(0);
    int ticks = 0;
    bool sawButton = false;
    QTimer::singleShot(0, &splash, [&] {
      sawButton = splash.Button1->isVisible() && splash.Timer1->isActive() && splash.Tag() == 30;
      while (splash.isVisible()) {
        splash.Timer1Timer();
        ++ticks;
      }
    });
    window.HelpAboutItem->trigger();  // modal until the countdown ends
    QVERIFY(sawButton);
    QCOMPARE(ticks, 30);
    QVERIFY(splash.Button1->isVisibleTo(&splash));  // stays from then on
  }

  void okButtonClosesTheAboutWindow() {
    TForm1 splash;
    QTimer::singleShot(0, &splash, [&] { QTest::mouseClick(splash.Button1, Qt::LeftButton); });
    splash.ShowAsAbout();
    QCOMPARE(splash.Tag(), 0);
    QVERIFY(!splash.Timer1->isActive());
  }

  void hoverTurnsTheLinkRedAndThePointerIntoAHand() {
    TForm1 splash;
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(splash.Label4, &enter);
    QCOMPARE(LinkColour(splash), QColor(Qt::red));
    QCOMPARE(LineColour(splash), QColor(Qt::red));
    QCOMPARE(splash.cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(splash.Label4, &leave);
    QCOMPARE(LinkColour(splash), QColor(Qt::blue));
    QCOMPARE(LineColour(splash), QColor(Qt::blue));
    QCOMPARE(splash.cursor().shape(), Qt::ArrowCursor);
  }

  void theLinkOpensItsAddressOrSaysWhyNot() {
    FakeSeams seams;
    TForm1 splash(seams);
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    testing::UrlCatcher catcher;
    QDesktopServices::setUrlHandler("http", &catcher, "Catch");
    QTest::mouseClick(splash.Label4, Qt::LeftButton);
    QTest::mouseClick(splash.Panel1, Qt::LeftButton);
    // From the keyboard: Tab reaches the link, which shows it has the focus; Enter opens it.
    QTest::keyClick(&splash, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(splash.Label4));
    QCOMPARE(LinkColour(splash), QColor(Qt::red));
    QTest::keyClick(splash.Label4, Qt::Key_Return);
    const QUrl address("http://" + QString(kWebAddress));
    QCOMPARE(catcher.opened, (QList<QUrl>{address, address, address}));
    QVERIFY(splash.isVisible());
    QVERIFY(seams.warnings.isEmpty());
    QCOMPARE(splash.cursor().shape(), Qt::ArrowCursor);

    QDesktopServices::setUrlHandler("http", &catcher, "NoSuchSlot");
    // The last tick of a countdown, arriving while the box is open, does not close the window.
    splash.SetTag(1);
    splash.Timer1->start();
    bool openUnderTheBox = false;
    seams.whileWarning = [&] {
      splash.Timer1Timer();
      openUnderTheBox = splash.isVisible() && splash.Tag() == 1;
    };
    splash.Label4Click();
    QDesktopServices::unsetUrlHandler("http");
    QCOMPARE(seams.warnings, QStringList{"Error|Error opening: http://" + QString(kWebAddress)});
    QVERIFY(openUnderTheBox);
    QCOMPARE(splash.cursor().shape(), Qt::ArrowCursor);
    splash.Timer1Timer();
    QVERIFY(!splash.isVisible());
  }

  // A dark desktop palette leaves the texts on the artwork's light panel dark.
  void theTextsStayDarkOnADarkDesktop() {
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    TForm1 splash;
    for (QLabel* label : {splash.Label1, splash.Label2, splash.Label3}) {
      QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
    QCOMPARE(LinkColour(splash), QColor(Qt::blue));
    QApplication::setPalette(before);
  }

  void startUpShowsTheMainWindowOnlyAfterTheSplash() {
    FakeSeams seams;
    bool hiddenDuringSplash = false;
    bool shownAfter = false;
    QTimer::singleShot(0, [&] {
      TForm1* splash = nullptr;
      TSDIAppForm* window = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* s = qobject_cast<TForm1*>(w)) splash = s;
        if (auto* m = qobject_cast<TSDIAppForm*>(w)) window = m;
      }
      QVERIFY(splash && window);
      hiddenDuringSplash = splash->isVisible() && !window->isVisible() &&
                           splash->Timer1->isActive() && splash->Tag() == 6;
      for (int tick = 0; tick < 6; ++tick) splash->Timer1Timer();
      QTimer::singleShot(0, window, [&shownAfter, window] {
        shownAfter = window->isVisible();
        window->close();
      });
    });
    QCOMPARE(RunSdiapp(*qApp, seams), 0);
    QVERIFY(hiddenDuringSplash);
    QVERIFY(shownAfter);
  }
};

}  // namespace quarnel

QUARNEL_OFFSCREEN_TEST_MAIN(quarnel::SplashTest)

#include "splash_test.moc"
