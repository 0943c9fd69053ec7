// A child process that runs an operation and is killed at one of its disk calls.
#pragma once

#include <string>

namespace quarnel::testing {

// Runs "pack", "unpack" or "edit" (the edit scene's) on `path` in a child process killed outright
// at disk call k (on a disk without links and unnamed files if asked); true once it was killed
// there.
bool KilledAtCall(int k, bool withoutLinks, const std::string& operation, const std::string& path);

// What the child does: the operation, through a test layer that kills the process at call k.
void RunUntilKilled(int k, bool withoutLinks, const std::string& operation, const std::string& path,
                    void (*kill)());

}  // namespace quarnel::testing
