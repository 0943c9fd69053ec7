// Operations killed at every disk call, in a child process: nothing the user had is lost, and
// no file stands cut short under its own name.
#include "crash.h"

#include <gtest/gtest.h>

#include "faulty_file_system.h"
#include "quarnel/operations.h"
#include "disk_helpers.h"
#include "quarnel/operations.h"
#include "recording_log.h"
#include "scenes.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::EditScene;
using testing::kArchiveMembers;
using testing::Member;
using testing::NamesIn;
using testing::PackScene;
using testing::ReadWholeFile;
using testing::UnpackScene;
using testing::WriteWholeFile;

// The disk calls of a run that nothing stops, with unnamed files or without them.
template <typename Scene>
int CallsOfAWholeRun(Operation run, std::string Scene::*path, bool unnamed) {
  Scene scene;
  testing::RecordingLog log;
  LoggedFiles files;
  testing::FaultyFileSystem counter;
  if (!unnamed) counter.WithoutLinks();
  EXPECT_EQ(run(scene.*path, log, files, counter), Outcome::Completed);
  return counter.Calls();
}

// Killed at any disk call, with unnamed files and without them, the run loses nothing and
// leaves at most a hidden staging file: the new archive has no name the user sees until it is
// whole.
template <typename Scene>
void KillAtEveryCall(Operation run, std::string Scene::*path, const std::string& operation) {
  for (const bool unnamed : {true, false}) {
    const int total = CallsOfAWholeRun<Scene>(run, path, unnamed);
    ASSERT_GT(total, 10);
    for (int k = 1; k <= total; ++k) {
      SCOPED_TRACE((unnamed ? "unnamed files, killed at call " : "named staging, killed at call ") +
                   std::to_string(k));
      Scene scene;
      ASSERT_TRUE(testing::KilledAtCall(k, !unnamed, operation, scene.*path));
      scene.CheckAftermath(false, true);
    }
  }
}

TEST(CrashTest, APackKilledAtAnyStepLosesNothing) {
  KillAtEveryCall<PackScene>(PackVIV, &PackScene::index, "pack");
}

// The archive's name holds the earlier archive or the edited one, and the earlier one is kept
// under its backup name.
TEST(CrashTest, AnEditKilledAtAnyStepLosesNothing) {
  KillAtEveryCall<EditScene>(EditScene::Edit, &EditScene::archive, "edit");
}

// Killed at any disk call, with unnamed files and without them (as on FAT), an unpack leaves
// no member and no index cut short under its own name: at most a hidden staging file. The next
// unpack clears that away and completes every member, and a pack carries nothing of ours.
TEST(CrashTest, AnUnpackKilledAtAnyStepLeavesNoShortFile) {
  for (const bool unnamed : {true, false}) {
    const int total = CallsOfAWholeRun<UnpackScene>(ExtractVIV, &UnpackScene::archive, unnamed);
    for (int k = 1; k <= total; ++k) {
      SCOPED_TRACE((unnamed ? "unnamed files, killed at call " : "named staging, killed at call ") +
                   std::to_string(k));
      UnpackScene scene;
      const std::string index = scene.dir / "car/car.idx";
      WriteWholeFile(index, "the old index");
      ASSERT_TRUE(testing::KilledAtCall(k, !unnamed, "unpack", scene.archive));
      scene.CheckAftermath();
      const std::string indexBytes = ReadWholeFile(index);
      EXPECT_TRUE(indexBytes == "the old index" || indexBytes.rfind("INDX", 0) == 0) << indexBytes;
      testing::RecordingLog log;
      LoggedFiles files;
      ASSERT_EQ(ExtractVIV(scene.archive, log, files), Outcome::Completed);
      scene.CheckAftermath();
      for (const Member& m : kArchiveMembers)
        EXPECT_TRUE(fs::exists(scene.dir / ("car/" + m.name))) << m.name;
      for (const std::string& name : NamesIn(scene.dir / "car"))
        EXPECT_FALSE(IsStagingName(name)) << name;
      ASSERT_EQ(PackVIV(index, log, files), Outcome::Completed);
      for (const VivEntry& entry : testing::DirectoryOf(scene.dir / "car.viv")) {
        EXPECT_FALSE(IsStagingName(entry.Name)) << entry.Name;
      }
    }
  }
}

}  // namespace
}  // namespace quarnel
