// The real disk with some of what it offers taken away, for the tests: each fallback can be
// tried on any machine. Each system's disk layer implements it.
#pragma once

#include <functional>
#include <memory>

#include "quarnel/file_system.h"

namespace quarnel {

// What the real disk may lack: a kernel without openat2, a file system without unnamed
// files, links or no-replace renames.
struct NativeFeatures {
  bool beneathLookup = true;
  bool unnamedFiles = true;
  bool links = true;
  bool renameNoReplace = true;
  bool linkByDescriptor = true;  // an unnamed file named through its descriptor, not /proc
  bool batchedCalls = true;      // many small files written through one queue of calls
};
// A test's ways into the batches of many small files, where the system has them: `step` is
// called between the steps of a batch ("start", "read", "written"); `ringCallWorks` is asked
// before each submit and each wait on the ring ("submit", "wait"), false failing that call.
struct BatchHooks {
  std::function<void(const char* step)> step;
  std::function<bool(const char* call)> ringCallWorks;
  unsigned crewSize = 0;  // the batch's crew: 0 as the machine decides, 1 none
};
std::unique_ptr<FileSystem> MakeNativeFileSystem(const NativeFeatures& features,
                                                 BatchHooks hooks = {});

}  // namespace quarnel
