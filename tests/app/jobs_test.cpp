// Each kind of run as a job of its own: what it does, what it is of, what it leaves the window.
#include "jobs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "archive_session.h"
#include "log_texts.h"
#include "overlay_table.h"
#include "refpack.h"
#include "recording_log.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::BuildArchive;
using testing::NamesIn;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

TEST(Jobs, EachKindRunsItsOperationAndSaysWhatItTakes) {
  testing::TempDir dir;
  const std::string archive = dir / "car.viv";
  const std::string bytes = BuildArchive({{"a.txt", "one"}, {"b.txt", "two"}});
  WriteWholeFile(archive, bytes);
  fs::create_directories(fs::path(dir / "tree"));
  WriteWholeFile(dir / "tree/x.ini", "x");
  ArchiveSession session{NativeFileSystem()};
  ASSERT_EQ(session.Open(archive), "");
  ASSERT_EQ(session.Rename(0, "c.txt"), "");
  bool saveEnded = false;
  struct Case {
    const char* what;
    std::function<std::unique_ptr<Job>()> make;
    std::function<bool()> done;  // what the run left on the disk
    std::string taken;
    bool needsItsFile;
  };
  const std::vector<Case> cases = {
      {"save",
       [&] {
         return std::make_unique<SaveJob>(session, "", [&] {
           session.SaveEnded();
           saveEnded = true;
         });
       },
       [&] {
         session.Close();  // Windows replaces no archive a view holds open: the pack's below
         return ReadWholeFile(dir / "car_0001.viv") == bytes;
       },
       "", true},
      {"unpack", [&] { return std::make_unique<UnpackJob>(archive); },
       [&] { return ReadWholeFile(dir / "car/b.txt") == "two"; }, archive, true},
      {"pack", [&] { return std::make_unique<PackJob>(dir / "car/car.idx"); },
       [&] { return fs::exists(dir / "car_0002.viv"); }, "", true},
      {"verify", [&] { return std::make_unique<VerifyJob>(archive); }, [] { return true; }, "",
       true},
      {"extract",
       [&] {
         return std::make_unique<ExtractMembersJob>(archive, std::vector<std::string>{"b.txt"},
                                                    dir / "out");
       },
       [&] { return NamesIn(dir / "out") == std::vector<std::string>{"b.txt"}; }, archive, true},
      {"create", [&] { return std::make_unique<CreateJob>(dir / "new.big", dir / "tree"); },
       [&] { return fs::exists(dir / "new.big"); }, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<Job> job = c.make();
    testing::RecordingLog log;
    LoggedFiles files;
    EXPECT_EQ(job->Run(log, files, NativeFileSystem()), Outcome::Completed) << log.Texts().back();
    job->Ended();
    EXPECT_TRUE(c.done());
    EXPECT_EQ(job->ArchiveTaken(), c.taken);
    EXPECT_EQ(job->NeedsItsFile(), c.needsItsFile);
  }
  EXPECT_TRUE(saveEnded);

  // A file from the desktop becomes the job of what it is.
  EXPECT_NE(dynamic_cast<UnpackJob*>(JobForDesktopFile(DesktopFile::Archive, archive).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<PackJob*>(JobForDesktopFile(DesktopFile::Index, archive).get()), nullptr);
  EXPECT_EQ(JobForDesktopFile(DesktopFile::Other, archive), nullptr);
  EXPECT_EQ(JobForDesktopFile(DesktopFile::Missing, archive), nullptr);
}

// Find in members: the members whose bytes hold the text in any case, a compressed one read
// decoded, shown alone once the run has ended; the view of another archive is left as it is.
TEST(Jobs, FindingInTheMembersNarrowsTheViewToThoseHoldingTheText) {
  testing::TempDir dir;
  WriteWholeFile(dir / "mod.big",
                 BuildArchive({{"car.ini", "[car]\r\nMass=1200\r\n"},
                               {"data\\truck.ini",
                                EncodeRefPack("[truck]\r\nmass=9000\r\n" + std::string(200, 't'),
                                              {0x10, true})},
                               {"art\\pic.tga", "no such text"}}));
  ArchiveSession session{NativeFileSystem()};
  ASSERT_EQ(session.Open(dir / "mod.big"), "");
  bool ended = false;
  FindJob job(session, "MASS=", [&] { ended = true; });
  testing::RecordingLog log;
  LoggedFiles files;
  ASSERT_EQ(job.Run(log, files, NativeFileSystem()), Outcome::Completed);
  EXPECT_EQ(log.Texts().back(), "2 members hold it.");
  EXPECT_EQ(session.Table().Rows(), 3u);  // nothing shown anew before the window's turn
  job.Ended();
  EXPECT_TRUE(ended);
  ASSERT_EQ(session.Table().Rows(), 2u);
  EXPECT_EQ(session.NameAt(0), "car.ini");
  EXPECT_EQ(session.NameAt(1), "data\\truck.ini");
  EXPECT_EQ(session.Table().Counts({}), "3 members, 2 shown");
}

// A game folder: the names two archives hold, the copy read first in the order Windows lists
// them ("!" before letters), a name one archive holds twice left out.
TEST(Jobs, LookingInsideAFolderFindsTheNamesSeveralArchivesHold) {
  testing::TempDir dir;
  WriteWholeFile(dir / "base.big", BuildArchive({{"art\\tank.w3d", "1"}, {"x.ini", "x"}}));
  WriteWholeFile(dir / "!!!_mod.big",
                 BuildArchive({{"ART/TANK.W3D", "2"}, {"y", "1"}, {"y", "2"}}));
  WriteWholeFile(dir / "Patch.big", BuildArchive({{"art\\tank.w3d", "3"}}));
  std::vector<OverlayRow> rows;
  OverlayJob job(dir.Path(),
                 [&](const std::vector<OverlaidName>& names) { rows = OverlayRows(names); });
  testing::RecordingLog log;
  LoggedFiles files;
  ASSERT_EQ(job.Run(log, files, NativeFileSystem()), Outcome::Completed);
  job.Ended();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "ART/TANK.W3D");
  EXPECT_EQ(rows[0].readFrom, "!!!_mod.big");
  EXPECT_EQ(rows[0].alsoIn, "base.big, Patch.big");
  EXPECT_EQ(log.Texts().back(), "1 name is held by more than one.");
}

}  // namespace
}  // namespace quarnel
