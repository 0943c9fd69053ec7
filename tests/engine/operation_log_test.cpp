#include "operation_log.h"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(LoggedFiles, StartsWithThePlaceholderAndIndexesPathsInOrder) {
  LoggedFiles files;
  EXPECT_EQ(files.Count(), 1);
  EXPECT_EQ(files.At(0), kWebAddress);
  EXPECT_EQ(files.Add("/a"), 1);
  EXPECT_EQ(files.Add("/b"), 2);
  EXPECT_EQ(files.At(2), "/b");
}

TEST(MemberLines, FollowThePrintfColumns) {
  EXPECT_EQ(FormatMemberLine(1, " Exporting ", "car.fce", 1234),
            " 1 Exporting car.fce               1234 bytes");
  EXPECT_EQ(FormatMemberLine(12, "  Importing ", "a", 0),
            "12  Importing a                        0 bytes");
  // Longer names and numbers are not cut.
  EXPECT_EQ(FormatMemberLine(123, " Exporting ", "a_name_of_twenty_chars", -5),
            "123 Exporting a_name_of_twenty_chars        -5 bytes");
}

}  // namespace
}  // namespace quarnel
