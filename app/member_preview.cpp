#include "member_preview.h"

#include <algorithm>
#include <array>

#include "quarnel/operations.h"

namespace quarnel {
namespace {

std::string Suffix(std::string_view name) {
  const std::size_t cut = name.find_last_of("\\/.");
  if (cut == std::string_view::npos || name[cut] != '.') return {};
  return UpperCase(name.substr(cut + 1));
}

bool OneOf(const std::string& suffix, std::initializer_list<const char*> suffixes) {
  return std::any_of(suffixes.begin(), suffixes.end(), [&](const char* s) { return suffix == s; });
}

bool StartsWith(std::string_view bytes, std::string_view signature) {
  return bytes.substr(0, signature.size()) == signature;
}

// No NUL and hardly a control byte but tab and line ends: a text in any 8-bit code.
bool ReadsAsText(std::string_view bytes) {
  std::size_t odd = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return false;
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') ++odd;
  }
  return odd * 20 <= bytes.size();
}

// The bytes 0x80 to 0x9F, where Windows-1252 differs from Latin-1; 0 where it has no
// character, shown as the replacement character.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(std::string& text, char16_t unit) {
  if (unit < 0x80) {
    text += static_cast<char>(unit);
  } else if (unit < 0x800) {
    text += static_cast<char>(0xC0 | unit >> 6);
    text += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | unit >> 12);
    text += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

}  // namespace

PreviewKind PreviewKindOf(std::string_view name, std::string_view firstBytes, std::int64_t size) {
  const std::string suffix = Suffix(name);
  const bool pictureSignature =
      StartsWith(firstBytes, "\x89PNG\r\n\x1a\n") || StartsWith(firstBytes, "BM") ||
      StartsWith(firstBytes, "\xFF\xD8\xFF") || StartsWith(firstBytes, "GIF8");
  if ((pictureSignature ||
       OneOf(suffix, {"PNG", "BMP", "JPG", "JPEG", "TGA", "GIF", "TIF", "TIFF", "WEBP", "ICO"})) &&
      size <= kImagePreviewBytes)
    return PreviewKind::kImage;
  if (OneOf(suffix, {"TXT", "INI", "CFG", "XML", "JSON", "LUA", "BAT", "CSV", "LOG", "HTM", "HTML",
                     "CSS", "INF", "STR", "WND", "MD", "NFO"}))
    return PreviewKind::kText;
  return !firstBytes.empty() && ReadsAsText(firstBytes) ? PreviewKind::kText : PreviewKind::kHex;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else if (byte < 0xA0) {
      const char16_t unit = kHigh[byte - 0x80];
      AppendUtf8(text, unit == 0 ? u'\uFFFD' : unit);
    } else {
      AppendUtf8(text, byte);
    }
  }
  return text;
}

std::string HexLines(std::string_view bytes, std::int64_t offset) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t line = 0; line < bytes.size(); line += 16) {
    const std::uint64_t at = static_cast<std::uint64_t>(offset) + line;
    for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(at >> shift) & 0xF];
    text += ' ';
    const std::string_view row = bytes.substr(line, 16);
    for (std::size_t i = 0; i < 16; ++i) {
      text += i == 8 ? "  " : " ";
      if (i < row.size()) {
        const auto byte = static_cast<unsigned char>(row[i]);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
      } else {
        text += "  ";
      }
    }
    text += "  ";
    for (const char c : row) text += c >= 0x20 && c < 0x7F ? c : '.';
    text += '\n';
  }
  return text;
}

}  // namespace quarnel
