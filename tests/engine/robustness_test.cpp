// Every disk call failing in turn: nothing the user had is lost or changed, nothing is written
// outside the operation's folder, and no failure is reported as success.
#include <gtest/gtest.h>

#include "faulty_file_system.h"
#include "quarnel/extract_viv.h"
#include "quarnel/pack_viv.h"
#include "recording_log.h"
#include "scenes.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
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

TEST(FaultInjection, UnpackSurvivesEveryFailingDiskCall) {
  for (const Variant& variant : kVariants) {
    const bool sticky = variant.sticky;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(variant.what + std::to_string(n));
      ASSERT_LT(n, kMostCalls);
      UnpackScene scene;
      testing::RecordingLog log;
      LoggedFiles files;
      testing::FaultyFileSystem disk(n, sticky);
      if (variant.withoutLinks) disk.WithoutLinks();
      const Outcome outcome = ExtractVIV(scene.archive, log, files, disk);
      scene.CheckAftermath();
      if (!disk.Failed()) {
        EXPECT_EQ(outcome, Outcome::Completed);
        break;
      }
      EXPECT_EQ(outcome, Outcome::Failed);
      EXPECT_EQ(log.lines.back().text,
                "FATAL ERROR:  unknown error occured in extracting process ...");
      for (const auto& line : log.lines) EXPECT_NE(line.text, "All files processed.");
    }
  }
}

TEST(FaultInjection, PackSurvivesEveryFailingDiskCall) {
  for (const Variant& variant : kVariants) {
    const bool sticky = variant.sticky;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(variant.what + std::to_string(n));
      ASSERT_LT(n, kMostCalls);
      PackScene scene;
      testing::RecordingLog log;
      LoggedFiles files;
      testing::FaultyFileSystem disk(n, sticky);
      if (variant.withoutLinks) disk.WithoutLinks();
      const Outcome outcome = PackVIV(scene.index, log, files, disk);
      if (!disk.Failed()) {
        EXPECT_EQ(outcome, Outcome::Completed);
        EXPECT_EQ(ReadWholeFile(scene.dir / "CAR.viv"), scene.expected);
        EXPECT_EQ(ReadWholeFile(scene.dir / "CAR_0002.viv"), "the earlier archive");
        break;
      }
      EXPECT_EQ(outcome, Outcome::Failed);
      const std::string& last = log.lines.back().text;
      EXPECT_TRUE(last == "Fatal Error occured in generating viv-file process ..." ||
                  last.rfind("*** ERROR: ", 0) == 0)
          << last;
      for (const auto& line : log.lines) {
        EXPECT_NE(line.text, "All files imported and Viv-file written to disk.");
      }
      // The new archive stays only where the log says so; a hidden one only where removing it
      // failed too.
      const bool named = last.find(scene.dir / "_TEMPVIV.$$$") != std::string::npos;
      scene.CheckAftermath(named,
                           sticky || last.find(scene.dir / ".quarnel-") != std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quarnel
