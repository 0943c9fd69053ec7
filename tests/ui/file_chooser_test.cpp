#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <tuple>

#include "fake_seams.h"
#include "file_chooser.h"
#include "file_places.h"
#include "file_portal.h"
#include "folder_listing.h"

namespace quarnel {

namespace {

QStringList Column(FolderListing& listing, int column) {
  QStringList texts;
  for (int row = 0; row < listing.rowCount(); ++row)
    texts << listing.data(listing.index(row, column), Qt::DisplayRole).toString();
  return texts;
}

// Shows the dialog and waits for its folder's names and then their sizes.
void ShowAndRead(FileChooser& chooser) {
  QSignalSpy read(&chooser.Listing(), &FolderListing::DetailsRead);
  chooser.show();
  QVERIFY(read.wait(5000));
}

}  // namespace

class FileChooserTest : public testing::WindowTest {
  Q_OBJECT

 private slots:
  void init() { dir = std::make_unique<testing::TempDir>(); }

  void namesSortAsAPersonReadsThem() {
    struct Case {
      const char* less;
      const char* more;
    };
    const Case cases[] = {{"m2.fsh", "m10.fsh"}, {"a.viv", "B.viv"},  {"car", "car1"},
                          {"x9y", "x10a"},       {"file01", "file1"}, {"a1b2", "a1b10"},
                          {"1000", "a"},         {"Z", "z"}};
    for (const Case& c : cases) {
      QVERIFY2(NaturalLess(c.less, c.more), c.less);
      QVERIFY2(!NaturalLess(c.more, c.less), c.more);
    }
    QCOMPARE(FilterPatterns("All archives (*.viv *.big)"), (QStringList{"*.viv", "*.big"}));
    QVERIFY(MatchesAny({"*.viv"}, "CAR.VIV"));
    QVERIFY(!MatchesAny({"*.viv"}, "car.viv.bak"));
    QVERIFY(MatchesAny({"c?r*.v*"}, "car2.viv"));
    QVERIFY(MatchesAny({"*.*"}, "noext"));
    // Many stars: the answer, not a give-up. Letters in any case, a "?" one character.
    const QString stars = QString("*a").repeated(30) + "*b";
    QVERIFY(MatchesAny({stars}, QString(199, u'A') + "b"));
    QVERIFY(!MatchesAny({stars}, QString(199, u'a') + "c"));
    QVERIFY(MatchesAny({"?r?s.viv"}, QString::fromUtf8("\xc3\xa9r\xc3\xa9s.VIV")));
  }

  // What the dialog lists: folders first, then the files its type takes, in a person's order;
  // no hidden name, no FIFO, no link that leads nowhere; a file's type read from its name
  // alone, even where its bytes are a picture's.
  void aFolderIsListedByNameAndKind() {
    for (const char* name : {"car10.viv", "CAR1.VIV", "car2.viv", "notes.txt", ".hidden.viv"})
      testing::WriteWholeFile(*dir / name, "12345");
    testing::WriteWholeFile(*dir / "noext", std::string("\x89PNG\r\n\x1a\n", 8));
    std::filesystem::create_directory(*dir / "sub");
    std::filesystem::create_directory_symlink(*dir / "sub", *dir / "to sub");
    std::filesystem::create_symlink(*dir / "nowhere", *dir / "dangling.viv");
    QVERIFY(testing::MakeFifo(*dir / "pipe.viv"));
    FileChooser chooser;
    chooser.SetNameFilters({"All Files (*.*)", "NFS Viv files (*.viv)"});
    chooser.SelectNameFilter("NFS Viv files (*.viv)");
    chooser.SetDirectory(QString::fromStdString(dir->Path()));
    ShowAndRead(chooser);
    FolderListing& listing = chooser.Listing();
    QCOMPARE(Column(listing, FolderListing::Name),
             (QStringList{"sub", "to sub", "CAR1.VIV", "car2.viv", "car10.viv"}));
    QCOMPARE(Column(listing, FolderListing::Type),
             (QStringList{"Folder", "Folder", "VIV File", "VIV File", "VIV File"}));
    QCOMPARE(Column(listing, FolderListing::Size).mid(1),
             (QStringList{"", "5 bytes", "5 bytes", "5 bytes"}));
    chooser.SelectNameFilter("All Files (*.*)");
    QCOMPARE(listing.rowCount(), 7);
    QCOMPARE(
        listing.data(listing.index(listing.RowOf("noext"), FolderListing::Type), Qt::DisplayRole),
        QVariant("File"));
    // By size, largest first: folders still lead.
    testing::WriteWholeFile(*dir / "car2.viv", "123456789");
    listing.List(listing.Folder());
    QVERIFY(QSignalSpy(&listing, &FolderListing::DetailsRead).wait(5000));
    listing.sort(FolderListing::Size, Qt::DescendingOrder);
    QCOMPARE(Column(listing, FolderListing::Name).mid(0, 3),
             (QStringList{"to sub", "sub", "car2.viv"}));
  }

  // Hidden names on Ctrl+H, a new folder made where the dialog looks, the places beside it
  // (home, the GTK bookmarks, the files chosen lately).
  void ourDialogListsHiddenNamesMakesFoldersAndOffersPlaces() {
    testing::WriteWholeFile(*dir / ".hidden.viv", "x");
    testing::WriteWholeFile(*dir / "seen.viv", "x");
    FileChooser chooser;
    chooser.SetNameFilters({"NFS Viv files (*.viv)"});
    chooser.SetDirectory(QString::fromStdString(dir->Path()));
    ShowAndRead(chooser);
    FolderListing& listing = chooser.Listing();
    QCOMPARE(Column(listing, FolderListing::Name), QStringList{"seen.viv"});
    QSignalSpy listed(&listing, &FolderListing::DetailsRead);
    QTest::keyClick(&chooser, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(listed.wait(5000));
    QCOMPARE(Column(listing, FolderListing::Name), (QStringList{".hidden.viv", "seen.viv"}));

    QTimer::singleShot(0, &chooser, [] {
      auto* asked = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      QVERIFY(asked != nullptr);
      asked->setTextValue("made");
      asked->accept();
    });
    Part<QToolButton>(chooser, "newFolder")->click();
    QVERIFY(std::filesystem::is_directory(*dir / "made"));
    QVERIFY(listed.wait(5000));
    QVERIFY(Column(listing, FolderListing::Name).contains("made"));

    testing::WriteWholeFile(*dir / "bookmarks",
                            "file://" + (*dir / "made") + " Made\nfile:///nowhere/at/all\n");
    QCOMPARE(GtkBookmarks(QString::fromStdString(*dir / "bookmarks")),
             QStringList{QString::fromStdString(*dir / "made")});
    PlacesList::Remember(QString::fromStdString(*dir / "seen.viv"));
    auto* places = Part<PlacesList>(chooser, "places");
    places->Refresh();
    QCOMPARE(places->item(0)->text(), QString("seen.viv"));
    QVERIFY(!places->findItems("Home", Qt::MatchExactly).isEmpty());
  }

  // From the keyboard: the remembered file selected, a folder typed or entered and left
  // again, a pattern typed, a file chosen by its name; a name that is not there keeps the
  // dialog open.
  void keysAndNamesLeadToTheFile() {
    std::filesystem::create_directories(*dir / "sub/deeper");
    testing::WriteWholeFile(*dir / "sub/car.viv", "x");
    testing::WriteWholeFile(*dir / "sub/notes.txt", "x");
    testing::WriteWholeFile(*dir / "top.viv", "x");
    FileChooser chooser;
    chooser.SetNameFilters({"NFS Viv files (*.viv)"});
    chooser.SelectFile(Dir("sub/car.viv"));
    ShowAndRead(chooser);
    auto* view = Part<QTreeView>(chooser, "files");
    auto* name = Part<QLineEdit>(chooser, "fileName");
    QCOMPARE(view->currentIndex().row(), chooser.Listing().RowOf("car.viv"));
    QCOMPARE(name->text(), QString("car.viv"));

    // Backspace in the list goes up, with the folder left selected.
    view->setFocus();
    QSignalSpy listed(&chooser.Listing(), &FolderListing::Listed);
    QTest::keyClick(view, Qt::Key_Backspace);
    QVERIFY(listed.wait(5000));
    QCOMPARE(chooser.Directory(), QString::fromStdString(dir->Path()));
    QCOMPARE(view->currentIndex().row(), chooser.Listing().RowOf("sub"));
    // Enter on it goes in again.
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(listed.wait(5000));
    QCOMPARE(chooser.Directory(), Dir("sub"));

    // A folder typed as the name, then a pattern.
    name->setFocus();
    name->setText("deeper");
    QTest::keyClick(name, Qt::Key_Return);
    QVERIFY(listed.wait(5000));
    QCOMPARE(chooser.Directory(), Dir("sub/deeper"));
    name->setText(Dir("sub"));
    QTest::keyClick(name, Qt::Key_Return);
    QVERIFY(listed.wait(5000));
    name->setText("*.txt");
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(Column(chooser.Listing(), FolderListing::Name), (QStringList{"deeper", "notes.txt"}));

    // A name that is not there: a box, and the dialog stays.
    name->setText("gone.viv");
    QTimer::singleShot(0, [] {
      QVERIFY(QApplication::activeModalWidget() != nullptr);
      QApplication::activeModalWidget()->close();
    });
    Part<QPushButton>(chooser, "open")->click();
    QVERIFY(chooser.isVisible());
    QVERIFY(chooser.SelectedFile().isEmpty());

    name->setText("../top.viv");
    Part<QPushButton>(chooser, "open")->click();
    QVERIFY(!chooser.isVisible());
    QCOMPARE(chooser.result(), int(QDialog::Accepted));
    QCOMPARE(chooser.SelectedFile(), Dir("top.viv"));
  }

  // Choosing a folder: only folders show; Enter on one goes in, Choose takes the one shown or
  // a name typed, there already or to be made, but not one whose parent is not there.
  void aFolderIsChosenThereOrToBeMade() {
    std::filesystem::create_directories(*dir / "games/car");
    testing::WriteWholeFile(*dir / "games/car.viv", "x");
    FileChooser chooser;
    chooser.SetFolderMode();
    chooser.SetDirectory(Dir("games"));
    ShowAndRead(chooser);
    QCOMPARE(Column(chooser.Listing(), FolderListing::Name), QStringList{"car"});
    auto* name = Part<QLineEdit>(chooser, "fileName");
    name->setText("new/deeper");
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    Part<QPushButton>(chooser, "open")->click();
    QVERIFY(chooser.isVisible());
    name->setText("new");
    Part<QPushButton>(chooser, "open")->click();
    QCOMPARE(chooser.SelectedFile(), Dir("games/new"));
    chooser.show();
    name->clear();
    Part<QPushButton>(chooser, "open")->click();
    QCOMPARE(chooser.SelectedFile(), Dir("games"));
  }

  // Saving: a new name in a folder there is taken at once; a file there only once the person
  // agrees to replace it; a name in a folder that is not there, never.
  void aNameToSaveAsIsNewOrAgreedToBeReplaced() {
    testing::WriteWholeFile(*dir / "old.viv", "x");
    FileChooser chooser;
    chooser.SetSaveMode();
    chooser.SetDirectory(Dir(""));
    ShowAndRead(chooser);
    auto* name = Part<QLineEdit>(chooser, "fileName");
    for (const auto& [typed, answer, chosen] : {std::tuple{"none/new.viv", QMessageBox::Ok, ""},
                                                {"old.viv", QMessageBox::No, ""},
                                                {"old.viv", QMessageBox::Yes, "old.viv"},
                                                {"new.viv", QMessageBox::Ok, "new.viv"}}) {
      chooser.show();
      name->setText(typed);
      const QMessageBox::StandardButton button = answer;
      QTimer::singleShot(0, [button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (QAbstractButton* answer = box ? box->button(button) : nullptr) answer->click();
      });
      Part<QPushButton>(chooser, "open")->click();
      QCOMPARE(chooser.isVisible(), *chosen == '\0');
      if (*chosen != '\0') QCOMPARE(chooser.SelectedFile(), Dir(chosen));
    }
    // Its button saves; a name typed bare gets the type's extension, or the archive's where the
    // type names several, before it is looked for.
    QCOMPARE(Part<QPushButton>(chooser, "open")->text(), QString("&Save"));
    chooser.SetNameFilters({"BIG archives (*.big)", "All archives (*.viv *.big)"});
    chooser.SetFallbackExtension(".viv");
    for (const auto& [filter, typed, chosen] :
         {std::tuple{"BIG archives (*.big)", "edit2", "edit2.big"},
          {"All archives (*.viv *.big)", "edit3", "edit3.viv"},
          {"All archives (*.viv *.big)", "old", "old.viv"}}) {
      chooser.SelectNameFilter(filter);
      chooser.show();
      name->setText(typed);
      if (std::string(chosen) == "old.viv") {
        QTimer::singleShot(0, [] {  // it is there: asked, and agreed to
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (QAbstractButton* yes = box ? box->button(QMessageBox::Yes) : nullptr) yes->click();
        });
      }
      Part<QPushButton>(chooser, "open")->click();
      QVERIFY(!chooser.isVisible());
      QCOMPARE(chooser.SelectedFile(), Dir(chosen));
    }
  }

  // A read left behind never lands: the folder asked last is what shows. A dialog closed or
  // gone while a large folder is read waits for nothing and leaves nothing behind.
  // The desktop's own dialog, where it offers one, is asked what ours would ask; its filter
  // becomes ours, and a name to save as gets the type's extension. Where it offers none, ours
  // shows.
  void theDesktopsDialogIsUsedWhereItIsOffered() {
    struct FakePortal final : FilePortal {
      bool present = true;
      PortalRequest asked;
      PortalAnswer answer;
      bool Present() override { return present; }
      std::optional<PortalAnswer> Ask(const PortalRequest& request) override {
        asked = request;
        return answer;
      }
    } portal;
    FileChooser chooser;
    chooser.setWindowTitle("Save archive as ...");
    chooser.SetNameFilters({"Viv files (*.viv)", "Big files (*.big)"});
    chooser.SetSaveMode();
    chooser.SetDirectory(QString::fromStdString(dir->Path()));
    chooser.SelectFile(QString::fromStdString(*dir / "car.viv"));
    portal.answer = {QString::fromStdString(*dir / "mod"), "Big files (*.big)"};
    QCOMPARE(ChooseFile(portal, chooser),
             std::optional<QString>(QString::fromStdString(*dir / "mod.big")));
    QCOMPARE(portal.asked.title, QString("Save archive as ..."));
    QVERIFY(portal.asked.save && !portal.asked.folder);
    QCOMPARE(portal.asked.filters, (QStringList{"Viv files (*.viv)", "Big files (*.big)"}));
    QCOMPARE(portal.asked.directory, QString::fromStdString(dir->Path()));
    QCOMPARE(portal.asked.name, QString("car.viv"));
    QCOMPARE(chooser.SelectedNameFilter(), QString("Big files (*.big)"));
    portal.answer = {std::nullopt, {}};  // cancelled there
    QVERIFY(!ChooseFile(portal, chooser));

    portal.present = false;
    bool shown = false;
    QTimer::singleShot(0, &chooser, [&] {
      shown = chooser.isVisible();
      chooser.reject();
    });
    QVERIFY(!ChooseFile(portal, chooser));
    QVERIFY(shown);
  }

  void onlyTheLastFolderAskedShows() {
    std::filesystem::create_directory(*dir / "many");
    for (int i = 0; i < 20000; ++i) {
      std::string file = std::to_string(i);
      file.insert(0, "many/m");
      testing::WriteWholeFile(*dir / file, "");
    }
    std::filesystem::create_directory(*dir / "few");
    testing::WriteWholeFile(*dir / "few/one", "");
    {
      FileChooser chooser;
      chooser.SetDirectory(Dir("many"));
      chooser.show();
      chooser.SetDirectory(Dir("few"));
      QSignalSpy listed(&chooser.Listing(), &FolderListing::Listed);
      QVERIFY(listed.wait(5000));
      QTest::qWait(300);
      QCOMPARE(listed.count(), 1);
      QCOMPARE(Column(chooser.Listing(), FolderListing::Name), QStringList{"one"});
      // A folder that cannot be read says why, and names it.
      chooser.SetDirectory(Dir("few/one"));
      QVERIFY(listed.wait(5000));
      QCOMPARE(chooser.Listing().rowCount(), 0);
      QVERIFY2(chooser.Listing().Failure().startsWith(Dir("few/one") + ": "),
               qPrintable(chooser.Listing().Failure()));
      chooser.SetDirectory(Dir("many"));
    }
    QTest::qWait(100);  // the reader finds itself unwanted and stops
  }
};

}  // namespace quarnel

QUARNEL_OFFSCREEN_TEST_MAIN(quarnel::FileChooserTest)

#include "file_chooser_test.moc"
