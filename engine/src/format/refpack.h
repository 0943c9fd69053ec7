// The games' RefPack compression: the stream's header and its four kinds of command, read and
// written, and the "EAR\0" wrapper the strategy games' maps put around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

// How a member's bytes are compressed, so that new bytes can be compressed the same way.
struct RefPackForm {
  // The first byte of the stream: 0x10, with 0x80 for four-byte sizes and 0x01 where the
  // compressed size comes before the unpacked one.
  std::uint8_t flags = 0x10;
  bool ear = false;  // wrapped in "EAR\0" and the unpacked size, little-endian
};

struct RefPackHead {
  RefPackForm form;
  std::size_t headerSize = 0;  // the wrapper's and the stream's header
  std::uint64_t unpackedSize = 0;
};

// The longest header, wrapper included: as many bytes as ReadRefPackHead may look at.
inline constexpr std::size_t kLongestRefPackHead = 16;

// Whether `bytes` (the first of a member of `storedSize` bytes) begin as a RefPack stream does,
// and what the header says. Nothing where they do not, or where the size it states is more
// than any stream of that length can give.
std::optional<RefPackHead> ReadRefPackHead(std::string_view bytes, std::uint64_t storedSize);

// The whole stream, header and all, decoded into `out`; false, and `out` unspecified, where a
// command runs past the input or past the size the header states, or the stream ends short
// of it.
bool DecodeRefPack(std::string_view stored, std::string& out);

// `data` compressed in the form given (four-byte sizes where the data needs them).
std::string EncodeRefPack(std::string_view data, RefPackForm form = {});

}  // namespace quarnel
