#include <QBuffer>
#include <QAction>
#include <QFont>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>
#include <filesystem>

#include "archive_view.h"
#include "fake_seams.h"
#include "pictures.h"
#include "preview.h"

namespace quarnel {

using testing::FakeSeams;

namespace {

std::string Picture(const char* format) {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes.toStdString();
}

// A TGA as Qt's reader takes it, with the TrueVision footer: 2 by 1 pixels, 24 bits.
std::string Tga(bool footer) {
  std::string bytes("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\1\0\x18\0", 18);
  bytes += std::string("\xFF\0\0\0\xFF\0", 6);
  if (footer) bytes += std::string(8, '\0') + std::string("TRUEVISION-XFILE.\0", 18);
  return bytes;
}

}  // namespace

class ArchiveViewTest : public testing::WindowTest {
  Q_OBJECT

  QStringList Column(ArchiveView& view, int column) {
    QStringList texts;
    auto* table = Part<QTableView>(view, "members");
    for (int row = 0; row < table->model()->rowCount(); ++row)
      texts << table->model()->index(row, column).data().toString();
    return texts;
  }
  void Select(ArchiveView& view, int row) {
    auto* table = Part<QTableView>(view, "members");
    table->selectionModel()->setCurrentIndex(
        table->model()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

 private slots:
  void init() {
    dir = std::make_unique<testing::TempDir>();
    testing::WriteWholeFile(
        *dir / "mod.viv",
        testing::BuildArchive({{"data\\car.ini", "[car]\r\nname=Caf\xE9 \x80\r\n"},
                               {"art\\pic.png", Picture("PNG")},
                               {"art\\old.tga", Tga(false)},
                               {"art\\new.tga", Tga(true)},
                               {"bin\\car.fsh", std::string("SHPI\0\1", 6)}}));
  }

  // Opened from the command line: the members in the archive's order, the first selected and
  // previewed, the counts in the status bar, and nothing written beside the archive.
  void anArchiveNamedAloneOpensInTheViewAndWritesNothing() {
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    window.OpenFiles({Dir("mod.viv")}, false);
    ArchiveView& view = window.View();
    QVERIFY(view.isVisible());
    QCOMPARE(Column(view, MemberTable::kName),
             (QStringList{"car.ini", "pic.png", "old.tga", "new.tga", "car.fsh"}));
    QCOMPARE(Column(view, MemberTable::kFolder), (QStringList{"data", "art", "art", "art", "bin"}));
    QCOMPARE(Part<QLabel>(window, "archiveCounts")->text(),
             QString("5 members, 1 selected (20 bytes)"));
    QCOMPARE(testing::NamesIn(dir->Path()), std::vector<std::string>{"mod.viv"});
    QVERIFY(Lines(window).isEmpty());

    // The title names the archive open.
    QCOMPARE(window.windowTitle(), QString("mod.viv - ") + kCaption);

    // As the person types: the rows the filter takes, and the counts say so; the selection
    // stays with the members still shown, and the preview follows the filter.
    auto* preview = Part<PreviewPane>(view, "preview");
    Part<QLineEdit>(view, "filter")->setText("CAR");
    QCOMPARE(Column(view, MemberTable::kName), (QStringList{"car.ini", "car.fsh"}));
    QCOMPARE(Part<QLabel>(window, "archiveCounts")->text(),
             QString("5 members, 2 shown, 1 selected (20 bytes)"));
    Part<QLineEdit>(view, "filter")->setText("*.tga");
    QCOMPARE(Column(view, MemberTable::kName), (QStringList{"old.tga", "new.tga"}));
    QCOMPARE(Part<QLabel>(window, "archiveCounts")->text(), QString("5 members, 2 shown"));
    QCOMPARE(preview->Shown(), QString("image"));  // old.tga, the first shown
    // Another archive opened starts with no filter.
    QVERIFY(window.OpenArchive(Dir("mod.viv")));
    QCOMPARE(Part<QLineEdit>(view, "filter")->text(), QString());
    QCOMPARE(Column(view, MemberTable::kName).size(), 5);

    // A header click sorts, the selection and the current member kept; the archive's order
    // comes back with none.
    auto* members = Part<QTableView>(view, "members");
    members->selectionModel()->setCurrentIndex(
        members->model()->index(2, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QString chosen = members->model()->index(2, 0).data().toString();
    members->sortByColumn(MemberTable::kSize, Qt::DescendingOrder);
    QCOMPARE(Column(view, MemberTable::kName).constFirst(), QString("pic.png"));
    QCOMPARE(members->currentIndex().data().toString(), chosen);
    QCOMPARE(members->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(members->selectionModel()->selectedRows().constFirst().data().toString(), chosen);
    // The same from the keyboard, through the View menu's "Sort by"; Tab leaves the table.
    Part<QAction>(window, QStringLiteral("sortBy%1").arg(MemberTable::kName).toLatin1())->trigger();
    QCOMPARE(Column(view, MemberTable::kName).constFirst(), QString("car.fsh"));
    QCOMPARE(members->horizontalHeader()->sortIndicatorSection(), int(MemberTable::kName));
    Part<QAction>(window, QStringLiteral("sortBy%1").arg(MemberTable::kName).toLatin1())->trigger();
    QCOMPARE(members->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    Part<QAction>(window, QStringLiteral("sortBy%1").arg(MemberTable::kColumnCount).toLatin1())
        ->trigger();
    QCOMPARE(Column(view, MemberTable::kName).constFirst(), QString("car.ini"));
    members->setFocus();
    QTest::keyClick(members, Qt::Key_Tab);
    QVERIFY(!members->hasFocus());
  }

  // Columns as wide as their texts, a long name cut and whole in its tooltip, Size never cut.
  void theColumnsFitAndACutCellShowsItsWholeText() {
    const std::string longName = "data\\" + std::string(90, 'x') + ".ini";
    testing::WriteWholeFile(*dir / "long.big",
                            testing::BuildArchive({{longName, std::string(123456, 'a')}}));
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    QVERIFY(window.OpenArchive(Dir("long.big")));
    auto* table = Part<QTableView>(window.View(), "members");
    const QFontMetrics metrics = table->fontMetrics();
    QVERIFY(table->columnWidth(MemberTable::kSize) >
            metrics.horizontalAdvance(QStringLiteral("123,456")));
    QVERIFY(table->columnWidth(MemberTable::kEdit) < table->columnWidth(MemberTable::kName));
    const QModelIndex name = table->model()->index(0, MemberTable::kName);
    QVERIFY(table->columnWidth(MemberTable::kName) <
            metrics.horizontalAdvance(name.data().toString()));
    QHelpEvent help(QEvent::ToolTip, table->visualRect(name).center(),
                    table->viewport()->mapToGlobal(table->visualRect(name).center()));
    QCoreApplication::sendEvent(table->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), QString::fromStdString(std::string(90, 'x') + ".ini"));
  }

  // Text as Windows-1252 with its lines, pictures a decoder here reads, hex for the rest and
  // for a picture no decoder takes.
  void thePreviewShowsTextPicturesOrHex() {
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    QVERIFY(window.OpenArchive(Dir("mod.viv")));
    ArchiveView& view = window.View();
    auto* preview = Part<PreviewPane>(view, "preview");
    struct Case {
      int row;
      const char* shown;
      const char* text;
    };
    const Case cases[] = {{0, "text", "[car]\nname=Caf\u00E9 \u20AC\n"},
                          {1, "image", nullptr},
                          {2, "image", nullptr},  // no footer: read as the games write it
                          {3, "image", nullptr},
                          {4, "hex", "00000000  53 48 50 49 00 01"}};
    for (const Case& c : cases) {
      Select(view, c.row);
      QCOMPARE(preview->Shown(), QString(c.shown));
      if (c.text != nullptr)
        QVERIFY2(preview->Text().startsWith(c.text), qPrintable(preview->Text()));
    }
    QCOMPARE(Part<QLabel>(view, "previewPicture")->pixmap().size(), QSize(2, 1));
    QCOMPARE(Part<QWidget>(view, "previewText")->accessibleName(), QString("Preview"));
    Select(view, 0);
    QCOMPARE(Part<QWidget>(view, "previewText")->accessibleName(),
             QString("Preview: Text, Windows-1252"));

    // The games' own pictures: a DDS, and the usual TGA with its rows from the bottom up.
    testing::WriteWholeFile(*dir / "pictures.big",
                            testing::BuildArchive({{"a.dds", testing::DdsPicture("DXT5")},
                                                   {"b.tga", testing::TgaPicture(true, true)}}));
    QVERIFY(window.OpenArchive(Dir("pictures.big")));
    for (const int row : {0, 1}) {
      Select(view, row);
      QCOMPARE(preview->Shown(), QString("image"));
      const QImage shown = Part<QLabel>(view, "previewPicture")->pixmap().toImage();
      QCOMPARE(shown.size(), QSize(4, 4));
      QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::red));
      QCOMPARE(shown.pixelColor(3, 3), QColor(Qt::blue));
      QCOMPARE(Part<QLabel>(view, "previewPicture")->accessibleName(),
               QString(row == 0 ? "Picture, 4 by 4 pixels, DXT5" : "Picture, 4 by 4 pixels"));
    }
  }

  // Two members taken out: the folder dialog starts where an unpack would write, the run
  // writes them there with their folders and logs them as an unpack does; a drag takes them
  // out as files.
  void theSelectedMembersAreExtractedAsAnUnpackWritesThem() {
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    QVERIFY(window.OpenArchive(Dir("mod.viv")));
    QVERIFY(Part<QAction>(window, "extractItem")->isEnabled());
    auto* table = Part<QTableView>(window.View(), "members");
    table->selectionModel()->select(table->model()->index(4, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(Part<QLabel>(window, "archiveCounts")->text(),
             QString("5 members, 2 selected (26 bytes)"));
    seams.choices = {Dir("out")};
    Part<QAction>(window, "extractItem")->trigger();
    QCOMPARE(seams.seen.back().title, QString(kExtractTitle));
    QCOMPARE(seams.seen.back().directory, QString::fromStdString(dir->Path()));
    QCOMPARE(seams.seen.back().selectedFile, Dir("mod"));
    testing::FinishRuns(window);
    QCOMPARE(testing::ReadWholeFile(*dir / "out/data/car.ini"), "[car]\r\nname=Caf\xE9 \x80\r\n");
    QCOMPARE(testing::ReadWholeFile(*dir / "out/bin/car.fsh"), std::string("SHPI\0\1", 6));
    QCOMPARE(testing::NamesIn(*dir / "out"), (std::vector<std::string>{"bin", "data"}));
    const QStringList lines = Lines(window);
    QVERIFY2(lines.filter("car.ini").size() == 1 && lines.filter("car.fsh").size() == 1,
             qPrintable(lines.join('\n')));
    // Dragged out into the file manager: the members as files of their own names.
    const std::unique_ptr<QMimeData> dragged(table->model()->mimeData(
        {table->model()->index(0, 0), table->model()->index(0, 2), table->model()->index(4, 0)}));
    QCOMPARE(dragged->urls().size(), 2);
    QVERIFY(dragged->urls()[0].toLocalFile().endsWith("/car.ini"));
    QCOMPARE(testing::ReadWholeFile(dragged->urls()[1].toLocalFile().toStdString()),
             std::string("SHPI\0\1", 6));
    // The table's context menu: its own commands, then the window's.
    QStringList menu;
    for (const QAction* action : table->actions()) menu << action->objectName();
    QCOMPARE(menu, (QStringList{"openMember", "renameMember", "deleteMembers", "addFilesItem",
                                "extractItem", "undoItem", "redoItem"}));
    // Nothing chosen: nothing taken out.
    table->clearSelection();
    QVERIFY(!Part<QAction>(window, "extractItem")->isEnabled());
  }

  // Deleted with the Delete key and renamed with F2: both stay marked until the save, which
  // runs beside the window, keeps the earlier archive as a backup and leaves the table as the
  // archive now is. A name the archive would hold twice is refused and changes nothing.
  void deleteRenameAndSave() {
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    QVERIFY(window.OpenArchive(Dir("mod.viv")));
    auto* table = Part<QTableView>(window.View(), "members");
    QVERIFY(!Part<QAction>(window, "saveArchiveItem")->isEnabled());
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Delete);  // the first, selected when opened
    QCOMPARE(Column(window.View(), MemberTable::kEdit).constFirst(), QString("deleted"));
    QVERIFY(table->model()->index(0, 0).data(Qt::FontRole).value<QFont>().strikeOut());
    QVERIFY(Part<QAction>(window, "saveArchiveItem")->isEnabled());

    Select(window.View(), 4);
    QVERIFY(table->model()->setData(table->model()->index(4, 0), "body.fsh"));
    QCOMPARE(seams.warnings.size(), 0);
    // Renaming a member to the name of another in its folder: refused, with the reason.
    table->model()->setData(table->model()->index(2, 0), "new.tga");
    QCOMPARE(seams.warnings.size(), 1);
    QCOMPARE(Column(window.View(), MemberTable::kName),
             (QStringList{"car.ini", "pic.png", "old.tga", "new.tga", "body.fsh"}));
    QCOMPARE(Column(window.View(), MemberTable::kEdit),
             (QStringList{"deleted", "", "", "", "renamed"}));

    Part<QAction>(window, "saveArchiveItem")->trigger();
    QVERIFY(!Part<QAction>(window, "saveArchiveItem")->isEnabled());
    testing::FinishRuns(window);
    QVERIFY(std::filesystem::exists(*dir / "mod_0001.viv"));
    std::vector<std::string> names;
    for (const VivEntry& entry : testing::DirectoryOf(*dir / "mod.viv"))
      names.push_back(entry.Name);
    QCOMPARE(names, (std::vector<std::string>{"art\\pic.png", "art\\old.tga", "art\\new.tga",
                                              "bin\\body.fsh"}));
    QCOMPARE(Column(window.View(), MemberTable::kName),
             (QStringList{"pic.png", "old.tga", "new.tga", "body.fsh"}));
    QCOMPARE(Column(window.View(), MemberTable::kEdit), (QStringList{"", "", "", ""}));
    QVERIFY(!window.View().Session().Edited());
  }

  // Save as writes the edit under the name chosen, leaves the archive opened as it was, and
  // the view then shows the new one; it needs no edit.
  void saveAsWritesANewArchive() {
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    QVERIFY(window.OpenArchive(Dir("mod.viv")));
    QVERIFY(Part<QAction>(window, "saveAsItem")->isEnabled());
    Part<QAction>(window.View(), "deleteMembers")->trigger();
    seams.choices = {Dir("copy.viv")};
    Part<QAction>(window, "saveAsItem")->trigger();
    QCOMPARE(seams.seen.back().title, QString(kSaveAsTitle));
    testing::FinishRuns(window);
    QCOMPARE(testing::DirectoryOf(*dir / "copy.viv").size(), 4u);
    QCOMPARE(testing::DirectoryOf(*dir / "mod.viv").size(), 5u);
    QVERIFY(!std::filesystem::exists(*dir / "mod_0001.viv"));
    QCOMPARE(window.View().Session().Path(), Bytes(Dir("copy.viv")));
    QVERIFY(!window.View().Session().Edited());
    QCOMPARE(Column(window.View(), MemberTable::kEdit), (QStringList{"", "", "", ""}));
  }

  // Edit, Undo and Redo (Ctrl+Z, Ctrl+Y) take an edit back and make it again.
  void anEditIsUndoneAndRedone() {
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    QVERIFY(window.OpenArchive(Dir("mod.viv")));
    QVERIFY(!Part<QAction>(window, "undoItem")->isEnabled());
    Part<QAction>(window.View(), "deleteMembers")->trigger();
    QCOMPARE(Column(window.View(), MemberTable::kEdit).constFirst(), QString("deleted"));
    QVERIFY(Part<QAction>(window, "undoItem")->isEnabled());
    QCOMPARE(Part<QAction>(window, "undoItem")->shortcut(), QKeySequence("Ctrl+Z"));
    QCOMPARE(Part<QAction>(window, "redoItem")->shortcut(), QKeySequence("Ctrl+Y"));
    Part<QAction>(window, "undoItem")->trigger();
    QCOMPARE(Column(window.View(), MemberTable::kEdit).constFirst(), QString());
    QVERIFY(!window.View().Session().Edited());
    QVERIFY(Part<QAction>(window, "redoItem")->isEnabled());
    Part<QAction>(window, "redoItem")->trigger();
    QCOMPARE(Column(window.View(), MemberTable::kEdit).constFirst(), QString("deleted"));
    QVERIFY(window.windowTitle().startsWith("mod.viv * - "));

    // Add files (Insert): a file chosen in the open dialog goes in under its own name.
    testing::WriteWholeFile(*dir / "extra.txt", "extra");
    QCOMPARE(Part<QAction>(window, "addFilesItem")->shortcut(), QKeySequence(Qt::Key_Insert));
    seams.choices = {Dir("extra.txt")};
    Part<QAction>(window, "addFilesItem")->trigger();
    QCOMPARE(seams.seen.back().title, QString(kAddFilesTitle));
    QCOMPARE(Column(window.View(), MemberTable::kName).constLast(), QString("extra.txt"));
    QCOMPARE(Column(window.View(), MemberTable::kEdit).constLast(), QString("added"));
  }

  // Find in members (Ctrl+Shift+F): a run that narrows the table to the members holding the
  // text, in any case; an empty text shows every member again.
  void findInMembersNarrowsTheTable() {
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    QVERIFY(window.OpenArchive(Dir("mod.viv")));
    QCOMPARE(Part<QAction>(window, "findItem")->shortcut(), QKeySequence("Ctrl+Shift+F"));
    seams.text = "shpi";
    Part<QAction>(window, "findItem")->trigger();
    testing::FinishRuns(window);
    QCOMPARE(Column(window.View(), MemberTable::kName), QStringList{"car.fsh"});
    QCOMPARE(Part<QLabel>(window, "archiveCounts")->text(), QString("5 members, 1 shown"));
    QVERIFY(Lines(window).contains("1 member holds it."));
    seams.text = "";
    Part<QAction>(window, "findItem")->trigger();
    QCOMPARE(Column(window.View(), MemberTable::kName).size(), 5);
  }

  // Compared with an earlier archive: both archives' members with their change, the heading
  // "Change", both sides of a changed text, only the differences on request, no rename, and
  // the archive alone again at the end.
  void comparingShowsBothArchives() {
    testing::WriteWholeFile(*dir / "old.viv",
                            testing::BuildArchive({{"data\\car.ini", "[car]\r\nname=Old\r\n"},
                                                   {"bin\\car.fsh", std::string("SHPI\0\1", 6)},
                                                   {"gone.txt", "gone"}}));
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    QVERIFY(window.OpenArchive(Dir("mod.viv")));
    seams.choices = {Dir("old.viv")};
    Part<QAction>(window, "compareItem")->trigger();
    testing::FinishRuns(window);
    ArchiveView& view = window.View();
    QCOMPARE(Column(view, MemberTable::kEdit),
             (QStringList{"changed", "added", "added", "added", "", "removed"}));
    auto* table = Part<QTableView>(view, "members");
    QCOMPARE(table->model()->headerData(MemberTable::kEdit, Qt::Horizontal).toString(),
             QString("Change"));
    QCOMPARE(Part<QLabel>(window, "archiveCounts")->text(), QString("6 members, 5 differ"));
    QVERIFY(window.windowTitle().startsWith("mod.viv against old.viv - Quarnel"));
    QVERIFY(Lines(window).contains("3 added, 1 removed, 1 changed, 0 moved."));
    Select(view, 0);
    auto* preview = Part<PreviewPane>(view, "preview");
    QVERIFY2(preview->Text().contains("- name=Old\n+ name=Caf\u00E9 \u20AC\n"),
             qPrintable(preview->Text()));
    QVERIFY(!Part<QAction>(view, "renameMember")->isEnabled());
    QVERIFY(!Part<QAction>(window, "addFilesItem")->isEnabled());
    Part<QAction>(window, "changedOnlyItem")->trigger();
    QCOMPARE(Column(view, MemberTable::kName).size(), 5);
    Part<QAction>(window, "endCompareItem")->trigger();
    QCOMPARE(Column(view, MemberTable::kName).size(), 5);
    QCOMPARE(table->model()->headerData(MemberTable::kEdit, Qt::Horizontal).toString(),
             QString("Edit"));
    QVERIFY(Part<QAction>(window, "addFilesItem")->isEnabled());
  }

  // A game folder looked inside: the names two archives hold in a table, the copy read first.
  void lookingInsideAFolderShowsTheSharedNames() {
    std::filesystem::create_directory(*dir / "game");
    testing::WriteWholeFile(*dir / "game/base.big",
                            testing::BuildArchive({{"art\\tank.w3d", "1"}, {"x.ini", "x"}}));
    testing::WriteWholeFile(*dir / "game/!!!_mod.big",
                            testing::BuildArchive({{"Art\\Tank.w3d", "2"}}));
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    seams.choices = {Dir("game")};
    Part<QAction>(window, "overlayItem")->trigger();
    testing::FinishRuns(window);
    auto* dialog = window.findChild<QDialog*>("overlayDialog");
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->windowTitle(), QString("Names in more than one archive"));
    auto* table = Part<QTableWidget>(*dialog, "overlayTable");
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QString("Art\\Tank.w3d"));
    QCOMPARE(table->item(0, 1)->text(), QString("!!!_mod.big"));
    QCOMPARE(table->item(0, 2)->text(), QString("base.big"));
    QCOMPARE(seams.seen.back().title,
             QString("Select the game folder whose archives to look inside ..."));
    dialog->close();
  }

  // Changes not saved: closing asks; Cancel keeps the window and the edit, Save saves and then
  // closes, Discard closes with the archive as it was.
  void closingWithChangesNotSavedAsks() {
    for (const auto answer :
         {UiSeams::Unsaved::kCancel, UiSeams::Unsaved::kSave, UiSeams::Unsaved::kDiscard}) {
      init();
      FakeSeams seams;
      seams.unsaved = answer;
      MainWindow window(seams);
      window.show();
      QVERIFY(window.OpenArchive(Dir("mod.viv")));
      Part<QAction>(window.View(), "deleteMembers")->trigger();  // from the context menu
      window.close();
      QCOMPARE(seams.questions.size(), 1);
      QVERIFY(seams.questions[0].contains(Dir("mod.viv")));
      testing::FinishRuns(window);
      QTest::qWait(50);
      QCOMPARE(window.isVisible(), answer == UiSeams::Unsaved::kCancel);
      QCOMPARE(std::filesystem::exists(*dir / "mod_0001.viv"), answer == UiSeams::Unsaved::kSave);
      QCOMPARE(testing::DirectoryOf(*dir / "mod.viv").size(),
               answer == UiSeams::Unsaved::kSave ? 4u : 5u);
    }
  }

  // Files dropped on the view are added at the archive's top; one whose name it holds asks
  // Replace or Cancel; the preview shows the file, and the save writes it.
  void filesDroppedOnTheViewAreAdded() {
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    QVERIFY(window.OpenArchive(Dir("mod.viv")));
    const auto drop = [&](const char* name, const char* bytes) {
      testing::WriteWholeFile(*dir / name, bytes);
      QMimeData files;
      files.setUrls({QUrl::fromLocalFile(Dir(name))});
      QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&window.View(), &enter);
      QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&window.View(), &dropped);
    };
    drop("notes.txt", "first");
    QCOMPARE(Column(window.View(), MemberTable::kName).constLast(), QString("notes.txt"));
    QCOMPARE(Column(window.View(), MemberTable::kEdit).constLast(), QString("added"));
    QCOMPARE(Column(window.View(), MemberTable::kOffset).constLast(), QString());
    Select(window.View(), 5);
    QCOMPARE(Part<PreviewPane>(window.View(), "preview")->Text(), QString("first"));
    QVERIFY(seams.questions.isEmpty());

    seams.answer = false;  // Cancel
    drop("notes.txt", "second");
    QCOMPARE(seams.questions.size(), 1);
    QVERIFY2(seams.questions[0].startsWith("Quarnel|notes.txt already in the archive"),
             qPrintable(seams.questions[0]));
    QCOMPARE(window.View().Session().Table().Rows(), 6u);
    seams.answer = true;  // Replace
    drop("notes.txt", "third");
    QCOMPARE(window.View().Session().Table().Rows(), 6u);
    Select(window.View(), 0);
    Select(window.View(), 5);
    QCOMPARE(Part<PreviewPane>(window.View(), "preview")->Text(), QString("third"));

    Part<QAction>(window, "saveArchiveItem")->trigger();
    testing::FinishRuns(window);
    const std::vector<VivEntry> entries = testing::DirectoryOf(*dir / "mod.viv");
    QCOMPARE(entries.back().Name, std::string("notes.txt"));
    QCOMPARE(entries.size(), 6u);
  }

  // Enter on a member opens it with the desktop's program, from a folder of its own; once the
  // program saves it, the view marks it changed within a second or so.
  void aMemberOpenedWithItsProgramIsMarkedOnceSaved() {
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    QVERIFY(window.OpenArchive(Dir("mod.viv")));
    testing::UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "Catch");
    auto* table = Part<QTableView>(window.View(), "members");
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(catcher.opened.size(), 1);
    const QString taken = catcher.opened[0].toLocalFile();
    QVERIFY2(taken.startsWith(QDir::tempPath()) && taken.endsWith("/car.ini"), qPrintable(taken));
    QCOMPARE(testing::ReadWholeFile(taken.toStdString()), "[car]\r\nname=Caf\xE9 \x80\r\n");
    testing::WriteWholeFile(taken.toStdString(), "[car]\r\nname=Other\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(Column(window.View(), MemberTable::kEdit).constFirst(),
                              QString("changed"), 3000);
    QVERIFY(Part<QAction>(window, "saveArchiveItem")->isEnabled());
  }

  // What is not an archive keeps the one shown and says why; --unpack runs as before.
  void aBadArchiveKeepsTheOneShownAndUnpackStillUnpacks() {
    FakeSeams seams;
    MainWindow window(seams);
    window.show();
    QVERIFY(window.OpenArchive(Dir("mod.viv")));
    testing::WriteWholeFile(*dir / "bad.viv", "not an archive");
    QVERIFY(!window.OpenArchive(Dir("bad.viv")));
    QCOMPARE(seams.warnings.size(), 1);
    QVERIFY2(seams.warnings[0].contains(Dir("bad.viv")), qPrintable(seams.warnings[0]));
    QCOMPARE(window.View().Session().Path(), *dir / "mod.viv");

    window.OpenFiles({Dir("mod.viv")}, true);
    testing::FinishRuns(window);
    QVERIFY(std::filesystem::exists(*dir / "mod/data/car.ini"));
  }
};

}  // namespace quarnel

QUARNEL_OFFSCREEN_TEST_MAIN(quarnel::ArchiveViewTest)

#include "archive_view_test.moc"
