#include <QBuffer>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "archive_view.h"
#include "fake_seams.h"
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

    // As the person types: the rows the filter takes, and the counts say so.
    Part<QLineEdit>(view, "filter")->setText("CAR");
    QCOMPARE(Column(view, MemberTable::kName), (QStringList{"car.ini", "car.fsh"}));
    QCOMPARE(Part<QLabel>(window, "archiveCounts")->text(), QString("5 members, 2 shown"));
    Part<QLineEdit>(view, "filter")->setText("*.tga");
    QCOMPARE(Column(view, MemberTable::kName), (QStringList{"old.tga", "new.tga"}));
    Part<QLineEdit>(view, "filter")->clear();

    // A header click sorts; the archive's order comes back with none.
    Part<QTableView>(view, "members")->sortByColumn(MemberTable::kSize, Qt::DescendingOrder);
    QCOMPARE(Column(view, MemberTable::kName).constFirst(), QString("pic.png"));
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
                          {2, "hex", nullptr},  // no footer: Qt's reader refuses it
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
  }

  // Two members taken out: the folder dialog starts where an unpack would write, the run
  // writes them there with their folders and logs them as an unpack does.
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
    // Nothing chosen: nothing taken out.
    table->clearSelection();
    QVERIFY(!Part<QAction>(window, "extractItem")->isEnabled());
  }

  // What is not an archive keeps the one shown and says why; several files, or --unpack, run
  // as before; files dropped on the view that are no archive only say where they go.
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

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(Dir("bad.viv").replace("bad.viv", "notes.txt"))});
    testing::WriteWholeFile(*dir / "notes.txt", "x");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window.View(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window.View(), &drop);
    QCOMPARE(Part<QStatusBar>(window, "statusBar")->currentMessage(), QString(kDropArchiveOnView));
    QCOMPARE(window.View().Session().Path(), *dir / "mod.viv");

    window.OpenFiles({Dir("mod.viv")}, true);
    testing::FinishRuns(window);
    QVERIFY(std::filesystem::exists(*dir / "mod/data/car.ini"));
  }
};

}  // namespace quarnel

QUARNEL_OFFSCREEN_TEST_MAIN(quarnel::ArchiveViewTest)

#include "archive_view_test.moc"
