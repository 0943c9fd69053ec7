// The Windows disk layer's copy of a range between two open files.
#pragma once

#include <cstdint>

#include "quarnel/file_system.h"

namespace quarnel {

// From this length on, a copy reads its source past the system's cache.
inline constexpr std::int64_t kLargeCopy = std::int64_t{2} << 20;

void CopyLarge(FileSystem& fs, const File& from, std::int64_t fromOffset, const File& to,
               std::int64_t toOffset, std::int64_t length);

}  // namespace quarnel
