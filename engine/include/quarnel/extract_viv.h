// Unpacking an archive into a folder named after it.
#pragma once

#include <string>

#include "quarnel/file_system.h"
#include "quarnel/operation_log.h"

namespace quarnel {

// Never throws: every failure ends in a line of the log.
Outcome ExtractVIV(const std::string& path, OperationLog& log, LoggedFiles& files,
                   FileSystem& fs = NativeFileSystem());

}  // namespace quarnel
