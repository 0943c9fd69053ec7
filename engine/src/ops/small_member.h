#pragma once

#include <cstdint>

namespace quarnel {

// A member of at most this many bytes is small: an unpack writes many of them at a time, a pack
// reads one and writes it with its fill in one go. Above it, the kernel's copy pays.
inline constexpr std::int64_t kSmallMember = 64 * 1024;

}  // namespace quarnel
