// Unpacking an archive into a folder named after it.
#pragma once

#include <string>
#include <vector>

#include "quarnel/file_system.h"
#include "quarnel/operation_log.h"

namespace quarnel {

// Never throws: every failure ends in a line of the log.
Outcome ExtractVIV(const std::string& path, OperationLog& log, LoggedFiles& files,
                   FileSystem& fs = NativeFileSystem());

// The members whose names match any of `patterns` (see MatchesPattern; every member where none
// is given) written into `folder` (a full path; empty: the folder an unpack would make), as an
// unpack writes them but with no index: member folders made inside it, never through a link,
// no file there overwritten. A pattern that matches nothing, or a chosen name an unpack
// refuses, ends the run before anything is written. Never throws.
Outcome ExtractVIVMembers(const std::string& path, const std::vector<std::string>& patterns,
                          const std::string& folder, OperationLog& log, LoggedFiles& files,
                          FileSystem& fs = NativeFileSystem());

}  // namespace quarnel
