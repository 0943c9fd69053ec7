/*
 * Decodes DDS and TGA bytes into RGBA, four bytes a pixel, and names the pane that shows them.
 * ReadDdsHeader is the gate for DDS: it accepts only known formats, bounded sides and data long
 * enough for the picture, and DecodeDds relies on this when it reads without further checks.
 * Compressed DDS data goes to squish where the build has it, uncompressed pixels are taken apart
 * by their masks, and TGA goes to stb_image. A picture that cannot be decoded gives nullopt.
 */
#include "picture_decode.h"

#include <algorithm>
#include <cstring>

#include "member_table.h"

#ifdef QUARNEL_HAVE_SQUISH
#include <squish.h>
#endif

// The TGA decoder is compiled here, the only kind asked of it.
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace quarnel {
namespace {

constexpr std::size_t kDdsHeaderEnd = 128;
// Larger is no game's texture and would only cost memory.
constexpr int kLargestSide = 16384;

// Does not check the range: four bytes must exist from `at` on. Copying them avoids reading
// through a pointer that may not be aligned.
std::uint32_t Field(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);  // little-endian, as every system we build for
  return value;
}

std::size_t DataSize(const DdsHeader& h) {
  const auto blocks = [&](std::size_t bytes) {
    // Compressed data comes in blocks of 4 by 4 pixels, with part blocks counted whole: 5 by 5
    // pixels take 2 by 2 blocks, 32 bytes in DXT1 and 64 in the others.
    return static_cast<std::size_t>(std::max(1, (h.width + 3) / 4)) *
           static_cast<std::size_t>(std::max(1, (h.height + 3) / 4)) * bytes;
  };
  const auto pixels = static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height);
  switch (h.format) {
    case DdsFormat::kDxt1: return blocks(8);
    case DdsFormat::kDxt3:
    case DdsFormat::kDxt5: return blocks(16);
    case DdsFormat::kRgb32: return pixels * 4;
    case DdsFormat::kRgb24: return pixels * 3;
  }
  return 0;
}

// A channel by its mask, scaled to eight bits.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask, std::uint8_t none) {
  // Must come before the loop, which would find no set bit in an empty mask to stop at.
  if (mask == 0) return none;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const std::uint32_t top = mask >> shift;
  // Divides by the channel's own highest value, so full stays full: in a five-bit channel 31 gives
  // 255 and 16 gives 131.
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255u / top);
}

}  // namespace

bool IsDds(std::string_view bytes) { return bytes.substr(0, 4) == "DDS "; }

// Goes by the name because a TGA file has no signature at its start.
bool IsTgaName(std::string_view name) { return TypeOfName(name) == "TGA File"; }

std::optional<DdsHeader> ReadDdsHeader(std::string_view bytes) {
  // The length is tested before the first Field call, and covers every header field read below.
  // The header's own size, 124, and the four signature bytes make up the 128.
  if (!IsDds(bytes) || bytes.size() < kDdsHeaderEnd || Field(bytes, 4) != 124) return std::nullopt;
  DdsHeader h;
  const std::uint32_t height = Field(bytes, 12), width = Field(bytes, 16);
  // Compared while still unsigned: after the cast to int a huge side could be negative and pass an
  // upper limit.
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) {
    return std::nullopt;
  }
  h.width = static_cast<int>(width);
  h.height = static_cast<int>(height);
  const std::uint32_t flags = Field(bytes, 80);
  const std::string_view fourCc = bytes.substr(84, 4);
  // The four-letter code is looked at first, so it decides where both flags are set.
  if ((flags & 0x4) != 0) {
    if (fourCc == "DXT1") {
      h.format = DdsFormat::kDxt1;
    } else if (fourCc == "DXT3") {
      h.format = DdsFormat::kDxt3;
    } else if (fourCc == "DXT5") {
      h.format = DdsFormat::kDxt5;
    } else {
      return std::nullopt;
    }
  } else if ((flags & 0x40) != 0) {
    const std::uint32_t bits = Field(bytes, 88);
    if (bits != 32 && bits != 24) return std::nullopt;
    h.format = bits == 32 ? DdsFormat::kRgb32 : DdsFormat::kRgb24;
    for (int c = 0; c < 4; ++c) h.masks[c] = Field(bytes, 92 + 4 * static_cast<std::size_t>(c));
    // Channel then returns its fallback for alpha, 255, and the picture is opaque.
    if ((flags & 0x1) == 0) h.masks[3] = 0;  // no alpha in it
  } else {
    return std::nullopt;
  }
  // More data than needed is accepted, as smaller copies of the picture may follow the first.
  if (bytes.size() - kDdsHeaderEnd < DataSize(h)) return std::nullopt;
  return h;
}

const char* DdsFormatName(DdsFormat format) {
  switch (format) {
    case DdsFormat::kDxt1: return "DXT1";
    case DdsFormat::kDxt3: return "DXT3";
    case DdsFormat::kDxt5: return "DXT5";
    case DdsFormat::kRgb32: return "32-bit";
    case DdsFormat::kRgb24: return "24-bit";
  }
  return "";
}

bool IsCompressed(DdsFormat format) {
  return format == DdsFormat::kDxt1 || format == DdsFormat::kDxt3 || format == DdsFormat::kDxt5;
}

bool DecodesDxt() {
#ifdef QUARNEL_HAVE_SQUISH
  return true;
#else
  return false;
#endif
}

std::optional<DecodedPicture> DecodeDds(std::string_view bytes) {
  const std::optional<DdsHeader> h = ReadDdsHeader(bytes);
  if (!h) return std::nullopt;
  DecodedPicture picture{h->width, h->height, {}};
  const auto pixels = static_cast<std::size_t>(h->width) * static_cast<std::size_t>(h->height);
  picture.rgba.resize(pixels * 4);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + kDdsHeaderEnd;
  if (IsCompressed(h->format)) {
#ifdef QUARNEL_HAVE_SQUISH
    const int flags = h->format == DdsFormat::kDxt1   ? squish::kDxt1
                      : h->format == DdsFormat::kDxt3 ? squish::kDxt3
                                                      : squish::kDxt5;
    squish::DecompressImage(picture.rgba.data(), h->width, h->height, data, flags);
    return picture;
#else
    // Callers can learn this beforehand from DecodesDxt.
    return std::nullopt;
#endif
  }
  const std::size_t step = h->format == DdsFormat::kRgb32 ? 4 : 3;
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint32_t pixel = 0;
    // Copies only the pixel's own bytes. With three, the top byte stays zero, and the last pixel
    // does not read past the data.
    std::memcpy(&pixel, data + i * step, step);
    for (int c = 0; c < 4; ++c) {
      // The masks are held as red, green, blue, alpha, so the output has that order however the
      // file arranges its channels.
      picture.rgba[i * 4 + static_cast<std::size_t>(c)] =
          Channel(pixel, h->masks[c], c == 3 ? 255 : 0);
    }
  }
  return picture;
}

std::optional<DecodedPicture> DecodeTga(std::string_view bytes) {
  if (bytes.size() > 0x7fffffff) return std::nullopt;
  int width = 0, height = 0, channels = 0;
  // The last argument asks for four channels whatever the file holds, so the size of the result
  // does not depend on `channels`.
  stbi_uc* rgba =
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                            static_cast<int>(bytes.size()), &width, &height, &channels, 4);
  if (rgba == nullptr) return std::nullopt;
  DecodedPicture picture{width, height, {}};
  // Copied so that the decoder's buffer can go back through its own free function.
  picture.rgba.assign(rgba, rgba + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(rgba);
  return picture;
}

std::string PicturePaneName(int width, int height, std::string_view bytes) {
  std::string name =
      "Picture, " + std::to_string(width) + " by " + std::to_string(height) + " pixels";
  // Bytes that are no readable DDS add nothing, so a TGA's name ends with its size.
  if (const std::optional<DdsHeader> h = ReadDdsHeader(bytes)) {
    name += ", ";
    name += DdsFormatName(h->format);
  }
  return name;
}

}  // namespace quarnel
