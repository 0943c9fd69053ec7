/*
 * Builds complete DDS and TGA files as byte strings, a header followed by the pixels. The DXT
 * kinds share one colour block and differ in the alpha bytes before it. Strings holding zero bytes
 * are given their length, as they would otherwise end at the first zero.
 */
#include "pictures.h"

#include <cstdint>

namespace quarnel::testing {
namespace {

// Lowest byte first, as both DDS headers and masks need: 0x1007 becomes 07 10 00 00.
void Put32(std::string& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One 4 by 4 block: red (RGB565 0xF800) in the top rows, blue (0x001F) below.
std::string ColourBlock() {
  std::string block;
  block += std::string("\x00\xF8\x1F\x00", 4);  // colour 0 red, colour 1 blue, little-endian
  block += std::string("\x00\x00\x55\x55", 4);  // rows: 0, 0, then index 1 each
  return block;
}

}  // namespace

std::string DdsPicture(const std::string& kind) {
  // Searching back from position 0 can match only at the start, so this is a prefix test.
  const bool dxt = kind.rfind("DXT", 0) == 0;
  std::string bytes = "DDS ";
  Put32(bytes, 124);
  Put32(bytes, 0x1007);  // caps, height, width, pixel format
  Put32(bytes, 4);       // height
  Put32(bytes, 4);       // width
  Put32(bytes, 0);
  Put32(bytes, 0);
  Put32(bytes, 1);  // one mip level
  bytes += std::string(44, '\0');
  Put32(bytes, 32);
  if (dxt) {
    Put32(bytes, 0x4);
    bytes += kind;
    // Bit count and four masks, unused when a four-character code names the format.
    bytes += std::string(20, '\0');
  } else {
    const bool alpha = kind == "32-bit";
    Put32(bytes, alpha ? 0x41 : 0x40);
    Put32(bytes, 0);
    Put32(bytes, alpha ? 32 : 24);
    // Red, green and blue masks; stored little-endian, a pixel's bytes therefore run blue, green,
    // red.
    Put32(bytes, 0x00FF0000);
    Put32(bytes, 0x0000FF00);
    Put32(bytes, 0x000000FF);
    Put32(bytes, alpha ? 0xFF000000 : 0);
  }
  Put32(bytes, 0x1000);  // a texture
  bytes += std::string(16, '\0');
  if (kind == "DXT1") {
    bytes += ColourBlock();
  } else if (kind == "DXT3") {
    bytes += std::string(8, '\xFF') + ColourBlock();  // every pixel opaque
  } else if (kind == "DXT5") {
    // Alpha endpoints 255 and 0, then all-zero indexes that pick the first, so every pixel is
    // opaque.
    bytes += std::string("\xFF\x00", 2) + std::string(6, '\0') + ColourBlock();
  } else {
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        bytes += y < 2 ? std::string("\x00\x00\xFF", 3) : std::string("\xFF\x00\x00", 3);
        if (kind == "32-bit") bytes += '\xFF';
      }
    }
  }
  return bytes;
}

std::string TgaPicture(bool bottomUp, bool runLength) {
  std::string bytes("\0\0", 2);
  bytes += runLength ? '\x0A' : '\x02';
  bytes += std::string(9, '\0');
  bytes += std::string("\x04\x00\x04\x00\x18", 5);
  // Bit 0x20 puts the first row at the top.
  bytes += bottomUp ? '\x00' : '\x20';
  for (int row = 0; row < 4; ++row) {
    // Bottom-up files start with the picture's lowest row, so red belongs in file rows 2 and 3.
    const bool red = bottomUp ? row >= 2 : row < 2;
    const std::string pixel = red ? std::string("\x00\x00\xFF", 3) : std::string("\xFF\x00\x00", 3);
    if (runLength) {
      // The high bit marks a run and the low seven bits hold its length less one: 3 means 4.
      bytes += '\x83';  // four of one pixel
      bytes += pixel;
    } else {
      for (int x = 0; x < 4; ++x) bytes += pixel;
    }
  }
  return bytes;
}

}  // namespace quarnel::testing
