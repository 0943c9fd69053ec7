/*
 * Drives a MainWindow through its actions, slots and child widgets, and checks what a user would
 * meet: captions, hints, log lines, status bar texts, warning boxes and the files left on disk. A
 * typical test builds an archive in its temporary folder, queues the dialogs' answers in a
 * FakeSeams and starts a command. The command returns while its run is still going, so FinishRuns
 * has to come before the log or the disk is looked at. The same FakeSeams also records the dialogs
 * asked for and the boxes raised, and it is declared before the window so that it outlives it.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QProgressBar>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <chrono>
#include <filesystem>

#include "main_window.h"
#include "archive_builder.h"
#include "fake_seams.h"
#include "log_texts.h"
#include "faulty_file_system.h"

namespace quarnel {

using testing::FakeSeams;

// Qt Test runs the private slots as tests, in the order they are declared, apart from init, which
// it calls before each of them.
class MainWindowTest : public testing::WindowTest {
  Q_OBJECT

 private slots:
  // The new TempDir is made before the assignment destroys the previous test's one, so nothing may
  // hold on to a path from an earlier test.
  void init() { dir = std::make_unique<testing::TempDir>(); }

  // Pins the window as built, before it is shown or any run has started. The object names matter
  // beyond this test, since the other tests find their widgets and actions by them.
  void controlsCarryTheirNamesTextsAndHints() {
    MainWindow window;
    // The first check ties the title to kCaption, the second ties the words of kCaption itself, so
    // changing the constant alone still fails here.
    QCOMPARE(window.windowTitle(), QString(kCaption));
    QVERIFY(window.windowTitle().startsWith("Quarnel - Version 1.10"));
    QCOMPARE(window.size(), QSize(682, 481));
    struct Named {
      const char* name;
    };
    // findChild searches the whole tree under the window by object name; on a miss, QVERIFY2
    // prints the name that was not found.
    for (const char* name : {"toolBar", "unpackButton", "packButton", "log", "statusBar", "menuBar",
                             "fileMenu", "helpMenu", "openDialog", "packDialog"}) {
      QVERIFY2(window.findChild<QWidget*>(name) != nullptr, name);
    }
    // A QAction is a QObject but not a QWidget, so these names need a search of their own.
    for (const char* name :
         {"unpackItem", "packItem", "verifyItem", "separator", "exitItem", "aboutItem"}) {
      QVERIFY2(window.findChild<QAction*>(name) != nullptr, name);
    }
    // One row of expectations for an action; icon tells whether it must have one, not which one.
    struct ActionCase {
      QAction* action;
      const char* text;
      const char* tip;
      const char* status;
      bool icon;
    };
    // The ampersand marks the mnemonic letter and is part of text(). The two menus are checked
    // through their menuAction, which carries a menu's title and hints, so they fit the same
    // table.
    const ActionCase actions[] = {
        {Part<QAction>(window, "unpackItem"), "&Unpack viv file ...", "Unpack", "Unpack a Viv file",
         true},
        {Part<QAction>(window, "packItem"), "&Pack file (Idx->Viv)", "Pack",
         "Pack extracted files to Viv file", true},
        {Part<QAction>(window, "verifyItem"), "&Verify viv file ...", "Verify",
         "Check a Viv file, reading every byte of it", false},
        {Part<QAction>(window, "createItem"), "&New archive from folder ...", "New archive",
         "Pack every file of a folder tree, at any depth, into a new archive", false},
        {Part<QAction>(window, "lookInsideItem"), "&Look inside ...", "Look inside",
         "Open an archive to see its members, without unpacking it", false},
        {Part<QAction>(window, "extractItem"), "Ex&tract selected ...", "Extract",
         "Write the members selected in the view into a folder", false},
        {Part<QAction>(window, "saveArchiveItem"), "Save &archive", "Save archive",
         "Write the archive as edited in the view, keeping the earlier one as a backup", false},
        {Part<QAction>(window, "saveAsItem"), "Save archive a&s ...", "Save as",
         "Write the archive as edited in the view under a name chosen, leaving it as it is", false},
        {Part<QAction>(window, "exitItem"), "E&xit", "Exit", "Exit application", false},
        {Part<QAction>(window, "aboutItem"), "&About...", "About",
         "Displays program information, version number, and copyright", false},
        {Part<QMenu>(window, "fileMenu")->menuAction(), "&File", "File related commands",
         "File related commands", false},
        {Part<QMenu>(window, "helpMenu")->menuAction(), "&Help", "Help topics", "Help topics",
         false},
    };
    // Qt makes a tooltip out of the text when none is set, so comparing both shows that the tips
    // were set on their own: "E&xit ..." style texts would otherwise supply them.
    for (const ActionCase& c : actions) {
      QCOMPARE(c.action->text(), QString(c.text));
      QCOMPARE(c.action->toolTip(), QString(c.tip));
      QCOMPARE(c.action->statusTip(), QString(c.status));
      QCOMPARE(!c.action->icon().isNull(), c.icon);
    }
    QVERIFY(Part<QAction>(window, "separator")->isSeparator());
    // actions() gives the entries in the order they are displayed, so this pins both the menu's
    // order and its full content: a new command has to be added here at its place, with the
    // separator kept just before Exit.
    QCOMPARE(Part<QMenu>(window, "fileMenu")->actions(),
             (QList<QAction*>{
                 Part<QAction>(window, "unpackItem"), Part<QAction>(window, "packItem"),
                 Part<QAction>(window, "verifyItem"), Part<QAction>(window, "createItem"),
                 Part<QAction>(window, "lookInsideItem"), Part<QAction>(window, "overlayItem"),
                 Part<QAction>(window, "addFilesItem"), Part<QAction>(window, "extractItem"),
                 Part<QAction>(window, "saveArchiveItem"), Part<QAction>(window, "saveAsItem"),
                 Part<QAction>(window, "separator"), Part<QAction>(window, "exitItem")}));
    struct ButtonCase {
      QToolButton* button;
      const char* text;
      const char* tip;
      const char* status;
    };
    const ButtonCase buttons[] = {
        {Part<QToolButton>(window, "unpackButton"), "&Open", "Unpack", "Unpack a Viv file"},
        {Part<QToolButton>(window, "packButton"), "&Save", "Pack",
         "Pack extracted files to Viv file"}};
    // The buttons show icons only, so their text is not drawn, yet it is still expected to be set.
    for (const ButtonCase& c : buttons) {
      QCOMPARE(c.button->text(), QString(c.text));
      QCOMPARE(c.button->toolTip(), QString(c.tip));
      QCOMPARE(c.button->statusTip(), QString(c.status));
      QCOMPARE(c.button->toolButtonStyle(), Qt::ToolButtonIconOnly);
      QVERIFY(!c.button->icon().isNull());
    }
    QCOMPARE(Part<QToolBar>(window, "toolBar")->height(), 30);
    QCOMPARE(Part<QStatusBar>(window, "statusBar")->height(), 19);
    QCOMPARE(Part<LogView>(window, "log")->font().family(), QString("Courier New"));
    QCOMPARE(Part<LogView>(window, "log")->font().pixelSize(), 13);
    QCOMPARE(window.font().pixelSize(), 13);
    QCOMPARE(Part<FileChooser>(window, "openDialog")->windowTitle(),
             QString("Select Viv-file to unpack ..."));
    // The order of the filters counts here, and the filter selected at the start is the second
    // one, not the "All Files" entry that opens the list.
    QCOMPARE(Part<FileChooser>(window, "openDialog")->NameFilters(),
             (QStringList{"All Files (*.*)", "NFS Viv files (*.viv)", "BIG archives (*.big)",
                          "All archives (*.viv *.big)"}));
    QCOMPARE(Part<FileChooser>(window, "openDialog")->SelectedNameFilter(),
             QString("NFS Viv files (*.viv)"));
    QCOMPARE(Part<FileChooser>(window, "openDialog")->Directory(), QDir::homePath());
    QCOMPARE(Part<FileChooser>(window, "packDialog")->windowTitle(),
             QString("Select Idx-file to generate corresponding viv-file ..."));
    QCOMPARE(Part<FileChooser>(window, "packDialog")->NameFilters(),
             (QStringList{"All Files (*.*)", "Index Viv Files (*.idx)"}));
    QCOMPARE(Part<FileChooser>(window, "packDialog")->SelectedNameFilter(),
             QString("Index Viv Files (*.idx)"));
    // The list has one entry before any run, so the members of a first unpack start at index 1.
    // The unpack test relies on this when it expects link 1 for its first member.
    QCOMPARE(window.Files()->Count(), 1);
  }

  void hintsShowInTheStatusBar() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Takes the route Qt uses when the mouse rests on a menu entry: the action sends its status
    // tip to the window given, and the main window passes it to its status bar.
    Part<QAction>(window, "packItem")->showStatusText(&window);
    QCOMPARE(Part<QStatusBar>(window, "statusBar")->currentMessage(),
             QString("Pack extracted files to Viv file"));
    // A status tip sent to the button climbs through its parents until the main window handles it,
    // so this also checks that nothing on the way swallows it.
    QStatusTipEvent tip(Part<QToolButton>(window, "unpackButton")->statusTip());
    QApplication::sendEvent(Part<QToolButton>(window, "unpackButton"), &tip);
    QCOMPARE(Part<QStatusBar>(window, "statusBar")->currentMessage(), QString("Unpack a Viv file"));
  }

  void packDialogStartsWhereTheLastUnpackWrote() {
    FakeSeams seams;
    MainWindow window(seams);
    // choices holds one answer for each dialog, used in order; a null QString stands for a dialog
    // that was cancelled.
    seams.choices = {QString()};
    window.OnPack();
    testing::FinishRuns(window);
    QCOMPARE(seams.seen.back().title, QString(kPackTitle));
    // Before any unpack: the home folder, and no name to take for an index.
    QCOMPARE(seams.seen.back().directory, QDir::homePath());
    // With no unpack behind it, the dialog must not propose an index that was never written.
    QVERIFY(!seams.seen.back().selectedFile.endsWith(".idx"));
    QCOMPARE(Lines(window), QStringList());

    // The name is in capitals on purpose: the folder keeps them as CAR, while the index inside
    // gets a lower-case extension, CAR.idx.
    testing::WriteWholeFile(*dir / "CAR.VIV", testing::BuildArchive({{"a", "1"}}, PackKind::Car));
    seams.choices = {Dir("CAR.VIV"), QString()};
    window.OnUnpack();
    testing::FinishRuns(window);
    window.OnPack();
    testing::FinishRuns(window);
    QCOMPARE(seams.seen.back().directory, Dir("CAR"));
    QCOMPARE(seams.seen.back().selectedFile, Dir("CAR/CAR.idx"));
    // Only the extension of the last part goes: the dot in nfs.3 belongs to a folder and stays.
    QCOMPARE(SaveDialogStart("/g/nfs.3/car.viv").folder, QString("/g/nfs.3/car"));
  }

  void commandsUnpackAndPackAndCancelDoesNothing() {
    FakeSeams seams;
    MainWindow window(seams);
    seams.choices = {QString()};
    window.OnUnpack();
    testing::FinishRuns(window);
    QCOMPARE(Lines(window), QStringList());

    // The second member is empty, which must still give it a line in the log, an entry in the file
    // list and a place in the repacked archive.
    testing::WriteWholeFile(*dir / "car.viv",
                            testing::BuildArchive({{"a.fce", "12345"}, {"b", ""}}, PackKind::Car));
    // The first answer is for the Open dialog, the second for the Pack dialog further down; the
    // index it names does not exist until the unpack has written it.
    seams.choices = {Dir("car.viv"), Dir("car/car.idx")};
    window.OnUnpack();
    testing::FinishRuns(window);
    QCOMPARE(seams.seen.back().title, QString(kOpenTitle));
    QStringList lines = Lines(window);
    // Rows 0 to 3 come before the members, rows 4 and 5 are a.fce and b, row 6 is the closing
    // line, and rows 7 and 8 are blank.
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines[4], QString(" 1 Exporting a.fce                    5 bytes"));
    // A row's link is an index into Files(), not a row number: row 4 points to entry 1, and entry
    // 2 is then b.
    QCOMPARE(window.Log().Model().LinkAt(4), 1);
    QCOMPARE(lines[6], QString(testing::kUnpackDone));
    QCOMPARE(CurrentRow(window), 6);  // the last selected line, not the blank ones after it
    QCOMPARE(LogView::kRowHeight, 16);
    QCOMPARE(QString::fromStdString(window.Files()->At(2)), Dir("car/b"));

    window.OnPack();
    testing::FinishRuns(window);
    lines = Lines(window);
    QCOMPARE(lines.last(), QString());
    QVERIFY(lines.contains(testing::kPackDone));
    QCOMPARE(window.Files()->Count(), 5);
    // car.viv is still there from the unpack when the pack writes its archive, so the folder ends
    // up with car_0001.viv next to car.viv.
    QVERIFY(std::filesystem::exists(*dir / "car_0001.viv"));
    const std::string packed = testing::ReadWholeFile(*dir / "car.viv");
    QCOMPARE(packed.substr(0, 4), std::string("BIGF"));
    // The field at byte 8 of the header is the number of members, here a.fce and b.
    QCOMPARE(LoadField(packed.data() + 8), 2);
  }

  // New archive from folder: the folder dialog, the save dialog, the tree packed as a run.
  void aNewArchiveIsMadeOfAFolderThroughItsCommand() {
    FakeSeams seams;
    MainWindow window(seams);
    std::filesystem::create_directories(*dir / "mod/data");
    testing::WriteWholeFile(*dir / "mod/data/x.ini", "x");
    // The command asks twice, first for the folder to pack and then for the archive to write, so
    // two answers are needed.
    seams.choices = {Dir("mod"), Dir("mod.big")};
    // Triggering the action, instead of calling a slot, also checks that the menu entry is
    // connected.
    Part<QAction>(window, "createItem")->trigger();
    testing::FinishRuns(window);
    QCOMPARE(seams.seen.size(), std::size_t{2});
    QCOMPARE(seams.seen[0].title, QString(kCreateTitle));
    QCOMPARE(seams.seen[1].title, QString(kSaveAsTitle));
    // The whole file is compared byte for byte. The member's name is relative to the folder
    // chosen, so "mod" is not in it, and its separator is a backslash: mod/data/x.ini becomes
    // data\x.ini.
    QCOMPARE(testing::ReadWholeFile(*dir / "mod.big"),
             testing::BuildArchive({{"data\\x.ini", "x"}}, PackKind::Other,
                                   {"BIGF", true, "", std::string()}));
  }

  // The fatal line keeps its words; why the run ended shows on its tooltip and in the status
  // bar.
  void aFailedRunSaysWhyBesideItsLastLine() {
    FakeSeams seams;
    MainWindow window(seams);
    // The member "a" is unpacked as a file, so "a/x" then finds a file where it needs a folder.
    // That makes the run fail for a known reason without any faulty disk.
    testing::WriteWholeFile(*dir / "deep.viv", testing::BuildArchive({{"a", "1"}, {"a/x", "2"}}));
    seams.choices = {Dir("deep.viv")};
    window.OnUnpack();
    testing::FinishRuns(window);
    const QStringList lines = Lines(window);
    QCOMPARE(lines.last(), QString(testing::kUnpackFatal));
    LogModel& model = window.Log().Model();
    // The reason is a tooltip on the last row only; row 0 is checked below to show that ordinary
    // lines get none from the model.
    const QString tip = model.data(model.index(model.rowCount() - 1), Qt::ToolTipRole).toString();
    QCOMPARE(tip, "the member \"a/x\" needs the folder " + Dir("deep/a") + ", where a file stands");
    QVERIFY(model.data(model.index(0), Qt::ToolTipRole).isNull());
    // The reason stays in the status bar; a hint shows over it and gives it back.
    QCOMPARE(Part<QLabel>(window, "runLabel")->text(), tip);
    // A child of a window that is not shown counts as invisible, so the checks of isVisible would
    // mean nothing without this.
    window.show();
    // QStatusBar hides its ordinary widgets while a temporary message shows and brings them back
    // when it is cleared, so the label must be such a widget and not a message itself.
    Part<QStatusBar>(window, "statusBar")->showMessage("a hint");
    QVERIFY(!Part<QLabel>(window, "runLabel")->isVisible());
    Part<QStatusBar>(window, "statusBar")->clearMessage();
    QVERIFY(Part<QLabel>(window, "runLabel")->isVisible());
    QCOMPARE(Part<QLabel>(window, "runLabel")->text(), tip);
    // Copied, the fatal line takes its reason with it.
    Part<LogView>(window, "log")->SetCurrentRow(model.rowCount() - 1);
    // Expected on the clipboard are the line, then the reason on a line of its own, indented by
    // four spaces and ended by a newline.
    Part<QAction>(window, "copyItem")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString(testing::kUnpackFatal) + "\n    " + tip + "\n");
    // The run ended with a box naming the file and the reason.
    QCOMPARE(seams.warnings,
             QStringList{"Error|Quarnel could not finish with\n" + Dir("deep.viv") + "\n\n" + tip});
    // Gone once the next run starts, which shows its file.
    testing::WriteWholeFile(*dir / "good.viv", testing::BuildArchive({{"a", "1"}}));
    // RunFiles takes its paths directly, so no dialog answer is queued. The label is read before
    // FinishRuns, because the file name stands there only while the run is going.
    window.RunFiles({Dir("good.viv")});
    QCOMPARE(Part<QLabel>(window, "runLabel")->text(), QString("good.viv"));
    testing::FinishRuns(window);
    // A run that ends well leaves the label empty.
    QCOMPARE(Part<QLabel>(window, "runLabel")->text(), QString());
  }

  // A reason of any length is cut to the status bar's room, whole in its tooltip, and the
  // window keeps its size.
  void aLongReasonIsCutInTheStatusBarAndWidensNothing() {
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Taken once the window is exposed, so that later changes come from the label and not from the
    // first layout.
    const QSize before = window.size();
    // The folder name has 204 characters, within the usual limit of 255 bytes for one name. With
    // the 34 characters before the path and the 21 after it, the reason has at least 259, enough
    // for the check against 250 below.
    const std::string folder = *dir / (std::string(200, 'f') + "_ARC");
    std::filesystem::create_directory(folder);
    const std::string archive = folder + "/deep.viv";
    testing::WriteWholeFile(archive, testing::BuildArchive({{"a", "1"}, {"a/x", "2"}}));
    window.RunFiles({QString::fromStdString(archive)});
    testing::FinishRuns(window);
    // Lets the pending layout and resize events run, since a label that widens the window would do
    // so only now.
    QCoreApplication::processEvents();
    auto* label = Part<QLabel>(window, "runLabel");
    QVERIFY(label->text().size() > 250);
    // text() still holds the whole reason: the cut is made in the display alone, so code that
    // reads the label gets every word.
    QVERIFY(label->text().endsWith(", where a file stands"));
    QCOMPARE(label->toolTip(), label->text());
    QCOMPARE(window.size(), before);
    // Proves that the text really did not fit; otherwise the unchanged window size would show
    // nothing.
    QVERIFY(label->width() < label->fontMetrics().horizontalAdvance(label->text()));
    // A short one fits, and has no tooltip.
    testing::WriteWholeFile(*dir / "bad.viv", "BIGH");
    window.RunFiles({Dir("bad.viv")});
    testing::FinishRuns(window);
    QCoreApplication::processEvents();
    QVERIFY(!label->text().isEmpty());
    QCOMPARE(label->toolTip(), QString());
  }

  // DecodeBytes reads bytes as UTF-8 when they are valid UTF-8 and otherwise as Latin-1, where
  // each byte has a character. So the two bytes C3 A9 become one letter, and a lone E9, which is
  // no UTF-8, becomes the same letter.
  void linesShowEightBitNamesWithoutReplacementMarks() {
    QCOMPARE(DecodeBytes("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"));
    QCOMPARE(DecodeBytes("caf\xe9"), QString::fromLatin1("caf\xe9"));
    // Neither byte can occur in UTF-8. Together they are also a UTF-16 byte order mark, which must
    // not be taken as one and dropped.
    QCOMPARE(DecodeBytes("\xff\xfe"), QString::fromLatin1("\xff\xfe"));
  }

  void doubleClickOpensOnlyLinkedLines() {
    FakeSeams seams;
    MainWindow window(seams);
    testing::WriteWholeFile(*dir / "car.viv", testing::BuildArchive({{"dash.tga", "x"}}));
    seams.choices = {Dir("car.viv")};
    window.OnUnpack();
    testing::FinishRuns(window);
    testing::UrlCatcher catcher;
    // Sends file URLs to the catcher's slot instead of the desktop. The handler is global to the
    // process, so it has to be unset before the catcher goes out of scope.
    QDesktopServices::setUrlHandler("file", &catcher, "Catch");
    for (const int row : {0, 5, 7}) {  // a message line, the closing line, a blank line
      Part<LogView>(window, "log")->SetCurrentRow(row);
      window.OnLogDoubleClick();
    }
    // With -1 no row is selected, and opening must then do nothing.
    Part<LogView>(window, "log")->SetCurrentRow(-1);
    window.OnLogDoubleClick();
    QVERIFY(catcher.opened.isEmpty());

    // The archive has a single member, so row 4 is its line and the closing line follows at row 5.
    Part<LogView>(window, "log")->SetCurrentRow(4);
    window.OnLogDoubleClick();
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(Dir("car/dash.tga"))});
    QVERIFY(seams.warnings.isEmpty());

    // A handler that cannot be called makes the desktop's open fail.
    QDesktopServices::setUrlHandler("file", &catcher, "NoSuchSlot");
    window.OnLogDoubleClick();
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(
        seams.warnings,
        QStringList{"Error|File type (.tga): no program is set to open it, or File not found!\n\n" +
                    Dir("car/dash.tga")});
    // Without xdg-open the box names it as the cause.
    seams.openerMissing = true;
    // Cleared so that the count below covers only the box raised by the next open.
    seams.warnings.clear();
    QDesktopServices::setUrlHandler("file", &catcher, "NoSuchSlot");
    window.OnLogDoubleClick();
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(seams.warnings.size(), 1);
    QVERIFY2(seams.warnings[0].contains("xdg-open"), qPrintable(seams.warnings[0]));
    seams.openerMissing = false;
  }

  // Files from the desktop run as if chosen in the dialogs; anything else gets one line.
  void filesFromTheDesktopRunAsIfChosen() {
    FakeSeams seams;
    MainWindow window(seams);
    const std::string archive = testing::BuildArchive({{"a", "1"}});
    testing::WriteWholeFile(*dir / "car.viv", archive);
    testing::WriteWholeFile(*dir / "DASH.VIV", archive);
    testing::WriteWholeFile(*dir / "tagged.bin", archive);
    testing::WriteWholeFile(*dir / "notes.txt", "words");
    // The order matters: car/car.idx does not exist yet when the call is made, and is written by
    // the unpack of car.viv at the head of the list. tagged.bin and notes.txt both lack a known
    // extension, so it is the content that tells them apart.
    window.RunFiles({Dir("car.viv"), Dir("DASH.VIV"), Dir("tagged.bin"), Dir("notes.txt"),
                     Dir("missing.viv"), Dir("car/car.idx")});
    testing::FinishRuns(window);
    const QStringList lines = Lines(window);
    // One closing line each for car.viv, DASH.VIV and tagged.bin.
    QCOMPARE(lines.count(testing::kUnpackDone), 3);
    QVERIFY(lines.contains("*** ERROR: Neither a Viv-file nor an Idx-file: " + Dir("notes.txt")));
    QVERIFY(lines.contains("*** ERROR: No such file: " + Dir("missing.viv")));
    QVERIFY(lines.contains(testing::kPackDone));
    QVERIFY(std::filesystem::exists(*dir / "car_0001.viv"));
    QVERIFY(std::filesystem::exists(*dir / "tagged/tagged.idx"));
    // The last archive counts as chosen: the Pack dialog starts from it.
    window.OnPack();
    testing::FinishRuns(window);
    // The index packed after tagged.bin does not change the starting folder; only archives count
    // for it.
    QCOMPARE(seams.seen.back().directory, Dir("tagged"));
  }

  // Enter opens the selected line; a file that is gone, or a type no program opens, gets the
  // box at once; a name that is not UTF-8 reaches the opener byte for byte.
  void openingAMemberAlwaysAnswers() {
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    // The byte E9 in the second name is Latin-1 and not valid UTF-8, so a path taken through a
    // plain QString conversion would no longer name the file on disk.
    testing::WriteWholeFile(*dir / "car.viv",
                            testing::BuildArchive({{"dash.tga", "x"}, {"caf\xe9.tga", "y"}}));
    seams.choices = {Dir("car.viv")};
    window.OnUnpack();
    testing::FinishRuns(window);
    testing::UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "Catch");
    Part<LogView>(window, "log")->SetCurrentRow(4);
    // Sends the key to the list itself, which checks the keyboard's way to the same opening as a
    // double click.
    QTest::keyClick(Part<LogView>(window, "log"), Qt::Key_Return);
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(Dir("car/dash.tga"))});

    Part<LogView>(window, "log")->SetCurrentRow(5);
    window.OnLogDoubleClick();
    QCOMPARE(catcher.opened.size(), 2);
    // The raw byte must come out as %E9; had the name been re-encoded as UTF-8, the URL would end
    // in caf%C3%A9.tga and point to no file.
    QVERIFY2(catcher.opened[1].toEncoded().endsWith("/car/caf%E9.tga"),
             catcher.opened[1].toEncoded().constData());
    QVERIFY(seams.warnings.isEmpty());

    const QString box =
        "Error|File type (.tga): no program is set to open it, or File not found!\n\n" +
        Dir("car/dash.tga");
    // No program for it: the desktop's chooser is asked first (here it has none).
    seams.noApplication = true;
    Part<LogView>(window, "log")->SetCurrentRow(4);
    window.OnLogDoubleClick();
    QCOMPARE(seams.warnings, QStringList{box});
    QCOMPARE(seams.desktopAsked,
             QStringList{"with " + QUrl::fromLocalFile(Dir("car/dash.tga")).toString()});
    seams.noApplication = false;
    // With a program available again and the file removed, the missing file is the only cause
    // left, and it has a box with its own wording.
    std::filesystem::remove(*dir / "car/dash.tga");
    window.OnLogDoubleClick();
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(seams.warnings, (QStringList{box, "Error|File not found!\n\n" + Dir("car/dash.tga")}));
    // Still the two opens from before: neither the missing program nor the missing file let a URL
    // through to the handler.
    QCOMPARE(catcher.opened.size(), 2);
  }

  // Lines are never cut: a long one widens the list's sideways scroll, and its tooltip shows it.
  void longLinesScrollAndShowWholeInTheirTooltip() {
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // At 204 bytes the name stays within the usual file name limit, yet its line is wider than the
    // window.
    const std::string name = std::string(200, 'n') + ".viv";
    testing::WriteWholeFile(*dir / name, "not an archive");
    seams.choices = {Dir(name.c_str())};
    window.OnUnpack();
    testing::FinishRuns(window);
    QVERIFY(Part<LogView>(window, "log")->horizontalScrollBar()->maximum() > 0);
    QWidget* viewport = Part<LogView>(window, "log")->viewport();
    // A tooltip request made by hand, as if the mouse rested at (5, 5). Rows are 16 pixels high,
    // so that point lies in row 0, whose text is expected.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(viewport, &help);
    QCOMPARE(QToolTip::text(), Lines(window).value(0));
    QVERIFY(Lines(window).value(0).endsWith(QString::fromStdString(name)));
    // The scroll reaches the end of the widest line exactly, whether that line is measured by
    // its characters (ASCII) or shaped.
    for (const std::string& longer :
         {std::string(220, 'n') + ".txt", std::string(240, 'w') + "\xc3\xa9.txt"}) {
      // The names grow from pass to pass, so the line just added sets the width of the log. The
      // second has a letter outside ASCII and takes 246 bytes, still within the file name limit.
      testing::WriteWholeFile(*dir / longer, "not an archive");
      seams.choices = {Dir(longer.c_str())};
      window.OnUnpack();
      testing::FinishRuns(window);
      // Measures every line with the list's own font, so the expected width does not depend on how
      // the list measures them.
      int advance = 0;
      for (const QString& line : Lines(window)) {
        advance =
            std::max(advance, Part<LogView>(window, "log")->fontMetrics().horizontalAdvance(line));
      }
      // A scroll bar's maximum is the content's width less the viewport's, so adding the viewport
      // back gives the width the list has reserved. It must cover the widest line and may exceed
      // it by 8 pixels at most.
      const int reach =
          Part<LogView>(window, "log")->horizontalScrollBar()->maximum() + viewport->width();
      QVERIFY2(reach >= advance && reach <= advance + 8,
               qPrintable(QString("%1 vs %2").arg(reach).arg(advance)));
    }
  }

  void smallThingsAUserMet() {
    FakeSeams seams;
    MainWindow window(seams);
    // The buttons' captions add no shortcuts: the menus' own Alt+F and Alt+H are all there is.
    QVERIFY(Part<QToolButton>(window, "unpackButton")->shortcut().isEmpty());
    QVERIFY(Part<QToolButton>(window, "packButton")->shortcut().isEmpty());
  }

  // The Pack dialog opened on the folder of a running unpack, then cancelled, takes no more
  // notice of that folder: the members written after it bring the window no more events than
  // a run with no dialog at all.
  void aClosedDialogWatchesNoFolder() {
    // Counts MetaCall events, which carry queued signals and calls to their receivers. It returns
    // false so that each event still reaches its target and the run is not disturbed.
    struct EventCounter final : QObject {
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) ++calls;
        return false;
      }
      int calls = 0;
    };
    // Indexed by withDialog: calls[0] is the run without the dialog, calls[1] the one with it.
    int calls[2] = {0, 0};
    for (const bool withDialog : {false, true}) {
      FakeSeams seams;
      // Declared before the window, like the seams, because the window keeps working with it until
      // it is destroyed.
      testing::FaultyFileSystem disk;
      MainWindow window(seams, disk);
      window.show();
      testing::WriteWholeFile(*dir / "big.viv",
                              testing::BuildArchive(testing::GenerateMembers(3, 400, 0, 10)));
      // Removes what the first pass unpacked, so both passes start from the same state.
      std::filesystem::remove_all(*dir / "big");
      EventCounter counter;
      // Slow enough for a watcher to notice each member.
      disk.onCall = [](const char* name) {
        // Only the calls named CopyRange are slowed, by 2 ms each, which also keeps the unpack
        // going past the 300 ms wait below.
        if (std::string(name) == "CopyRange")
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
      };
      seams.choices = {Dir("big.viv")};
      window.OnUnpack();
      if (withDialog) {
        // Points the dialog at the folder the run is writing into, so that it has every reason to
        // start watching it.
        Part<FileChooser>(window, "packDialog")->SetDirectory(Dir("big"));
        Part<FileChooser>(window, "packDialog")->show();
        // qWait keeps the event loop turning, so the dialog can load the folder while members
        // arrive. The other branch waits equally long, to have the counting start at a like point
        // in both passes.
        QTest::qWait(300);
        Part<FileChooser>(window, "packDialog")->reject();
      } else {
        QTest::qWait(300);
      }
      // A filter on the application sees the events of every object in the main thread. It goes in
      // only after the dialog is closed, so what the open dialog caused is not counted.
      qApp->installEventFilter(&counter);
      testing::FinishRuns(window);
      QElapsedTimer settling;
      // Notices of changed folders can arrive after the run has ended, so events are counted for
      // another 300 ms.
      settling.start();
      while (settling.elapsed() < 300) QApplication::processEvents();
      qApp->removeEventFilter(&counter);
      QVERIFY(Lines(window).contains(testing::kUnpackDone));
      calls[withDialog] = counter.calls;
    }
    // The counts vary a little with timing, so 5 more events are allowed: with 40 in the plain
    // run, 45 would pass and 46 would fail.
    QVERIFY2(
        calls[1] <= calls[0] + 5,
        qPrintable(QString("%1 events with the dialog, %2 without").arg(calls[1]).arg(calls[0])));
  }
};

}  // namespace quarnel

// The include after this line is needed because the class with Q_OBJECT is declared in a source
// file, so its generated code has to be compiled here, where the class is visible.
QUARNEL_OFFSCREEN_TEST_MAIN(quarnel::MainWindowTest)

#include "main_window_test.moc"
