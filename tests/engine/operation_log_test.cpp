/*
 * Pins down the path list and the text formatting that log lines are built from, then runs both
 * operations against a log that throws. A path added to the list gets a number, and that number
 * finds it again later. Number 0 belongs to the placeholder, so real paths start at 1. The
 * formatting tests compare whole strings, so a changed column or escape shows up at once.
 */
#include "quarnel/operation_log.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "quarnel/operations.h"
#include "quarnel/operations.h"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Count includes the placeholder, so after two adds it is 3 and the last valid number is 2; At(3)
// must throw.
TEST(LoggedFiles, StartsWithThePlaceholderAndIndexesPathsInOrder) {
  LoggedFiles files("placeholder");
  EXPECT_EQ(files.Count(), 1);
  EXPECT_EQ(files.At(0), "placeholder");
  EXPECT_EQ(files.Add("/a"), 1);
  EXPECT_EQ(files.Add("/b"), 2);
  EXPECT_EQ(files.At(2), "/b");
  EXPECT_THROW(files.At(3), std::out_of_range);
}

// The list mixes a shared folder, a deeper one and a return from it, backslashes, a folder with no
// file name, a bare name, an empty path and a repeat. The repeat gets number 9 of its own instead
// of sharing number 1.
TEST(LoggedFiles, GivesEveryPathBackWholeHoweverItsFoldersFollowOneAnother) {
  const std::vector<std::string> paths = {
      "/m/car/a.fsh",         "/m/car/b.fsh",    "/m/car/sub/c", "/m/car/d",
      "C:\\mods\\car\\e.tga", "C:\\mods\\car\\", "plain",        "",
      "/m/car/a.fsh"};
  LoggedFiles files("qn.example.org");
  for (const std::string& path : paths) files.Add(path);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(files.At(static_cast<std::int32_t>(i + 1)), paths[i]) << i;
  }
  // Clearing drops the paths but keeps the placeholder, and numbering starts again at 1.
  files.Clear();
  EXPECT_EQ(files.Count(), 1);
  EXPECT_EQ(files.At(0), "qn.example.org");
  EXPECT_THROW(files.At(1), std::out_of_range);
  EXPECT_EQ(files.Add("/x/y"), 1);
  EXPECT_EQ(files.At(1), "/x/y");
}

// Here Count is no bound for At: it reaches 3, yet At(2) throws because only the numbers are kept.
TEST(LoggedFiles, CountingNumbersPathsAlikeButKeepsNone) {
  LoggedFiles files = LoggedFiles::Counting();
  EXPECT_EQ(files.Add("/a"), 1);
  EXPECT_EQ(files.Add("/b"), 2);
  EXPECT_EQ(files.Count(), 3);
  EXPECT_EQ(files.At(0), "");
  EXPECT_THROW(files.At(2), std::out_of_range);
}

TEST(Printable, EscapesControlBytesAndKeepsTheRest) {
  EXPECT_EQ(Printable("car.fce"), "car.fce");
  EXPECT_EQ(Printable("a\nAll files processed."), "a\\nAll files processed.");
  // The length is given because the text holds a zero byte, where a plain C string would end.
  EXPECT_EQ(Printable(std::string("\x1b[2J\r\t\x7f\x01\0z", 10)), "\\x1b[2J\\r\\t\\x7f\\x01\\x00z");
  // Bytes of other alphabets are the names' own.
  EXPECT_EQ(Printable("\xc3\xa9t\xe9"), "\xc3\xa9t\xe9");
}

TEST(GroupedCount, SetsThousandsApartWithCommas) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"},          {999, "999"},           {1000, "1,000"},
      {54272, "54,272"}, {1234567, "1,234,567"}, {-1000, "-1,000"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(GroupedCount(count), text);
}

TEST(MemberLines, FollowThePrintfColumns) {
  // The name is padded to 16 columns and the size right-aligned in 10: "car.fce" takes 9 spaces of
  // padding, then 6 before "1234", 15 in all.
  EXPECT_EQ(FormatMemberLine(1, " Exporting ", "car.fce", 1234),
            " 1 Exporting car.fce               1234 bytes");
  EXPECT_EQ(FormatMemberLine(12, "  Importing ", "a", 0),
            "12  Importing a                        0 bytes");
  // Longer names and numbers are not cut.
  EXPECT_EQ(FormatMemberLine(123, " Exporting ", "a_name_of_twenty_chars", -5),
            "123 Exporting a_name_of_twenty_chars        -5 bytes");
  // Escaping comes before padding, so the newline counts as two columns and the name as four.
  EXPECT_EQ(FormatMemberLine(1, " Exporting ", "x\ny", 1),
            " 1 Exporting x\\ny                     1 bytes");
  // Columns count the characters shown: UTF-8 as characters, other bytes one each.
  EXPECT_EQ(FormatMemberLine(1, " Exporting ", "Z\xc3\xbcrich.fce", 1),
            " 1 Exporting Z\xc3\xbcrich.fce" + std::string(15, ' ') + "1 bytes");
  EXPECT_EQ(FormatMemberLine(1, " Exporting ", "caf\xe9.fce", 1),
            " 1 Exporting caf\xe9.fce" + std::string(17, ' ') + "1 bytes");
}

// A driver whose log fails (a window torn down, a full disk behind standard output) still
// gets an outcome back, never an exception through the operation.
TEST(Operations, NeverThrowWhateverTheLogDoes) {
  struct ThrowingLog final : OperationLog {
    void AppendLine(std::string_view, std::int32_t, bool) override {
      throw std::runtime_error("log");
    }
  } log;
  testing::TempDir dir;
  testing::WriteWholeFile(dir / "car.viv", testing::BuildArchive({{"a", "1"}}));
  std::filesystem::create_directory(dir / "car");
  testing::WriteWholeFile(dir / "car/car.idx", "index");
  LoggedFiles files;
  for (const std::string& path : {dir / "car.viv", std::string("relative.viv"), std::string()}) {
    EXPECT_EQ(ExtractVIV(path, log, files), Outcome::Failed) << path;
  }
  // PackVIV refuses a relative path with a log line, so that early exit meets the throwing log
  // too.
  for (const std::string& path :
       {dir / "car/car.idx", std::string("relative.idx"), std::string()}) {
    EXPECT_EQ(PackVIV(path, log, files), Outcome::Failed) << path;
  }
}

}  // namespace
}  // namespace quarnel
