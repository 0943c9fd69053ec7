// Every disk call failing in turn: nothing the user had is lost or changed, nothing is written
// outside the operation's folder, and no failure is reported as success.
#include <gtest/gtest.h>

#include "faulty_file_system.h"
#include "log_texts.h"
#include "quarnel/operations.h"
#include "quarnel/operations.h"
#include "recording_log.h"
#include "scenes.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::EditScene;
using testing::PackScene;
using testing::ReadWholeFile;
using testing::UnpackScene;

constexpr int kMostCalls = 2000;

// Call N failing alone or with every later call, on a disk with links and unnamed files and
// on one without them (as on FAT).
struct Variant {
  std::string what;
  bool sticky;
  bool withoutLinks;
};
const Variant kVariants[] = {{"call ", false, false},
                             {"from call ", true, false},
                             {"without links, call ", false, true},
                             {"without links, from call ", true, true}};

// Runs the operation on a fresh scene with disk call N failing, N from 1 until a run meets no
// failure, in every variant; `check` looks at each run's outcome, log and scene.
template <typename Scene, typename Check>
void FailEveryCall(Operation run, std::string Scene::*path, Check check) {
  for (const Variant& variant : kVariants) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(variant.what + std::to_string(n));
      ASSERT_LT(n, kMostCalls);
      Scene scene;
      testing::RecordingLog log;
      LoggedFiles files;
      testing::FaultyFileSystem disk(n, variant.sticky);
      if (variant.withoutLinks) disk.WithoutLinks();
      const Outcome outcome = run(scene.*path, log, files, disk);
      check(scene, log, outcome, disk.Failed(), variant.sticky);
      if (!disk.Failed()) break;
    }
  }
}

// A run that met a failure says so with its last line, and never that it was done.
void CheckFailed(const testing::RecordingLog& log, Outcome outcome, const char* done) {
  EXPECT_EQ(outcome, Outcome::Failed);
  for (const auto& line : log.lines) EXPECT_NE(line.text, done);
}

TEST(FaultInjection, UnpackSurvivesEveryFailingDiskCall) {
  FailEveryCall<UnpackScene>(ExtractVIV, &UnpackScene::archive,
                             [](const UnpackScene& scene, const testing::RecordingLog& log,
                                Outcome outcome, bool failed, bool) {
                               scene.CheckAftermath();
                               if (!failed) {
                                 EXPECT_EQ(outcome, Outcome::Completed);
                                 return;
                               }
                               CheckFailed(log, outcome, testing::kUnpackDone);
                               EXPECT_EQ(log.lines.back().text, testing::kUnpackFatal);
                             });
}

// A pack or an edit whose run met a failure: the earlier archive is kept, the new one stays
// only where the log says so, a hidden one only where removing it failed too.
template <typename Scene>
void CheckPlacementFailed(const Scene& scene, const testing::RecordingLog& log, Outcome outcome,
                          bool sticky, const char* done, const char* fatal) {
  CheckFailed(log, outcome, done);
  const std::string& last = log.lines.back().text;
  EXPECT_TRUE(last == fatal || last.rfind("*** ERROR: ", 0) == 0) << last;
  const bool named = last.find(scene.dir / "_TEMPVIV.$$$") != std::string::npos;
  scene.CheckAftermath(named, sticky || last.find(scene.dir / ".quarnel-") != std::string::npos);
}

TEST(FaultInjection, PackSurvivesEveryFailingDiskCall) {
  FailEveryCall<PackScene>(PackVIV, &PackScene::index,
                           [](const PackScene& scene, const testing::RecordingLog& log,
                              Outcome outcome, bool failed, bool sticky) {
                             if (failed) {
                               return CheckPlacementFailed(scene, log, outcome, sticky,
                                                           testing::kPackDone, testing::kPackFatal);
                             }
                             EXPECT_EQ(outcome, Outcome::Completed);
                             EXPECT_EQ(ReadWholeFile(scene.dir / "CAR.viv"), scene.expected);
                             EXPECT_EQ(ReadWholeFile(scene.dir / "CAR_0002.viv"),
                                       "the earlier archive");
                           });
}

TEST(FaultInjection, AnEditSurvivesEveryFailingDiskCall) {
  FailEveryCall<EditScene>(EditScene::Edit, &EditScene::archive,
                           [](const EditScene& scene, const testing::RecordingLog& log,
                              Outcome outcome, bool failed, bool sticky) {
                             if (failed) {
                               return CheckPlacementFailed(scene, log, outcome, sticky,
                                                           testing::kSaveDone, testing::kSaveFatal);
                             }
                             EXPECT_EQ(outcome, Outcome::Completed);
                             EXPECT_EQ(ReadWholeFile(scene.archive), scene.expected);
                             EXPECT_EQ(ReadWholeFile(scene.dir / "car_0002.viv"), scene.before);
                           });
}

}  // namespace
}  // namespace quarnel
