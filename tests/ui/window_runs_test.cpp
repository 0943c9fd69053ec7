// The main window while runs go on beside it: progress and Cancel, a close that asks, modal
// windows and drops during a run, reading the log back, the keys and assistive technology,
// and what is remembered between starts.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>

#include "main_window.h"
#include "splash_window.h"
#include "archive_builder.h"
#include "fake_seams.h"
#include "log_texts.h"

namespace quarnel {

using testing::FakeSeams;
using testing::FaultyFileSystem;
using testing::HeldWindow;

class WindowRunsTest : public testing::WindowTest {
  Q_OBJECT

 private slots:
  void init() { dir = std::make_unique<testing::TempDir>(); }

  // Closing during a run asks; No goes on, Yes cancels and closes once the run has stopped.
  void closeDuringARunAsksToCancel() {
    for (const bool viaExit : {false, true}) {
      HeldWindow held;
      FakeSeams& seams = held.seams;
      testing::Gate& gate = held.gate;
      MainWindow& window = held.window;
      testing::WriteWholeFile(*dir / "big.viv",
                              testing::BuildArchive(testing::GenerateMembers(1, 50, 70000, 80000)));
      std::filesystem::remove_all(*dir / "big");
      seams.choices = {Dir("big.viv")};
      window.OnUnpack();
      QVERIFY(gate.AwaitReached());
      auto closeIt = [&] { viaExit ? window.OnExit() : (void)window.close(); };
      closeIt();
      QCOMPARE(seams.questions, QStringList{QString(kAskCancelTitle) + "|" + kAskCancelText});
      QVERIFY(window.isVisible());
      seams.answer = true;
      closeIt();
      QVERIFY(window.isVisible());
      QVERIFY(window.Files() != nullptr);
      QCOMPARE(Part<QStatusBar>(window, "statusBar")->currentMessage(),
               QString(kClosingAfterTheRun));
      gate.Open();
      testing::FinishRuns(window);
      QVERIFY(!window.isVisible());
      QVERIFY(window.Files() == nullptr);
      QCOMPARE(Lines(window).last(),
               QString("*** CANCELLED: stopped by the user; the files written so far are whole."));
    }
  }

  // At its smallest the window still shows its toolbar, lines of its log, and a run's count
  // (of the largest archive), bar and Cancel side by side within the status bar.
  void atItsSmallestEveryPartStillShows() {
    HeldWindow held;
    MainWindow& window = held.window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(1, 1);
    QCOMPARE(window.size(), QSize(kMinimumWidth, kMinimumHeight));
    testing::WriteWholeFile(*dir / "big.viv",
                            testing::BuildArchive(testing::GenerateMembers(1, 5, 70000, 80000)));
    window.RunFiles({Dir("big.viv")});
    QVERIFY(held.gate.AwaitReached());
    QTest::qWait(50);
    auto* bar = Part<QStatusBar>(window, "statusBar");
    auto* label = Part<QLabel>(window, "runLabel");
    for (QWidget* part :
         std::initializer_list<QWidget*>{label, Part<QProgressBar>(window, "runProgress"),
                                         Part<QPushButton>(window, "cancelButton")}) {
      QVERIFY2(part->isVisible(), qPrintable(part->objectName()));
      QVERIFY2(part->geometry().left() >= 0 && part->geometry().right() < bar->width(),
               qPrintable(part->objectName()));
    }
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance("100000 of 100000"));
    QVERIFY(Part<QToolBar>(window, "toolBar")->isVisible());
    QVERIFY(Part<LogView>(window, "log")->height() >= 3 * kLineHeight);
    held.gate.Open();
    testing::FinishRuns(window);
  }

  // While a run goes on, the status bar counts its members, and Escape stops it after the
  // member being written.
  void progressAndEscapeCancel() {
    HeldWindow held;
    FakeSeams& seams = held.seams;
    testing::Gate& gate = held.gate;
    MainWindow& window = held.window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    testing::WriteWholeFile(*dir / "big.viv",
                            testing::BuildArchive(testing::GenerateMembers(1, 50, 70000, 80000)));
    window.RunFiles({Dir("big.viv")});
    QVERIFY(gate.AwaitReached());
    QTest::qWait(50);
    QVERIFY(Part<QProgressBar>(window, "runProgress")->isVisible());
    QVERIFY(Part<QPushButton>(window, "cancelButton")->isVisible());
    QCOMPARE(Part<QLabel>(window, "runLabel")->text(),
             QString("big.viv: 1 of 50"));  // the member being written
    QCOMPARE(Part<QProgressBar>(window, "runProgress")->maximum(), 50);
    QTest::keyClick(Part<LogView>(window, "log"), Qt::Key_Escape);
    QCOMPARE(Part<QLabel>(window, "runLabel")->text(), "big.viv: " + QString(kCancelling));
    gate.Open();
    testing::FinishRuns(window);
    QVERIFY(!Part<QProgressBar>(window, "runProgress")->isVisible());
    QVERIFY(!Part<QPushButton>(window, "cancelButton")->isVisible());
    QCOMPARE(Lines(window).last(),
             QString("*** CANCELLED: stopped by the user; the files written so far are whole."));
    std::vector<std::string> written = testing::NamesIn(*dir / "big");
    QCOMPARE(written.size(), std::size_t{2});  // the index and the member being written
    QVERIFY(seams.warnings.isEmpty());
  }

  // Three archives dropped: the status bar counts those that wait, and the Cancel button asks
  // whether they go too (Escape alone stops this run, as above).
  void cancelButtonStopsAllThatWait() {
    HeldWindow held;
    held.seams.answer = false;  // "Stop them too", the default
    MainWindow& window = held.window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const std::string archive =
        testing::BuildArchive(testing::GenerateMembers(1, 50, 70000, 80000));
    for (const char* name : {"q1.viv", "q2.viv", "q3.viv"})
      testing::WriteWholeFile(*dir / name, archive);
    window.RunFiles({Dir("q1.viv"), Dir("q2.viv"), Dir("q3.viv")});
    QVERIFY(held.gate.AwaitReached());
    QTest::qWait(50);
    QCOMPARE(Part<QLabel>(window, "runLabel")->text(), QString("q1.viv: 1 of 50, 2 waiting"));
    QTest::mouseClick(Part<QPushButton>(window, "cancelButton"), Qt::LeftButton);
    QCOMPARE(held.seams.questions, QStringList{QString(kAskWhichTitle) + "|" +
                                               QString::fromStdString(StopWaitingText(2)) + "|" +
                                               kStopThemButton + "|" + kRunThemButton});
    held.gate.Open();
    testing::FinishRuns(window);
    QCOMPARE(Lines(window).filter("File: (").size(), 1);
    QVERIFY(!std::filesystem::exists(*dir / "q2"));
  }

  // The About window, modal, does not pause a run: the run ends and its lines arrive while
  // About is still open.
  void aModalWindowDoesNotPauseARun() {
    FakeSeams seams;
    MainWindow window(seams);
    SplashWindow about(seams);
    window.SetAboutWindow(&about);
    window.show();
    testing::WriteWholeFile(*dir / "many.viv",
                            testing::BuildArchive(testing::GenerateMembers(8, 2000, 0, 100)));
    window.RunFiles({Dir("many.viv")});
    bool endedWhileOpen = false;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, &about, [&] {
      if (!about.isVisible() || window.Running()) return;
      endedWhileOpen = Lines(window).contains(testing::kUnpackDone);
      about.OnPictureClick();
    });
    watch.start();
    QTimer::singleShot(20000, &about, [&] { about.OnPictureClick(); });  // never for ever
    window.OnAbout();
    QVERIFY(endedWhileOpen);
  }

  // A drop is taken like command-line files; one that arrives during a run waits for its end.
  void dropsRunAfterTheRunUnderWay() {
    HeldWindow held;
    testing::Gate& gate = held.gate;
    MainWindow& window = held.window;
    testing::WriteWholeFile(*dir / "first.viv",
                            testing::BuildArchive(testing::GenerateMembers(2, 20, 0, 10)));
    testing::WriteWholeFile(*dir / "second.viv", testing::BuildArchive({{"b", "2"}}));
    window.RunFiles({Dir("first.viv")});
    QVERIFY(gate.AwaitReached());
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(Dir("second.viv"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QTest::qWait(20);
    QVERIFY(!std::filesystem::exists(*dir / "second"));
    gate.Open();
    testing::FinishRuns(window);
    const QStringList lines = Lines(window);
    const int firstDone = lines.indexOf(testing::kUnpackDone);
    const int secondStart = lines.indexOf("File: (" + Dir("") + ") second.viv");
    QVERIFY(firstDone > 0);
    QVERIFY2(secondStart > firstDone, qPrintable(lines.mid(firstDone).join('|')));
    QVERIFY(std::filesystem::exists(*dir / "second/b"));
  }

  // Verify from the File menu asks for an archive under its own title and logs its findings; a
  // pack whose folder lacks members asks before it replaces the archive, No by default.
  void verifyAndThePacksQuestion() {
    FakeSeams seams;
    FaultyFileSystem disk;
    MainWindow window(seams, disk);
    window.show();
    const std::string archive = testing::BuildArchive({{"a", "1"}, {"b", "2"}});
    testing::WriteWholeFile(*dir / "car.viv", archive);
    seams.choices = {Dir("car.viv")};
    Part<QAction>(window, "verifyItem")->trigger();
    testing::FinishRuns(window);
    QCOMPARE(seams.seen.back().title, QString("Select Viv-file to verify ..."));
    QVERIFY(Lines(window).contains("Verified 2 members: 0 faults, 0 remarks."));

    window.RunFiles({Dir("car.viv")});
    testing::FinishRuns(window);
    std::filesystem::remove(*dir / "car/b");
    window.RunFiles({Dir("car/car.idx")});
    testing::FinishRuns(window);
    QCOMPARE(seams.questions.size(), 1);
    QVERIFY2(seams.questions[0].contains("the index lists 1 member the folder no longer holds: b"),
             qPrintable(seams.questions[0]));
    QCOMPARE(testing::ReadWholeFile(*dir / "car.viv"), archive);  // No: the earlier archive stays
    QVERIFY(Lines(window).contains(
        "*** CANCELLED: stopped by the user; the earlier Viv-file is left as it is."));
  }

  // New lines follow the tail only while the user stays on it; End comes back to it. Copy
  // takes the selected lines, Clear empties the log and the registry.
  void theLogCanBeReadBackCopiedAndCleared() {
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto add = [&](int count) {
      for (int i = 0; i < count; ++i) {
        window.Log().AppendLine("line " + std::to_string(window.Log().Model().LineCount()), 0,
                                true);
      }
      window.Log().Publish();
    };
    add(100);
    QCOMPARE(CurrentRow(window), 99);
    QWidget* viewport = Part<LogView>(window, "log")->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier,
                      QPoint(10, 3 * LogView::kRowHeight + 4));
    const int clicked = CurrentRow(window);
    QVERIFY(clicked < 99);
    add(10);
    QCOMPARE(CurrentRow(window), clicked);  // left where the user put it
    QTest::keyClick(Part<LogView>(window, "log"), Qt::Key_End);
    add(10);
    QCOMPARE(CurrentRow(window), 119);
    Part<LogView>(window, "log")
        ->verticalScrollBar()
        ->triggerAction(QAbstractSlider::SliderPageStepSub);
    QTest::qWait(1);
    add(1);
    QCOMPARE(CurrentRow(window), 119);  // scrolled away: the selection stays
    Part<LogView>(window, "log")
        ->verticalScrollBar()
        ->triggerAction(QAbstractSlider::SliderToMaximum);
    QTest::qWait(1);
    add(1);
    QCOMPARE(CurrentRow(window), 121);

    Part<LogView>(window, "log")->SetCurrentRow(2);
    QTest::keyClick(Part<LogView>(window, "log"), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(Part<LogView>(window, "log"), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(Part<LogView>(window, "log"), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("line 2\nline 3\nline 4\n"));
    // Shift+F10 and the Menu key open the log's menu, its items enabled for the line.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
      QStringList offered;
      QTimer::singleShot(50, [&offered] {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) return;
        for (const QAction* action : popup->actions()) {
          if (action->isEnabled()) offered << action->text();
        }
        popup->close();
      });
      QTest::keyClick(Part<LogView>(window, "log"), key, modifiers);
      QCOMPARE(offered, (QStringList{kCopyItem, kClearItem}));
    }
    // Ctrl+A takes every line.
    QTest::keyClick(Part<LogView>(window, "log"), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Part<LogView>(window, "log"), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text().count('\n'), window.Log().Model().rowCount());

    window.Files()->Add("/m/a");
    Part<QAction>(window, "clearItem")->trigger();
    QCOMPARE(window.Log().Model().rowCount(), 0);
    QCOMPARE(window.Files()->Count(), 1);
    QCOMPARE(CurrentRow(window), -1);
  }

  // The keys, and what assistive technology is told: names, the log's lines, the status.
  void keysAndAccessibility() {
    FakeSeams seams;
    MainWindow window(seams);
    QCOMPARE(Part<QAction>(window, "unpackItem")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(Part<QAction>(window, "packItem")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    QCOMPARE(Part<QAction>(window, "exitItem")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QCOMPARE(Part<QAction>(window, "aboutItem")->shortcut(), QKeySequence(Qt::Key_F1));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Part<LogView>(window, "log")));
    testing::WriteWholeFile(*dir / "car.viv", testing::BuildArchive({{"dash.tga", "x"}}));
    window.RunFiles({Dir("car.viv")});
    testing::FinishRuns(window);
    QAccessibleInterface* log = QAccessible::queryAccessibleInterface(Part<LogView>(window, "log"));
    QVERIFY(log != nullptr);
    QCOMPARE(log->role(), QAccessible::List);
    QCOMPARE(log->text(QAccessible::Name), QString("Log"));
    QCOMPARE(log->childCount(), Lines(window).size());
    QCOMPARE(log->child(4)->text(QAccessible::Name),
             QString(" 1 Exporting dash.tga                 1 bytes"));
    QCOMPARE(log->child(4)->role(), QAccessible::ListItem);
    QCOMPARE(log->indexOfChild(log->child(4)), 4);
    QCOMPARE(log->focusChild(), log->child(CurrentRow(window)));
    QVERIFY(log->focusChild()->state().selected);
    QCOMPARE(QAccessible::queryAccessibleInterface(Part<QToolButton>(window, "unpackButton"))
                 ->text(QAccessible::Name),
             QString("Unpack"));
    QCOMPARE(QAccessible::queryAccessibleInterface(Part<QToolButton>(window, "packButton"))
                 ->text(QAccessible::Name),
             QString("Pack"));
    QCOMPARE(
        QAccessible::queryAccessibleInterface(Part<QToolButton>(window, "qt_toolbar_ext_button"))
            ->text(QAccessible::Name),
        QString(kMoreCommandsName));
    window.Commands().Cancel();  // nothing runs: nothing happens
    QCOMPARE(Part<QLabel>(window, "runLabel")->text(), QString());
  }

  // The window's place, the dialogs' files and the Unpack dialog's filter come back at the next
  // start.
  void placeAndFilesAreRemembered() {
    FakeSeams seams;
    testing::WriteWholeFile(*dir / "car.viv", testing::BuildArchive({{"a", "1"}}));
    {
      MainWindow window(seams);
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      window.setGeometry(40, 50, 700, 500);
      window.RunFiles({Dir("car.viv")});
      testing::FinishRuns(window);
      seams.pickFilter = "BIG archives (*.big)";
      seams.choices = {QString()};  // the filter picked, then Cancel
      window.OnUnpack();
      seams.pickFilter.clear();
      window.close();
    }
    QCOMPARE(seams.settings.values[kLastArchiveKey], *dir / "car.viv");
    QCOMPARE(seams.settings.values[kArchiveFilterKey], std::string("3"));
    MainWindow again(seams);
    QCOMPARE(again.geometry(), QRect(40, 50, 700, 500));
    QCOMPARE(again.Commands().LastArchive(), *dir / "car.viv");
    seams.choices = {QString()};
    again.OnUnpack();
    QCOMPARE(seams.seen.back().selectedFilter, QString("BIG archives (*.big)"));
    seams.settings.values[kPlaceKey] = "90000 90000 700 500 0";  // on a screen no longer there
    MainWindow elsewhere(seams);
    QCOMPARE(elsewhere.size(), QSize(682, 481));
  }
};

}  // namespace quarnel

QUARNEL_OFFSCREEN_TEST_MAIN(quarnel::WindowRunsTest)

#include "window_runs_test.moc"
