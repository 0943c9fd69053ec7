// The readers both windows share for the games' pictures: each kind the right way up, in its
// colours, and a header that lies refused.
#include "picture_decode.h"

#include <gtest/gtest.h>

#include "pictures.h"

namespace quarnel {
namespace {

void ExpectRedAboveBlue(const DecodedPicture& picture) {
  ASSERT_EQ(picture.width, 4);
  ASSERT_EQ(picture.height, 4);
  const auto pixel = [&](int x, int y) {
    const std::uint8_t* p = picture.rgba.data() + 4 * (y * 4 + x);
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(0, 0), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(3, 1), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(0, 2), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(3, 3), (std::vector<int>{0, 0, 255, 255}));
}

TEST(PictureDecode, EachKindOfTheGamesPicturesIsReadTheRightWayUp) {
  for (const std::string kind : {"DXT1", "DXT3", "DXT5", "32-bit", "24-bit"}) {
    SCOPED_TRACE(kind);
    const std::string bytes = testing::DdsPicture(kind);
    const std::optional<DdsHeader> header = ReadDdsHeader(bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(DdsFormatName(header->format), kind);
    EXPECT_EQ(PicturePaneName(4, 4, bytes), "Picture, 4 by 4 pixels, " + kind);
    if (IsCompressed(header->format) && !DecodesDxt()) continue;  // Windows asks WIC
    const std::optional<DecodedPicture> picture = DecodeDds(bytes);
    ASSERT_TRUE(picture);
    ExpectRedAboveBlue(*picture);
  }
  for (const bool bottomUp : {true, false}) {
    for (const bool runLength : {true, false}) {
      SCOPED_TRACE(std::string(bottomUp ? "bottom up" : "top down") +
                   (runLength ? ", run-length" : ""));
      const std::optional<DecodedPicture> picture =
          DecodeTga(testing::TgaPicture(bottomUp, runLength));
      ASSERT_TRUE(picture);
      ExpectRedAboveBlue(*picture);
    }
  }
  // A header whose picture is not all there, or that names no kind read here.
  std::string cut = testing::DdsPicture("DXT5");
  cut.pop_back();
  EXPECT_FALSE(ReadDdsHeader(cut));
  EXPECT_FALSE(DecodeDds(cut));
  std::string other = testing::DdsPicture("DXT1");
  other.replace(84, 4, "ATI2");
  EXPECT_FALSE(ReadDdsHeader(other));
  EXPECT_EQ(PicturePaneName(3, 2, "\x89PNG"), "Picture, 3 by 2 pixels");
}

}  // namespace
}  // namespace quarnel
