// What the archive view's preview makes of a member.
#include "member_preview.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quarnel
