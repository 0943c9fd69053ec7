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
  // The tag to write, kArchiveTag or kBig4Tag; 0: the earlier archive's, else "BIGF".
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

// What a new archive made from a folder tree is told besides its name and the folder.
struct CreateOptions {
  // The tag to write, kArchiveTag or kBig4Tag; 0: "BIGF".
  std::int32_t tag = 0;
  // An archive of the family (a full path) whose tag, size field, mark, gap after the
  // directory and boundary the new one takes; empty: the layout of its extension's games.
  std::string like;
};
// Every regular file under `folder` (a full path), at any depth and hidden ones too, packed
// into the archive at `archivePath` (a full path), as a pack writes one: in the order Windows
// lists the tree, "\\" between folders, no link followed (each left out is named), a regular
// file there kept under its numbered backup name, no index written. A ".viv" gets the racing
// games' layout (16-byte boundaries, the size field big-endian as the length less the fill),
// any other name the strategy games' (no fill, the size field little-endian as the length). A
// name no unpack would write on both systems, or two that differ only in case, end the run
// before the archive is written, naming them.
Outcome CreateArchive(const std::string& archivePath, const std::string& folder,
                      const CreateOptions& options, OperationLog& log, LoggedFiles& files,
                      FileSystem& fs = NativeFileSystem());

}  // namespace quarnel
