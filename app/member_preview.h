// What the archive view's preview shows of a member, decided once for both windows: text,
// a picture, or the first bytes in hex; and the text it shows, from no more bytes than fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel {

enum class PreviewKind { kText, kImage, kHex };

// The bytes a preview reads at most: a text's first pages, a picture whole up to a size
// that a decoder takes in a moment, the hex view's first lines.
inline constexpr std::size_t kTextPreviewBytes = std::size_t{64} << 10;
inline constexpr std::int64_t kImagePreviewBytes = std::int64_t{32} << 20;
inline constexpr std::size_t kHexPreviewBytes = std::size_t{4} << 10;
// Enough of any member to tell its kind.
inline constexpr std::size_t kSniffBytes = 512;

// By the name's suffix, then by the first bytes: a picture's signature, or bytes that read as
// text. A picture the front end cannot decode is shown in hex.
PreviewKind PreviewKindOf(std::string_view name, std::string_view firstBytes, std::int64_t size);
// Windows-1252, the 8-bit text of the games' files, as UTF-8; line ends as they are.
std::string Windows1252ToUtf8(std::string_view bytes);

// What a text's bytes are read as: UTF-8 where they are valid UTF-8 (a sequence cut at their
// end allowed) and hold a byte over 0x7F; UTF-16 where they begin with its byte-order mark;
// else Windows-1252, the games' own.
enum class TextEncoding { kWindows1252, kUtf8, kUtf16 };
TextEncoding EncodingOf(std::string_view bytes);
const char* EncodingName(TextEncoding encoding);  // "UTF-8"
// The bytes as UTF-8 text, read in `encoding` (a UTF-16 text without its mark).
std::string TextAsUtf8(std::string_view bytes, TextEncoding encoding);
// The pane's name for a text: "Text, UTF-8".
std::string TextPaneName(TextEncoding encoding);
// "00000000  42 49 47 46 00 00 ...  BIGF..": sixteen bytes a line, from `offset`.
std::string HexLines(std::string_view bytes, std::int64_t offset = 0);

}  // namespace quarnel
