/*
 * Checks the splash window in both its uses, as the start-up screen counting down from 6 and as
 * the About window counting down from 30, along with its link and colours. The tests reach inner
 * widgets through Part by object name and step the countdown by calling OnTick directly, so they
 * need not wait out real seconds. Where a call blocks in an event loop, a zero-delay timer is
 * queued first; its lambda acts from inside that loop and leaves its findings in locals, checked
 * after the call returns. The URL handler and application palette are process-wide, so tests that
 * change them put them back.
 */
#include <QAccessible>
#include <QApplication>
#include <QPalette>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "main_window.h"
#include "application.h"
#include "splash_window.h"
#include "fake_seams.h"

namespace quarnel {

using testing::FakeSeams;

// QtTest runs the private slots as tests, in the order they are declared. The two colour helpers
// sit in a plain private section so that they are not taken for tests.
class SplashTest : public QObject {
  Q_OBJECT

 private:
  static QColor LinkColour(const SplashWindow& splash) {
    return Part<QLabel>(splash, "linkLabel")->palette().color(QPalette::WindowText);
  }
  // The underline is a frame one pixel high with no text, so its colour is its background, the
  // Window role, where the link's is WindowText.
  static QColor LineColour(const SplashWindow& splash) {
    return Part<QFrame>(splash, "linkUnderline")->palette().color(QPalette::Window);
  }

 private slots:
  void controlsSitAtTheirPlaces() {
    SplashWindow splash;
    QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(splash.size(), QSize(461, 311));
    QCOMPARE(splash.font().family(), QString("MS Sans Serif"));
    QCOMPARE(splash.font().pixelSize(), 11);
    struct Place {
      QWidget* widget;
      QRect rect;
    };
    // Places are relative to the splash, whose whole area the picture fills. Part aborts on a
    // missing name, so no widget pointer here is null.
    const Place places[] = {
        {Part<QLabel>(splash, "picture"), {0, 0, 461, 311}},
        {Part<QLabel>(splash, "versionLabel"), {376, 184, 59, 13}},
        {Part<QLabel>(splash, "creditLabel"), {16, 192, 285, 13}},
        {Part<QLabel>(splash, "noticeLabel"), {16, 208, 371, 13}},
        {Part<QLabel>(splash, "linkLabel"), {16, 160, 90, 13}},
        {Part<QPushButton>(splash, "okButton"), {400, 88, 41, 25}},
    };
    for (const Place& p : places) QCOMPARE(p.widget->geometry(), p.rect);
    // The underline sits under the link, as wide as its text and at most its 92 pixels.
    const int textWidth = Part<QLabel>(splash, "linkLabel")
                              ->fontMetrics()
                              .horizontalAdvance(Part<QLabel>(splash, "linkLabel")->text());
    // The top, 173, is the link's top 160 plus its height 13. A text 60 pixels wide gives a line
    // of 62; one of 95 gives 92, not 97.
    QCOMPARE(Part<QFrame>(splash, "linkUnderline")->geometry(),
             QRect(16, 173, std::min(92, textWidth + 2), 1));
    QCOMPARE(Part<QLabel>(splash, "picture")->pixmap().size(), QSize(461, 311));
    QCOMPARE(Part<QLabel>(splash, "versionLabel")->text(), QString("Version 1.10"));
    QCOMPARE(Part<QLabel>(splash, "linkLabel")->text(), QString(kWebAddress));
    QVERIFY(Part<QLabel>(splash, "linkLabel")->text().endsWith("example.org"));
    QCOMPARE(Part<QPushButton>(splash, "okButton")->text(), QString("OK"));
    // isVisibleTo asks whether the button would show if the splash did. Plain isVisible would be
    // false here in any case, as the splash has not been shown.
    QVERIFY(!Part<QPushButton>(splash, "okButton")->isVisibleTo(&splash));
    QCOMPARE(Part<QTimer>(splash, "countdownTimer")->interval(), 1000);
    QVERIFY(!Part<QTimer>(splash, "countdownTimer")->isActive());
    QCOMPARE(splash.SecondsLeft(), 6);
    QCOMPARE(LinkColour(splash), QColor(Qt::blue));
    QCOMPARE(LineColour(splash), QColor(Qt::blue));
    for (const char* name : {"picture", "versionLabel", "creditLabel", "noticeLabel", "linkLabel",
                             "linkUnderline", "okButton"}) {
      QVERIFY2(splash.findChild<QWidget*>(name) != nullptr, name);
    }
    QVERIFY(splash.findChild<QTimer*>("countdownTimer") != nullptr);
  }

  void sixTicksCloseTheSplash() {
    SplashWindow splash;
    splash.show();
    // Started by hand so that the check after the last tick can see it stopped.
    Part<QTimer>(splash, "countdownTimer")->start();
    // Five ticks take the count from 6 to 1 with the window still up; the sixth reaches 0 and
    // closes it.
    for (int tick = 1; tick <= 5; ++tick) splash.OnTick();
    QVERIFY(splash.isVisible());
    QCOMPARE(splash.SecondsLeft(), 1);
    splash.OnTick();
    QVERIFY(!splash.isVisible());
    QVERIFY(!Part<QTimer>(splash, "countdownTimer")->isActive());
    QCOMPARE(splash.SecondsLeft(), 0);
  }

  void aClickClosesAtOnceAndALaterTickDoesNothing() {
    SplashWindow splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    Part<QTimer>(splash, "countdownTimer")->start();
    // The point lies on the picture, clear of the link and of the OK button's place.
    QTest::mouseClick(Part<QLabel>(splash, "picture"), Qt::LeftButton, {}, QPoint(300, 40));
    QVERIFY(!splash.isVisible());
    QCOMPARE(splash.SecondsLeft(), 0);
    QVERIFY(!Part<QTimer>(splash, "countdownTimer")->isActive());
    // Stands for a tick that arrives after the close: the count must stay at 0 and not go to -1.
    splash.OnTick();
    QCOMPARE(splash.SecondsLeft(), 0);
    QVERIFY(!splash.isVisible());
  }

  void aboutCountsThirtyAndShowsOk() {
    MainWindow window;
    SplashWindow splash;
    window.SetAboutWindow(&splash);
    // Starting from 0 shows that the 30 seen below was set by opening the window as About.
    splash.SetSecondsLeft(0);
    int ticks = 0;
    bool sawButton = false;
    // Queued before the trigger, because trigger does not return until the window closes; the
    // lambda runs once the modal loop is spinning.
    QTimer::singleShot(0, &splash, [&] {
      sawButton = Part<QPushButton>(splash, "okButton")->isVisible() &&
                  Part<QTimer>(splash, "countdownTimer")->isActive() && splash.SecondsLeft() == 30;
      // Ends only when a tick hides the window, which also lets the modal call return. From 30
      // down to 0 makes 30 ticks.
      while (splash.isVisible()) {
        splash.OnTick();
        ++ticks;
      }
    });
    Part<QAction>(window, "aboutItem")->trigger();  // modal until the countdown ends
    QVERIFY(sawButton);
    QCOMPARE(ticks, 30);
    QVERIFY(Part<QPushButton>(splash, "okButton")->isVisibleTo(&splash));  // stays from then on
  }

  void okButtonClosesTheAboutWindow() {
    SplashWindow splash;
    QTimer::singleShot(0, &splash, [&] {
      QTest::mouseClick(Part<QPushButton>(splash, "okButton"), Qt::LeftButton);
    });
    splash.ShowAsAbout();
    QCOMPARE(splash.SecondsLeft(), 0);
    QVERIFY(!Part<QTimer>(splash, "countdownTimer")->isActive());
    // Opened again after Tab had reached the link, it has the focus on OK: Enter closes it.
    for (int time = 0; time < 2; ++time) {
      // Each pass leaves the focus on the link when Escape closes the window, so the second pass
      // is the one that shows the focus being moved back to OK.
      QWidget* focused = nullptr;
      QTimer::singleShot(0, &splash, [&] {
        focused = QApplication::focusWidget();
        QTest::keyClick(&splash, Qt::Key_Tab);  // onto the link
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      });
      splash.ShowAsAbout();
      // Compared out here because a failing QCOMPARE inside the lambda would return from the
      // lambda alone.
      QCOMPARE(focused, static_cast<QWidget*>(Part<QPushButton>(splash, "okButton")));
    }
  }

  void hoverTurnsTheLinkRedAndThePointerIntoAHand() {
    SplashWindow splash;
    QEvent enter(QEvent::Enter);
    // sendEvent delivers at once, so the colours can be read on the next line without running the
    // event loop or moving a real pointer.
    QApplication::sendEvent(Part<QLabel>(splash, "linkLabel"), &enter);
    QCOMPARE(LinkColour(splash), QColor(Qt::red));
    QCOMPARE(LineColour(splash), QColor(Qt::red));
    QCOMPARE(splash.cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Part<QLabel>(splash, "linkLabel"), &leave);
    QCOMPARE(LinkColour(splash), QColor(Qt::blue));
    QCOMPARE(LineColour(splash), QColor(Qt::blue));
    QCOMPARE(splash.cursor().shape(), Qt::ArrowCursor);
  }

  void theLinkOpensItsAddressOrSaysWhyNot() {
    FakeSeams seams;
    SplashWindow splash(seams);
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    testing::UrlCatcher catcher;
    // Sends http addresses to the catcher's slot, so no browser is started.
    QDesktopServices::setUrlHandler("http", &catcher, "Catch");
    QTest::mouseClick(Part<QLabel>(splash, "linkLabel"), Qt::LeftButton);
    QTest::mouseClick(Part<QFrame>(splash, "linkUnderline"), Qt::LeftButton);
    // From the keyboard: Tab reaches the link, which shows it has the focus; Enter opens it.
    QTest::keyClick(&splash, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Part<QLabel>(splash, "linkLabel")));
    QCOMPARE(LinkColour(splash), QColor(Qt::red));
    QTest::keyClick(Part<QLabel>(splash, "linkLabel"), Qt::Key_Return);
    const QUrl address("http://" + QString(kWebAddress));
    // One address each for the click on the link, the click on its underline and the Return key;
    // the accessible press below adds the fourth.
    QCOMPARE(catcher.opened, (QList<QUrl>{address, address, address}));
    // Assistive technology finds the window by name and the link as a link it can press.
    QCOMPARE(QAccessible::queryAccessibleInterface(&splash)->text(QAccessible::Name),
             QString(kAboutName));
    QAccessibleInterface* link =
        QAccessible::queryAccessibleInterface(Part<QLabel>(splash, "linkLabel"));
    QCOMPARE(link->role(), QAccessible::Link);
    QCOMPARE(link->text(QAccessible::Name), QString(kWebAddress));
    QCOMPARE(link->actionInterface()->actionNames(),
             QStringList{QAccessibleActionInterface::pressAction()});
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(catcher.opened.size(), 4);
    QVERIFY(splash.isVisible());
    QVERIFY(seams.warnings.isEmpty());
    QCOMPARE(splash.cursor().shape(), Qt::ArrowCursor);

    // Naming a slot that does not exist makes the opening fail, which leads to the warning.
    QDesktopServices::setUrlHandler("http", &catcher, "NoSuchSlot");
    // The last tick of a countdown, arriving while the box is open, does not close the window.
    splash.SetSecondsLeft(1);
    Part<QTimer>(splash, "countdownTimer")->start();
    bool openUnderTheBox = false;
    // Plays the tick while the warning is up: the window must stay open and the count must stay at
    // 1.
    seams.whileWarning = [&] {
      splash.OnTick();
      openUnderTheBox = splash.isVisible() && splash.SecondsLeft() == 1;
    };
    splash.OnLinkClick();
    QDesktopServices::unsetUrlHandler("http");
    QCOMPARE(seams.warnings, QStringList{"Error|Error opening: http://" + QString(kWebAddress)});
    QVERIFY(openUnderTheBox);
    QCOMPARE(splash.cursor().shape(), Qt::ArrowCursor);
    // With the box gone, the same tick takes the count from 1 to 0 and closes the window.
    splash.OnTick();
    QVERIFY(!splash.isVisible());
  }

  // A dark desktop palette leaves the texts on the artwork's light panel dark.
  void theTextsStayDarkOnADarkDesktop() {
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    // Set before the splash is built, so that its labels are created under the dark palette.
    QApplication::setPalette(dark);
    SplashWindow splash;
    for (QLabel* label : {Part<QLabel>(splash, "versionLabel"), Part<QLabel>(splash, "creditLabel"),
                          Part<QLabel>(splash, "noticeLabel")}) {
      QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
    QCOMPARE(LinkColour(splash), QColor(Qt::blue));
    QApplication::setPalette(before);
  }

  void startUpShowsTheMainWindowOnlyAfterTheSplash() {
    FakeSeams seams;
    bool hiddenDuringSplash = false;
    bool shownAfter = false;
    // RunApplication blocks and makes the windows itself, so the lambda runs inside its event loop
    // and finds them among the top-level widgets.
    QTimer::singleShot(0, [&] {
      SplashWindow* splash = nullptr;
      MainWindow* window = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* s = qobject_cast<SplashWindow*>(w)) splash = s;
        if (auto* m = qobject_cast<MainWindow*>(w)) window = m;
      }
      QVERIFY(splash && window);
      hiddenDuringSplash = splash->isVisible() && !window->isVisible() &&
                           Part<QTimer>(*splash, "countdownTimer")->isActive() &&
                           splash->SecondsLeft() == 6;
      for (int tick = 0; tick < 6; ++tick) splash->OnTick();
      // A second zero-delay timer lets this lambda return first, so the start-up code can go on to
      // show the main window. The pointer is captured by value because it is a local of this
      // lambda, gone by then; shownAfter belongs to the test and is still alive. Closing the
      // window lets RunApplication return.
      QTimer::singleShot(0, window, [&shownAfter, window] {
        shownAfter = window->isVisible();
        window->close();
      });
    });
    QCOMPARE(RunApplication(*qApp, seams), 0);
    QVERIFY(hiddenDuringSplash);
    QVERIFY(shownAfter);
  }
};

}  // namespace quarnel

// The class has Q_OBJECT in a .cpp file, so its moc output must be included after it; without that
// the meta-object code would be missing at link time.
QUARNEL_OFFSCREEN_TEST_MAIN(quarnel::SplashTest)

#include "splash_test.moc"
