// The archive a window's view holds: opening, the edit's marks, and the save's outcome.
#include "archive_session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "archive_builder.h"
#include "jobs.h"
#include "window_texts.h"
#include "quarnel/paths.h"
#include "recording_log.h"
#include "refpack.h"

namespace quarnel {
namespace {

using testing::WriteWholeFile;

class ArchiveSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteWholeFile(dir / "car.viv", testing::BuildArchive(
                                        {{"a.txt", "one"}, {"sub\\b.fsh", "two"}, {"A.TXT", "3"}}));
  }
  std::vector<std::string> Edits() {
    std::vector<std::string> marks;
    for (std::size_t row = 0; row < session.Table().Rows(); ++row)
      marks.push_back(session.NameAt(row) + ":" + session.Table().Text(row, MemberTable::kEdit));
    return marks;
  }
  testing::TempDir dir;
  ArchiveSession session{NativeFileSystem()};
};

TEST_F(ArchiveSessionTest, ABadArchiveKeepsTheOneOpenAndSaysWhy) {
  ASSERT_EQ(session.Open(dir / "car.viv"), "");
  WriteWholeFile(dir / "bad.viv", "BIGF");
  const std::string why = session.Open(dir / "bad.viv");
  EXPECT_NE(why.find(dir / "bad.viv"), std::string::npos) << why;
  EXPECT_EQ(session.Path(), dir / "car.viv");
  EXPECT_EQ(session.Table().Total(), 3u);
}

// A delete marks every member of that name, as the engine takes them all; a rename shows the
// new name; what the engine refuses changes nothing and says why.
TEST_F(ArchiveSessionTest, EditsAreMarkedUntilTheSaveAndTheSavedArchiveIsShown) {
  ASSERT_EQ(session.Open(dir / "car.viv"), "");
  EXPECT_FALSE(session.Edited());
  EXPECT_EQ(session.Delete({0}), "");
  EXPECT_EQ(session.Rename(1, "sub\\c.fsh"), "");
  EXPECT_NE(session.Rename(1, "..\\up.fsh"), "");  // a name an unpack would refuse
  EXPECT_EQ(Edits(),
            (std::vector<std::string>{"a.txt:deleted", "sub\\c.fsh:renamed", "A.TXT:deleted"}));
  EXPECT_TRUE(session.Edited());

  // While the save runs nothing else reads or changes the archive.
  Archive& archive = session.BeginSave();
  EXPECT_NE(session.Open(dir / "car.viv"), "");
  EXPECT_EQ(session.Rename(1, "sub\\d.fsh"), "");
  EXPECT_EQ(session.PreviewOf(1).text, "");
  testing::RecordingLog log;
  EXPECT_EQ(archive.Save(log), Outcome::Completed);
  session.SaveEnded();
  EXPECT_FALSE(session.Saving());
  EXPECT_EQ(Edits(), (std::vector<std::string>{"sub\\c.fsh:"}));
  EXPECT_EQ(session.PreviewOf(0).text, "two");
}

// Files added at the top under their own names; a name held (in any case, not deleted) is
// replaced only when asked; the preview reads the file the member will come from.
TEST_F(ArchiveSessionTest, FilesAreAddedOrReplaceTheMembersOfTheirNames) {
  ASSERT_EQ(session.Open(dir / "car.viv"), "");
  WriteWholeFile(dir / "new.bin", "fresh");
  WriteWholeFile(dir / "A.txt", "other");
  EXPECT_EQ(session.HeldAlready({dir / "new.bin", dir / "A.txt"}),
            std::vector<std::string>{"A.txt"});
  EXPECT_EQ(session.AddFiles({dir / "new.bin", dir / "A.txt"}, false), "");
  EXPECT_EQ(Edits(),
            (std::vector<std::string>{"a.txt:", "sub\\b.fsh:", "A.TXT:", "new.bin:added"}));
  EXPECT_EQ(session.PreviewOf(3).text, "fresh");
  EXPECT_EQ(session.AddFiles({dir / "A.txt"}, true), "");
  EXPECT_EQ(Edits(),
            (std::vector<std::string>{"a.txt:", "sub\\b.fsh:", "A.TXT:changed", "new.bin:added"}));
  EXPECT_EQ(session.PreviewOf(2).text, "other");
  EXPECT_NE(session.AddFiles({dir / "gone.bin"}, false).find(dir / "gone.bin"), std::string::npos);
  testing::RecordingLog log;
  EXPECT_EQ(session.BeginSave().Save(log), Outcome::Completed);
  session.SaveEnded();
  EXPECT_EQ(session.PreviewOf(2).text, "other");
  EXPECT_EQ(session.PreviewOf(3).text, "fresh");
}

// A member opened with a program: written whole into a folder of its own, the same file each
// time; once the program saves it, it is taken in as changed, once; the folder goes with the
// session.
TEST_F(ArchiveSessionTest, AMemberTakenOutIsTakenBackInOnceItsProgramSavesIt) {
  ASSERT_EQ(session.Open(dir / "car.viv"), "");
  std::filesystem::create_directory(dir / "tmp");
  std::string path, again;
  ASSERT_EQ(session.TakeOut(1, dir / "tmp", path), "");
  EXPECT_EQ(testing::ReadWholeFile(path), "two");
  EXPECT_EQ(path.substr(path.size() - 6), std::string(1, kNativeRules.separator) + "b.fsh");
  EXPECT_EQ(session.TakeOut(1, dir / "tmp", again), "");
  EXPECT_EQ(again, path);
  EXPECT_FALSE(session.TakeInChanged());
  WriteWholeFile(path, "edited by its program");
  EXPECT_TRUE(session.TakeInChanged());
  EXPECT_FALSE(session.TakeInChanged());
  EXPECT_EQ(Edits(), (std::vector<std::string>{"a.txt:", "sub\\b.fsh:changed", "A.TXT:"}));
  EXPECT_EQ(session.PreviewOf(1).text, "edited by its program");
  std::string elsewhere;
  EXPECT_NE(session.TakeOut(0, dir / "no such folder", elsewhere), "");
  session.Close();
  EXPECT_TRUE(testing::NamesIn(dir / "tmp").empty());
}

// A member compressed with the games' RefPack is shown, previewed and handed out as a person
// reads it, and goes back compressed as it was once its program saves it.
TEST_F(ArchiveSessionTest, ACompressedMemberIsShownDecodedAndGoesBackCompressed) {
  const std::string text = "[car]\r\nmass=1200\r\n" + std::string(400, 'x') + "\r\n";
  const std::string stored = EncodeRefPack(text, {0x10, true});
  WriteWholeFile(dir / "map.big", testing::BuildArchive({{"data\\car.ini", stored}}));
  ASSERT_EQ(session.Open(dir / "map.big"), "");
  const MemberTable& table = session.Table();
  EXPECT_EQ(table.Text(0, MemberTable::kSize), Grouped(static_cast<std::int64_t>(text.size())));
  EXPECT_EQ(table.Text(0, MemberTable::kStored),
            Grouped(static_cast<std::int64_t>(stored.size())) + " RefPack");
  EXPECT_EQ(session.PreviewOf(0).text, text);
  std::filesystem::create_directory(dir / "tmp");
  std::string path;
  ASSERT_EQ(session.TakeOut(0, dir / "tmp", path), "");
  EXPECT_EQ(testing::ReadWholeFile(path), text);

  WriteWholeFile(path, "[car]\r\nmass=900\r\n");
  ASSERT_TRUE(session.TakeInChanged());
  EXPECT_EQ(table.Text(0, MemberTable::kStored), "");  // known once saved
  testing::RecordingLog log;
  ASSERT_EQ(session.BeginSave().Save(log), Outcome::Completed);
  session.SaveEnded();
  EXPECT_EQ(testing::ReadWholeFile(dir / "map.big"),
            testing::BuildArchive(
                {{"data\\car.ini", EncodeRefPack("[car]\r\nmass=900\r\n", {0x10, true})}}));
  EXPECT_EQ(session.PreviewOf(0).text, "[car]\r\nmass=900\r\n");
}

// Every edit of the view is taken back and made again in turn, down to the archive as opened;
// a new edit ends what could be made again, and a save ends both.
TEST_F(ArchiveSessionTest, EachEditIsUndoneAndRedoneInTurn) {
  ASSERT_EQ(session.Open(dir / "car.viv"), "");
  WriteWholeFile(dir / "new.txt", "new");
  std::filesystem::create_directory(dir / "tmp");
  std::string taken;
  ASSERT_EQ(session.TakeOut(1, dir / "tmp", taken), "");
  EXPECT_FALSE(session.CanUndo());
  EXPECT_EQ(session.Delete({0}), "");
  EXPECT_EQ(session.Rename(1, "sub\\c.fsh"), "");
  EXPECT_EQ(session.AddFiles({dir / "new.txt"}, false), "");
  WriteWholeFile(taken, "edited by its program");
  ASSERT_TRUE(session.TakeInChanged());
  EXPECT_NE(session.Rename(1, "..\\up.fsh"), "");  // refused: nothing to undo for it
  const std::vector<std::vector<std::string>> states = {
      {"a.txt:", "sub\\b.fsh:", "A.TXT:"},
      {"a.txt:deleted", "sub\\b.fsh:", "A.TXT:deleted"},
      {"a.txt:deleted", "sub\\c.fsh:renamed", "A.TXT:deleted"},
      {"a.txt:deleted", "sub\\c.fsh:renamed", "A.TXT:deleted", "new.txt:added"},
      {"a.txt:deleted", "sub\\c.fsh:renamed", "A.TXT:deleted", "new.txt:added"},
  };
  EXPECT_EQ(session.PreviewOf(1).text, "edited by its program");
  for (std::size_t i = states.size() - 1; i > 0; --i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Edits(), states[i]);
    ASSERT_TRUE(session.Undo());
  }
  EXPECT_EQ(Edits(), states[0]);
  EXPECT_FALSE(session.Edited());
  EXPECT_FALSE(session.Undo());
  EXPECT_EQ(session.PreviewOf(1).text, "two");
  ASSERT_TRUE(session.Redo());
  ASSERT_TRUE(session.Redo());
  EXPECT_EQ(Edits(), states[2]);
  EXPECT_TRUE(session.CanRedo());
  EXPECT_EQ(session.Delete({1}), "");  // a new edit: what was undone is gone
  EXPECT_FALSE(session.CanRedo());
  testing::RecordingLog log;
  ASSERT_EQ(session.BeginSave().Save(log), Outcome::Completed);
  session.SaveEnded();
  EXPECT_FALSE(session.CanUndo());
  EXPECT_EQ(Edits(), std::vector<std::string>{});
}

// Compared with an earlier archive, the view shows both: each member marked with how the two
// differ, those only in the other read from it (decoded), both sides of a changed text, and no
// edit until the comparison ends.
TEST_F(ArchiveSessionTest, ComparedWithAnotherArchiveTheViewShowsBothAndEditsNeither) {
  const std::string gone = "[gone]\r\n" + std::string(300, 'g') + "\r\n";
  WriteWholeFile(dir / "old.big",
                 testing::BuildArchive({{"a.txt", "one\ntwo\nthree\n"},
                                        {"same.dat", "x"},
                                        {"from.bin", "MOVE"},
                                        {"gone.ini", EncodeRefPack(gone, {0x10, true})}}));
  WriteWholeFile(
      dir / "new.big",
      testing::BuildArchive(
          {{"A.TXT", "one\n2\nthree\n"}, {"same.dat", "x"}, {"to.bin", "MOVE"}, {"new.tga", "n"}}));
  ASSERT_EQ(session.Open(dir / "new.big"), "");
  std::string why = "not ended";
  CompareJob job(session, dir / "old.big", [&](const std::string& reason) { why = reason; });
  testing::RecordingLog log;
  LoggedFiles files;
  ASSERT_EQ(job.Run(log, files, NativeFileSystem()), Outcome::Completed);
  EXPECT_EQ(log.Texts().back(), "1 added, 1 removed, 1 changed, 1 moved.");
  job.Ended();
  ASSERT_EQ(why, "");
  ASSERT_TRUE(session.Comparing());
  const MemberTable& table = session.Table();
  EXPECT_STREQ(table.HeadingOf(MemberTable::kEdit), "Change");
  EXPECT_EQ(Edits(), (std::vector<std::string>{"A.TXT:changed", "same.dat:", "to.bin:moved",
                                               "new.tga:added", "gone.ini:removed"}));
  EXPECT_EQ(table.Counts({}), "5 members, 4 differ");
  EXPECT_EQ(session.PreviewOf(0).text,
            "--- old.big\n+++ new.big\n@@ -1,3 +1,3 @@\n  one\n- two\n+ 2\n  three\n");
  EXPECT_EQ(session.PreviewOf(4).text, gone);
  EXPECT_EQ(table.Text(4, MemberTable::kSize), Grouped(static_cast<std::int64_t>(gone.size())));

  EXPECT_EQ(session.Delete({0}), kNoEditWhileComparing);
  EXPECT_EQ(session.Rename(1, "b.dat"), kNoEditWhileComparing);
  EXPECT_FALSE(session.Edited());
  session.ShowChangedOnly(true);
  EXPECT_EQ(Edits(), (std::vector<std::string>{"A.TXT:changed", "to.bin:moved", "new.tga:added",
                                               "gone.ini:removed"}));

  session.EndComparison();
  EXPECT_FALSE(session.Comparing());
  EXPECT_STREQ(table.HeadingOf(MemberTable::kEdit), "Edit");
  EXPECT_EQ(table.Rows(), 4u);
  ASSERT_EQ(session.Delete({1}), "");
  EXPECT_NE(session.Compare(dir / "old.big", {}), "");  // changes not saved
  EXPECT_FALSE(session.Comparing());
}

TEST(ArchiveSession, OnlyAnArchiveNamedAloneOpensInTheView) {
  testing::TempDir dir;
  WriteWholeFile(dir / "car.viv", testing::BuildArchive({{"a", "1"}}));
  WriteWholeFile(dir / "car.idx", "");
  FileSystem& fs = NativeFileSystem();
  EXPECT_EQ(ArchiveToLookInside(fs, {dir / "car.viv"}), dir / "car.viv");
  EXPECT_EQ(ArchiveToLookInside(fs, {dir / "car.idx"}), std::nullopt);
  EXPECT_EQ(ArchiveToLookInside(fs, {dir / "car.viv", dir / "car.viv"}), std::nullopt);
  EXPECT_EQ(ArchiveToLookInside(fs, {dir / "gone.viv"}), std::nullopt);
}

}  // namespace
}  // namespace quarnel
