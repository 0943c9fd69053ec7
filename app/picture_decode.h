// The games' own pictures, decoded the same way for both windows where the system's readers
// lack them: TGA (any origin, run-length or not, with or without its footer) through
// stb_image, and DDS (DXT1, DXT3, DXT5 through libsquish where the build has it; uncompressed
// 32- and 24-bit by its masks), its first mip level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // straight RGBA, the top row first
};

enum class DdsFormat { kDxt1, kDxt3, kDxt5, kRgb32, kRgb24 };
struct DdsHeader {
  int width = 0;
  int height = 0;
  DdsFormat format = DdsFormat::kDxt1;
  std::uint32_t masks[4] = {};  // red, green, blue, alpha, for the uncompressed kinds
};
// A DDS picture's header where the bytes begin with one of the kinds above, and hold its first
// mip level whole.
std::optional<DdsHeader> ReadDdsHeader(std::string_view bytes);
const char* DdsFormatName(DdsFormat format);  // "DXT5", "32-bit"
bool IsCompressed(DdsFormat format);

// Whether this build decodes DXT itself (Windows asks its imaging component instead).
bool DecodesDxt();
std::optional<DecodedPicture> DecodeDds(std::string_view bytes);
std::optional<DecodedPicture> DecodeTga(std::string_view bytes);
// Whether the member is one of these by its name or its first bytes.
bool IsDds(std::string_view bytes);
bool IsTgaName(std::string_view name);

// The pane's name for a picture: "Picture, 64 by 32 pixels" and, for a DDS, ", DXT5".
std::string PicturePaneName(int width, int height, std::string_view bytes);

}  // namespace quarnel
