// Packing an unpacked folder back into an archive beside it.
#pragma once

#include <string>

#include "quarnel/file_system.h"
#include "quarnel/operation_log.h"

namespace quarnel {

Outcome PackVIV(const std::string& path, OperationLog& log, LoggedFiles& files,
                FileSystem& fs = NativeFileSystem());
// The same, writing the archive under `archivePath` (a full path) with its backups beside it.
Outcome PackVIVTo(const std::string& path, const std::string& archivePath, OperationLog& log,
                  LoggedFiles& files, FileSystem& fs = NativeFileSystem());

}  // namespace quarnel
