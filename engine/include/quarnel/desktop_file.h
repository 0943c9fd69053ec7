// What a file handed over by the desktop (dropped, opened with, or named on a command line)
// is: one rule for both windows and the driver.
#pragma once

#include <string>

#include <string_view>

#include "quarnel/file_system.h"
#include "quarnel/paths.h"

namespace quarnel {

// An archive by its extension ".viv" in any case, or by the tag "BIGF" or "BIG4" at its start;
// an index file by its extension ".idx" in any case.
enum class DesktopFile { Archive, Index, Missing, Other };
DesktopFile ClassifyDesktopFile(FileSystem& fs, const std::string& path);
// The same rule by the name alone, for a file that is not there or not read: Other where only
// its bytes could tell.
DesktopFile ClassifyByName(std::string_view path, const PathRules& rules = kNativeRules);

}  // namespace quarnel
