// What a file handed over by the desktop (dropped, opened with, or named on a command line)
// is: one rule for both windows and the driver.
#pragma once

#include <string>

#include "quarnel/file_system.h"

namespace quarnel {

// An archive by its extension ".viv" in any case, or by the tag "BIGF" at its start; an index
// file by its extension ".idx" in any case.
enum class DesktopFile { Archive, Index, Missing, Other };
DesktopFile ClassifyDesktopFile(FileSystem& fs, const std::string& path);

}  // namespace quarnel
