/*
 * Decides whether a member's first bytes show as a picture, text or hex, and turns them into the
 * UTF-8 that the pane shows. PreviewKindOf picks the pane; for text, EncodingOf picks the reading
 * and TextAsUtf8 converts by it, without checking the bytes again, so both should be given the
 * same bytes. The input may be only the front of a longer member: a character cut by its end
 * passes the UTF-8 check and is left out of the converted text. Nothing is remembered between
 * calls.
 */
#include "member_preview.h"

#include <algorithm>
#include <array>

#include "quarnel/operations.h"

namespace quarnel {
namespace {

// The last separator or dot decides. In "a.b\readme" that is the separator, so a dot in a folder's
// name gives no suffix.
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
  // At most one odd byte in twenty: of 512 bytes, 25 pass (500) and 26 do not (520). Empty input
  // passes too, so PreviewKindOf tests for it first.
  return odd * 20 <= bytes.size();
}

// The bytes 0x80 to 0x9F, where Windows-1252 differs from Latin-1; 0 where it has no
// character, shown as the replacement character.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes one code point in one to four bytes: 0x20AC becomes E2 82 AC. Surrogates are not refused
// here, so Utf16ToUtf8 has to replace the lone ones before it calls.
void AppendUtf8(std::string& text, char32_t unit) {
  if (unit < 0x80) {
    text += static_cast<char>(unit);
  } else if (unit < 0x800) {
    text += static_cast<char>(0xC0 | unit >> 6);
    text += static_cast<char>(0x80 | (unit & 0x3F));
  } else if (unit < 0x10000) {
    text += static_cast<char>(0xE0 | unit >> 12);
    text += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | unit >> 18);
    text += static_cast<char>(0x80 | (unit >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

bool HasUtf16Mark(std::string_view bytes) {
  return StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF");
}

// Valid UTF-8, where a sequence its end cuts short counts as valid so far.
bool ValidUtf8UpToItsEnd(std::string_view bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char lead = b[i];
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range, as the standard has it
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // C0 and C1 are left to the refusal below: they could only begin a two-byte form of a code
      // that one byte holds.
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // A lower second byte would spell a code under 0x800, which has a shorter form. The bound
      // for F0 does the same for codes under 0x10000, and the one for F4 keeps codes at 0x10FFFF
      // or less.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      // The bytes before the cut have been checked by now: E2 82 at the end passes, E2 28 does
      // not.
      if (i + k == n) return true;  // cut at the end of what was read
      const unsigned char c = b[i + k];
      if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

// Expects the byte-order mark: the first two bytes are skipped, and anything but FF FE there means
// big-endian. An odd byte at the end is left out.
std::string Utf16ToUtf8(std::string_view bytes) {
  const bool little = StartsWith(bytes, "\xFF\xFE");
  std::string text;
  const auto unitAt = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]),
               b = static_cast<unsigned char>(bytes[i + 1]);
    return little ? (b << 8 | a) : (a << 8 | b);
  };
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const char32_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 3 >= bytes.size()) break;  // a pair cut at the end
      const char32_t next = unitAt(i + 2);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is 0x1F600.
        AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        i += 2;
        continue;
      }
      // Only the first half is replaced. The unit after it has not been consumed, so the loop
      // reads it next in its own right.
      AppendUtf8(text, 0xFFFD);
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      AppendUtf8(text, 0xFFFD);
    } else {
      AppendUtf8(text, unit);
    }
  }
  return text;
}

}  // namespace

PreviewKind PreviewKindOf(std::string_view name, std::string_view firstBytes, std::int64_t size) {
  const std::string suffix = Suffix(name);
  const bool pictureSignature = StartsWith(firstBytes, "\x89PNG\r\n\x1a\n") ||
                                StartsWith(firstBytes, "BM") ||
                                StartsWith(firstBytes, "\xFF\xD8\xFF") ||
                                StartsWith(firstBytes, "GIF8") || StartsWith(firstBytes, "DDS ");
  // A signature is enough whatever the suffix says, and a suffix whatever the bytes say. A picture
  // over the size limit goes on to the tests below, where a NUL among its first bytes usually
  // leads it to hex.
  if ((pictureSignature || OneOf(suffix, {"PNG", "BMP", "JPG", "JPEG", "TGA", "DDS", "GIF", "TIF",
                                          "TIFF", "WEBP", "ICO"})) &&
      size <= kImagePreviewBytes)
    return PreviewKind::kImage;
  // Has to come before ReadsAsText, which refuses the zero bytes that plain Latin letters have in
  // UTF-16.
  if (HasUtf16Mark(firstBytes)) return PreviewKind::kText;
  if (OneOf(suffix, {"TXT", "INI", "CFG", "XML", "JSON", "LUA", "BAT", "CSV", "LOG", "HTM", "HTML",
                     "CSS", "INF", "STR", "WND", "MD", "NFO"}))
    return PreviewKind::kText;
  return !firstBytes.empty() && ReadsAsText(firstBytes) ? PreviewKind::kText : PreviewKind::kHex;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string text;
  // Only a first guess at the length: a byte over 0x7F grows to two or three, and the string grows
  // further where there are many.
  text.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else if (byte < 0xA0) {
      const char16_t unit = kHigh[byte - 0x80];
      AppendUtf8(text, unit == 0 ? u'\uFFFD' : unit);
    } else {
      // From 0xA0 on the byte is the code point itself: 0xE9 becomes C3 A9.
      AppendUtf8(text, byte);
    }
  }
  return text;
}

TextEncoding EncodingOf(std::string_view bytes) {
  if (HasUtf16Mark(bytes)) return TextEncoding::kUtf16;
  const bool high = std::any_of(bytes.begin(), bytes.end(),
                                [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
  // Pure ASCII reads the same both ways and is named Windows-1252, so the UTF-8 check runs only
  // where a high byte was found.
  return high && ValidUtf8UpToItsEnd(bytes) ? TextEncoding::kUtf8 : TextEncoding::kWindows1252;
}

const char* EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8: return "UTF-8";
    case TextEncoding::kUtf16: return "UTF-16";
    default: return "Windows-1252";
  }
}

std::string TextAsUtf8(std::string_view bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8: {
      // A sequence cut at the end of what was read is left out: the last lead byte among the
      // last three, where its sequence runs past the end.
      std::size_t end = bytes.size();
      for (std::size_t k = 1; k <= 3 && k <= bytes.size(); ++k) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - k]);
        if ((c & 0xC0) == 0x80) continue;
        // For a text ending in E2 82, k = 1 skips the continuation byte and k = 2 finds a lead
        // that needs three bytes, so two are cut. With E2 82 AC the lead is found at k = 3 and
        // nothing is cut. Three steps back are enough, as a cut sequence has at most three bytes.
        if (c >= 0xC0 && (c >= 0xF0 ? 4u : c >= 0xE0 ? 3u : 2u) > k) end = bytes.size() - k;
        break;
      }
      return std::string(bytes.substr(0, end));
    }
    case TextEncoding::kUtf16: return Utf16ToUtf8(bytes);
    default: return Windows1252ToUtf8(bytes);
  }
}

std::string TextPaneName(TextEncoding encoding) {
  return std::string("Text, ") + EncodingName(encoding);
}

std::string HexLines(std::string_view bytes, std::int64_t offset) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t line = 0; line < bytes.size(); line += 16) {
    const std::uint64_t at = static_cast<std::uint64_t>(offset) + line;
    // Eight digits, the highest first: 0x1A0 gives "000001A0".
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
        // Blanks in place of the missing bytes keep the characters of a short last line under
        // those of the lines above.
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
