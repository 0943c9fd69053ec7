// Packing an unpacked folder back into an archive beside it.
#pragma once

#include <cstdint>
#include <string>

#include "quarnel/file_system.h"
#include "quarnel/operation_log.h"

namespace quarnel {

// What a pack may be told besides its index file.
struct PackOptions {
  // The archive to write (a full path), its backups beside it; empty: beside the folder, as
  // the index's name says.
  std::string archivePath;
  // The tag to write, kArchiveMagic or kBig4Magic; 0: the earlier archive's, else "BIGF".
  std::int32_t tag = 0;
  // Members in the order the index lists them, files it does not name after them; by default
  // in the order of their names.
  bool keepOrder = false;
};

Outcome PackVIV(const std::string& path, OperationLog& log, LoggedFiles& files,
                FileSystem& fs = NativeFileSystem());
// The same, writing the archive under `archivePath` (a full path) with its backups beside it.
Outcome PackVIVTo(const std::string& path, const std::string& archivePath, OperationLog& log,
                  LoggedFiles& files, FileSystem& fs = NativeFileSystem());
Outcome PackVIVWith(const std::string& path, const PackOptions& options, OperationLog& log,
                    LoggedFiles& files, FileSystem& fs = NativeFileSystem());

}  // namespace quarnel
