/*
 * Runs one operation over a test disk layer whose hook calls "kill" once the call count equals k;
 * a run with fewer calls ends normally. Any operation name besides "pack" and "edit" means unpack.
 */
#include "crash.h"

#include "quarnel/extract_viv.h"
#include "faulty_file_system.h"
#include "quarnel/pack_viv.h"
#include "recording_log.h"
#include "scenes.h"

namespace quarnel::testing {

void RunUntilKilled(int k, bool withoutLinks, const std::string& operation, const std::string& path,
                    void (*kill)()) {
  RecordingLog log;
  LoggedFiles files;
  FaultyFileSystem disk;
  if (withoutLinks) disk.WithoutLinks();
  disk.onCall = [&](const char*) {
    if (disk.Calls() == k) kill();
  };
  const Operation run = operation == "pack"   ? PackVIV
                        : operation == "edit" ? EditScene::Edit
                                              : ExtractVIV;
  run(path, log, files, disk);
}

}  // namespace quarnel::testing
