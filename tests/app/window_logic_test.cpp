// The window logic both front-ends share, without a display.
#include "window_logic.h"
#include "window_texts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "archive_builder.h"
#include "quarnel/paths.h"

namespace quarnel {
namespace {

using testing::WriteWholeFile;

TEST(WindowLogic, ThePackDialogStartsWhereTheLastUnpackWrote) {
  struct Case {
    std::string archive;
    std::string folder;
    std::string file;
  };
  const std::string s(1, kNativeRules.separator);
  const Case cases[] = {
      {"", s + "home", ""},  // before any unpack: home, no name
      {s + "g" + s + "car.viv", s + "g" + s + "car", "car.idx"},
      {s + "g" + s + "nfs.3" + s + "car.viv", s + "g" + s + "nfs.3" + s + "car", "car.idx"},
      {s + "g" + s + "a.b.viv", s + "g" + s + "a", "a.idx"},
      {s + "g" + s + "Mod_1.0.big", s + "g" + s + "Mod_1.0", "Mod_1.0.idx"},
      {s + "g" + s + "CAR", s + "g" + s + "CAR_unpacked", "CAR.idx"},  // known by its tag alone
      {s + "g" + s + ".viv", s + "g" + s + ".viv_unpacked", ".viv.idx"},
  };
  for (const Case& c : cases) {
    const PackStart start = DerivePackStart(c.archive, s + "home");
    EXPECT_EQ(start.folder, c.folder) << c.archive;
    EXPECT_EQ(start.fileName, c.file) << c.archive;
  }
}

TEST(WindowLogic, FilesFromTheDesktopAreTakenByExtensionOrTag) {
  testing::TempDir dir;
  const std::string archive = testing::BuildArchive({{"a", "1"}});
  // The extension alone settles this one, whatever the content.
  WriteWholeFile(dir / "car.viv", "not even an archive");
  WriteWholeFile(dir / "DASH.VIV", archive);
  WriteWholeFile(dir / "tagged.bin", archive);
  WriteWholeFile(dir / "car.IDX", "index");
  WriteWholeFile(dir / "notes.txt", "words");
  // A folder is reported as Missing even when its name ends in .viv.
  std::filesystem::create_directory(dir / "folder.viv");
  struct Case {
    const char* name;
    DesktopFile kind;
  };
  const Case cases[] = {
      {"car.viv", DesktopFile::Archive},    {"DASH.VIV", DesktopFile::Archive},
      {"tagged.bin", DesktopFile::Archive}, {"car.IDX", DesktopFile::Index},
      {"notes.txt", DesktopFile::Other},    {"missing.viv", DesktopFile::Missing},
      {"folder.viv", DesktopFile::Missing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyDesktopFile(NativeFileSystem(), dir / c.name), c.kind) << c.name;
  }
  // The line break in the path comes out as a backslash and an n, which keeps the message on one
  // line.
  EXPECT_EQ(DesktopFileLine(DesktopFile::Other, "/x/notes\n.txt"),
            "*** ERROR: Neither a Viv-file nor an Idx-file: /x/notes\\n.txt");
  EXPECT_EQ(DesktopFileLine(DesktopFile::Missing, "/x/gone.viv"),
            "*** ERROR: No such file: /x/gone.viv");
}

TEST(WindowLogic, OnlyLinkedLinesOpenAFile) {
  LoggedFiles files("qn.example.org");
  files.Add("/out/car.fce");
  EXPECT_EQ(LinkedPath(1, &files), "/out/car.fce");
  for (const std::int32_t link : {0, -1, 2}) EXPECT_FALSE(LinkedPath(link, &files)) << link;
  EXPECT_FALSE(LinkedPath(1, nullptr));  // the window has closed
#ifdef _WIN32
  const std::string noProgram = ") not registered in Windows or File not found!";
#else
  const std::string noProgram = "): no program is set to open it, or File not found!";
#endif
  EXPECT_EQ(OpenErrorText("/out/dir.x/car.fce"),
            "File type (.fce" + noProgram + "\n\n/out/dir.x/car.fce");
  EXPECT_EQ(OpenErrorText("/out/README"), "File type (" + noProgram + "\n\n/out/README");
  // Where the desktop's opener itself is missing, the reason says so.
  EXPECT_EQ(OpenErrorText("/out/a.fce", true),
            std::string("File type (.fce") + kNoOpener + "\n\n/out/a.fce");
}

// Runs nest through pending events; a close or a drop that arrives during one waits for the
// outermost to end.
TEST(WindowLogic, TheTailIsFollowedUntilTheUserMovesAwayAndAgainFromTheLastLine) {
  TailFollowing tail;
  EXPECT_TRUE(tail.Following());
  // The argument tells whether the move ended at the last line.
  tail.UserMoved(false);  // a click higher up, Ctrl+Home, the scroll bar
  EXPECT_FALSE(tail.Following());
  tail.UserMoved(true);  // End, or scrolled back to the bottom
  EXPECT_TRUE(tail.Following());
  tail.UserMoved(false);
  tail.RunStarted(true);  // one that waited behind another: the user stays where they are
  EXPECT_FALSE(tail.Following());
  tail.RunStarted(false);  // one the user started on an idle window
  EXPECT_TRUE(tail.Following());
}

TEST(WindowLogic, TheRunTextSaysWhichFileRunsHowFarAndHowManyWait) {
  const struct {
    const char* file;
    const char* progress;
    std::size_t waiting;
    const char* text;
  } cases[] = {{"car.viv", "12 of 50", 2, "car.viv: 12 of 50, 2 waiting"},
               {"car.viv", "", 0, "car.viv"},  // a pack still listing its folder
               {"car.idx", "3 of 9", 0, "car.idx: 3 of 9"},
               {"", "", 1, "1 waiting"}};
  // The separators belong to the parts they join: without progress the colon goes too, and a count
  // of 0 waiting is not mentioned.
  for (const auto& c : cases) EXPECT_EQ(RunText(c.file, c.progress, c.waiting), c.text);
}

TEST(WindowLogic, FailuresMakeOneBoxForOneRunAndOneListForABatch) {
  RunFailures failures;
  failures.Ran();
  EXPECT_EQ(failures.TakeReport(), "");
  failures.Ran();
  failures.Failed("/m/car.viv", "its tag is BIG4, not BIGF");
  EXPECT_EQ(failures.TakeReport(),
            "Quarnel could not finish with\n/m/car.viv\n\nits tag is BIG4, not BIGF");
  EXPECT_EQ(failures.TakeReport(), "");  // a new stretch
  // The 25 failures and the one good run after them make the "25 of 26" in the heading.
  for (int i = 0; i < 25; ++i) {
    failures.Ran();
    failures.Failed("/m/" + std::to_string(i) + ".viv", "cut short");
  }
  failures.Ran();
  const std::string report = failures.TakeReport();
  // Searching backwards from position 0 can match only at the start, so this tests how the report
  // begins.
  EXPECT_EQ(report.rfind("25 of 26 files could not be finished:\n\n/m/0.viv\n    cut short\n", 0),
            0u)
      << report;
  // The list stops after twenty files, 0 to 19, and the other 25 - 20 = 5 are only counted.
  EXPECT_NE(report.find("/m/19.viv"), std::string::npos);
  EXPECT_EQ(report.find("/m/20.viv"), std::string::npos);
  EXPECT_NE(report.find("and 5 more"), std::string::npos);
  EXPECT_EQ(ProgressText(12, 5000), "12 of 5000");
  EXPECT_EQ(ProgressText(0, -1), "");
}

TEST(WindowLogic, TheSplashCountsDownAndAboutCountsLonger) {
  SplashCountdown splash;
  EXPECT_EQ(splash.SecondsLeft(), 6);
  EXPECT_FALSE(splash.ShowsOk());
  // Tick returns true on the call that ends the countdown: five calls give false and the sixth
  // gives true.
  for (int tick = 1; tick < 6; ++tick) EXPECT_FALSE(splash.Tick(false)) << tick;
  EXPECT_TRUE(splash.Tick(false));
  EXPECT_FALSE(splash.Tick(false));  // the tag is 0: nothing more happens

  SplashCountdown clicked;
  // A click ends the countdown itself, so the tick that follows must not report the end a second
  // time.
  clicked.Click();
  EXPECT_FALSE(clicked.Tick(false));
  EXPECT_EQ(clicked.SecondsLeft(), 0);

  SplashCountdown about;
  about.StartAbout();
  EXPECT_TRUE(about.ShowsOk());
  // Counts the calls that return false. The fourth call, made when this is 3, is passed true, and
  // the 31st ends the loop with 30 counted.
  int ticks = 0;
  while (!about.Tick(ticks == 3)) ++ticks;  // one tick arrives while the error box is open
  EXPECT_EQ(ticks, 30);
}

// Save as: a name typed bare gets the type chosen, or the open archive's extension where the
// type is not one; a name with an extension stays.
TEST(WindowLogic, ANameToSaveAsGetsItsExtension) {
  struct Case {
    const char* typed;
    int filter;
    const char* fallback;
    const char* named;
  };
  const Case cases[] = {
      {"/mods/edit2", 3, ".viv", "/mods/edit2.big"},  // "BIG archives (*.big)"
      {"/mods/edit2", 2, ".big", "/mods/edit2.viv"},  // "NFS Viv files (*.viv)"
      {"/mods/edit2", kAllArchivesFilter, ".big", "/mods/edit2.big"},
      {"/mods/edit2", 1, ".viv", "/mods/edit2.viv"},  // "All Files (*.*)"
      {"/mods/edit2.dat", kAllArchivesFilter, ".big", "/mods/edit2.dat"},
      {"/mods/edit2", kAllArchivesFilter, "", "/mods/edit2"},  // an archive named without one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithChosenExtension(c.typed, FilterPatternsAt(kOpenFilter, c.filter), c.fallback),
              c.named)
        << c.typed << " with filter " << c.filter;
  }
  EXPECT_EQ(FilterPatternsAt(kOpenFilter, kAllArchivesFilter), "*.viv;*.big");
  EXPECT_EQ(FilterPatternsAt(kOpenFilter, 9), "");
}

}  // namespace
}  // namespace quarnel
