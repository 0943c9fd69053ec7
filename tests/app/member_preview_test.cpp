// What the archive view's preview makes of a member.
#include "member_preview.h"

#include <gtest/gtest.h>

#include "text_sides.h"

namespace quarnel {
namespace {

TEST(MemberPreview, AKindByNameThenByTheFirstBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::int64_t size;
    PreviewKind kind;
  };
  const std::string png("\x89PNG\r\n\x1a\n\0\0", 10);
  const Case cases[] = {
      {"data\\car.ini", "[car]\r\nmass=1200\r\n", 17, PreviewKind::kText},
      {"readme", "plain words\n", 12, PreviewKind::kText},           // no suffix: by its bytes
      {"car.ini", std::string("\0\1\2", 3), 3, PreviewKind::kText},  // the name says text
      {"car.fsh", std::string("SHPI\0\0\0\1", 8), 8, PreviewKind::kHex},
      {"noext", png, 10, PreviewKind::kImage},  // a picture's signature under any name
      {"pic.TGA", std::string("\0\0\2", 3), 3, PreviewKind::kImage},
      {"huge.png", png, kImagePreviewBytes + 1, PreviewKind::kHex},  // too large to decode
      {"empty", "", 0, PreviewKind::kHex},
  };
  for (const Case& c : cases) EXPECT_EQ(PreviewKindOf(c.name, c.bytes, c.size), c.kind) << c.name;
}

TEST(MemberPreview, TextIsWindows1252WithItsLineEndsAndHexShowsOffsetsBytesAndLetters) {
  EXPECT_EQ(Windows1252ToUtf8("caf\xE9 \x80 \x93x\x94\r\nend\n"),
            "caf\u00E9 \u20AC \u201Cx\u201D\r\nend\n");
  EXPECT_EQ(Windows1252ToUtf8("\x81"), "\uFFFD");  // no character there
  const std::string hex = HexLines(std::string(17, 'a'));
  EXPECT_EQ(hex,
            "00000000  61 61 61 61 61 61 61 61  61 61 61 61 61 61 61 61  aaaaaaaaaaaaaaaa\n"
            "00000010  61                                                a\n");
  // A short line keeps its letters in their column.
  const std::string shortLine = HexLines(std::string("BIGF\0\x01\xFF", 7), 0x10);
  EXPECT_EQ(shortLine.substr(0, 31), "00000010  42 49 47 46 00 01 FF ");
  EXPECT_EQ(shortLine.find("BIGF...\n"), hex.find("aaaa"));
}

// The real mod's script holds "Ringe™" and "Hexenkönigs™" in UTF-8; the games' own files are
// Windows-1252; a text that says it is UTF-16 is read so.
TEST(MemberPreview, TextIsReadInTheEncodingItsBytesShow) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string bytes;
    TextEncoding encoding;
    std::string shown;
  } cases[] = {
      {"UTF-8", "Ringe\xe2\x84\xa2, Hexenk\xc3\xb6nigs\xe2\x84\xa2", TextEncoding::kUtf8,
       "Ringe\u2122, Hexenk\u00f6nigs\u2122"},
      {"UTF-8 cut at the end of what was read", "caf\xc3\xa9 \xe2\x84", TextEncoding::kUtf8,
       "caf\u00e9 "},
      {"ASCII alone", "[x]\r\nA=1", TextEncoding::kWindows1252, "[x]\r\nA=1"},
      {"8-bit", "K\xf6nig \x99", TextEncoding::kWindows1252, "K\u00f6nig \u2122"},
      {"an overlong sequence", "\xc0\xafx", TextEncoding::kWindows1252, "\u00c0\u00afx"},
      {"a surrogate in UTF-8", "\xed\xa0\x80", TextEncoding::kWindows1252, "\u00ed\u00a0\u20ac"},
      {"UTF-16, little-endian, a pair and a cut unit", "\xff\xfeO\0k\0\x00\xd8\x00\xdf!"s,
       TextEncoding::kUtf16, "Ok\U00010300"},
      {"UTF-16, big-endian", "\xfe\xff\0O\0k"s, TextEncoding::kUtf16, "Ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TextEncoding encoding = EncodingOf(c.bytes);
    EXPECT_EQ(encoding, c.encoding);
    EXPECT_EQ(TextAsUtf8(c.bytes, encoding), c.shown);
  }
  EXPECT_EQ(PreviewKindOf("strings.dat", "\xff\xfeO\0k\0"s, 6), PreviewKind::kText);
  EXPECT_EQ(TextPaneName(TextEncoding::kUtf16), "Text, UTF-16");
}

// Both sides of a changed text: the runs of lines that differ with three alike lines around
// them, far runs apart, line ends of either kind alike.
TEST(BothSides, ShowsTheLinesThatDifferWithTheirContext) {
  std::string ten, changed;
  for (int i = 1; i <= 10; ++i) {
    const std::string number = std::to_string(i) + "\n";
    ten.append("l").append(number);
    changed.append(i == 2 ? "L" : "l").append(number);
  }
  changed += "l11\n";
  struct Case {
    std::string before, after, shown;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", "a\nb\n", "The two texts are the same.\n"},
      {"", "new\n", "@@ -1,0 +1,1 @@\n+ new\n"},
      {"a\nb\nc\n", "a\nc\n", "@@ -1,3 +1,2 @@\n  a\n- b\n  c\n"},
      {ten, changed,
       "@@ -1,5 +1,5 @@\n  l1\n- l2\n+ L2\n  l3\n  l4\n  l5\n"
       "@@ -8,3 +8,4 @@\n  l8\n  l9\n  l10\n+ l11\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BothSides(c.before, c.after, "a.big", "b.big"), "--- a.big\n+++ b.big\n" + c.shown)
        << c.before;
  }
}

}  // namespace
}  // namespace quarnel
