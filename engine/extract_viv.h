// Unpacking an archive into a folder named after it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "file_system.h"
#include "operation_log.h"
#include "viv_format.h"

namespace quarnel {

// A damaged archive: a size or an entry that does not agree with the bytes there.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OpenedArchive {
  File file;
  std::int64_t length = 0;
  VivHeader header;
  DirectoryImage image;  // header and directory, cursor at the first entry
};

enum class HeadStatus { Read, NotAnArchive };

// Reads the header and directory. The tag is tested first; every size is checked against the
// archive's length before anything is allocated for it. Throws FormatError or FileError.
HeadStatus ReadArchiveHead(FileSystem& fs, const std::string& path, OpenedArchive& archive);

// Throws FormatError when the member's data does not lie inside the archive.
void CheckMemberRange(const OpenedArchive& archive, const VivEntry& entry);

Outcome ExtractVIV(const std::string& path, OperationLog& log, LoggedFiles& files,
                   FileSystem& fs = NativeFileSystem());

}  // namespace quarnel
