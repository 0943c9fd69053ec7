/*
 * Runs one named operation on a disk layer that counts its calls, and calls `kill` when the count
 * reaches k. If the run ends first, it reports the outcome instead.
 */
#include "crash.h"

#include <cstdio>
#include <cstdlib>

#include "quarnel/operations.h"
#include "faulty_file_system.h"
#include "quarnel/operations.h"
#include "recording_log.h"
#include "scenes.h"

namespace quarnel::testing {

void RunUntilKilled(int k, bool withoutLinks, const std::string& operation, const std::string& path,
                    void (*kill)()) {
  RecordingLog log;
  LoggedFiles files;
  FaultyFileSystem disk;
  if (withoutLinks) disk.WithoutLinks();
  // Set before the run so that call 1 counts too; a k below 1 or past the run's last call never
  // fires.
  disk.onCall = [&](const char*) {
    if (disk.Calls() == k) kill();
  };
  // Any name but "pack" and "edit" unpacks.
  const Operation run = operation == "pack"   ? PackVIV
                        : operation == "edit" ? EditScene::Edit
                                              : ExtractVIV;
  run(path, log, files, disk);
  // Not killed: the run took another way than the one counted; the test says so, and this
  // says where it went.
  const char* report = std::getenv("QUARNEL_CRASH_REPORT");
  // Stays null when the variable is unset or the file cannot be opened, and stderr serves instead.
  std::FILE* to = report != nullptr ? std::fopen(report, "w") : nullptr;
  // With k = 12 and a run of 11 calls, this says "call 11 of 12".
  std::fprintf(to != nullptr ? to : stderr, "the %s ended at call %d of %d, not killed: %s %s\n",
               operation.c_str(), disk.Calls(), k,
               log.Texts().empty() ? "" : log.Texts().back().c_str(),
               log.reasons.empty() ? "" : log.reasons.back().c_str());
  if (to != nullptr) std::fclose(to);
}

}  // namespace quarnel::testing
