// Many small files written at once on Windows, in the fewest calls that keep each file whole or
// absent under its name. Private to the disk layer.
#pragma once

#include <span>
#include <vector>

#include "quarnel/file_system.h"

namespace quarnel {

// The files in order until the first the batch did not finish, which the caller writes call
// by call, so that a failure is told as it is everywhere else. Nothing gets its name unless
// `source` was still as `unchanged` says after all of them were read.
std::vector<LinkResult> WriteNewFilesAtOnce(FileSystem& fs, const File& source,
                                            const FileStamp& unchanged, const Folder& folder,
                                            std::span<const NewFile> files);

}  // namespace quarnel
