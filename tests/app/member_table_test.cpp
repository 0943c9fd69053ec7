// The archive view's table both windows show: filter, order and counts.
#include "member_table.h"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Positions count from 1 and rise with the offsets. Two members share the name car.fsh and the
// size 300, which gives the sort its ties; folders use both separators, and two members have none.
std::vector<ArchiveMember> Members() {
  return {{"data\\car.fsh", 0x80, 300, 1},
          {"CARP.TXT", 0x200, 5, 2},
          {"data/Sound.bnk", 0x280, 1, 3},
          {"readme", 0x300, 2048, 4},
          {"data\\sub\\car.fsh", 0xB00, 300, 5}};
}

// Reads the rows in the order shown, as folder|name; a member without a folder starts with the
// bar.
std::vector<std::string> Names(const MemberTable& table) {
  std::vector<std::string> names;
  for (std::size_t row = 0; row < table.Rows(); ++row) {
    names.push_back(table.Text(row, MemberTable::kFolder) + "|" +
                    table.Text(row, MemberTable::kName));
  }
  return names;
}

TEST(MemberTable, TheFilterTakesTextOrPatternsInAnyCaseAndSaysWhatItShows) {
  const std::vector<ArchiveMember> members = Members();
  MemberTable table;
  table.Show(&members);
  struct Case {
    const char* filter;
    std::vector<std::string> shown;
  };
  // Plain text matches anywhere, so "car" also finds CARP.TXT. A pattern has to fit the name with
  // its folder from end to end: "?eadme" needs exactly one character before "eadme".
  const Case cases[] = {
      {"", {"data|car.fsh", "|CARP.TXT", "data|Sound.bnk", "|readme", "data\\sub|car.fsh"}},
      {"car", {"data|car.fsh", "|CARP.TXT", "data\\sub|car.fsh"}},  // held anywhere
      {"*.FSH", {"data|car.fsh", "data\\sub|car.fsh"}},
      {"DATA\\s*", {"data|Sound.bnk", "data\\sub|car.fsh"}},  // "\\" and "/" alike
      {"?eadme", {"|readme"}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    table.SetFilter(c.filter);
    EXPECT_EQ(Names(table), c.shown) << c.filter;
  }
  table.SetFilter("car");
  EXPECT_EQ(table.Counts({}), "5 members, 3 shown");
  // The selection is given as rows, not as places in the archive: rows 0 and 2 are the two
  // car.fsh, 300 + 300 bytes.
  EXPECT_EQ(table.Counts({0, 2}), "5 members, 3 shown, 2 selected (600 bytes)");
  // RowOf goes the other way, from an index in the members to a row; a hidden member gives the row
  // count, here 3.
  EXPECT_EQ(table.RowOf(4), 2u);
  EXPECT_EQ(table.RowOf(2), table.Rows());  // hidden by the filter
  table.SetFilter("");
  EXPECT_EQ(table.Counts({2}), "5 members, 1 selected (1 byte)");
}

TEST(MemberTable, EachColumnSortsBothWaysAndTiesKeepTheArchivesOrder) {
  const std::vector<ArchiveMember> members = Members();
  MemberTable table;
  table.Show(&members);
  struct Case {
    MemberTable::Column column;
    bool ascending;
    std::vector<std::size_t> order;  // positions in the archive
  };
  // By name, the folder settles equal names and turns round with the direction, so 1, 5 becomes 5,
  // 1. Equal sizes stay in archive order even when descending: 2048, then 300 as 1, 5.
  const Case cases[] = {
      {MemberTable::kName, true, {1, 5, 2, 4, 3}},  // car.fsh in data before data\sub
      {MemberTable::kName, false, {3, 4, 2, 5, 1}}, {MemberTable::kFolder, true, {2, 4, 1, 3, 5}},
      {MemberTable::kSize, false, {4, 1, 5, 2, 3}}, {MemberTable::kOffset, true, {1, 2, 3, 4, 5}},
      {MemberTable::kType, true, {3, 4, 1, 5, 2}},  // BNK, File, FSH, FSH, TXT
  };
  for (const Case& c : cases) {
    table.Sort(c.column, c.ascending);
    std::vector<std::size_t> order;
    for (std::size_t row = 0; row < table.Rows(); ++row)
      order.push_back(members[table.MemberAt(row)].position);
    EXPECT_EQ(order, c.order) << MemberTable::Heading(c.column) << " " << c.ascending;
  }
  // The archive opened again keeps the order and the filter.
  table.SetFilter("*.fsh");
  table.Sort(MemberTable::kOffset, false);
  const std::vector<ArchiveMember> again = Members();
  // Neither Sort nor SetFilter is called after this second Show, so the result rests on what the
  // table kept: offset 0xB00 comes before 0x80.
  table.Show(&again);
  EXPECT_EQ(Names(table), (std::vector<std::string>{"data\\sub|car.fsh", "data|car.fsh"}));
}

// The selection stays with its members through a sort and a filter; where the filter hides the
// current member, the first row shown becomes current, selected or not as before.
TEST(MemberTable, TheSelectionStaysWithItsMembersAndThePreviewFollowsTheFilter) {
  const std::vector<ArchiveMember> members = Members();
  MemberTable table;
  table.Show(&members);
  MemberTable::Kept kept = table.Keep({1, 3}, 3);  // CARP.TXT and readme, readme current
  table.Sort(MemberTable::kSize, false);           // readme, car.fsh, sub\car.fsh, CARP, Sound
  MemberTable::Restored restored = table.Restore(kept);
  EXPECT_EQ(restored.rows, (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(restored.current, 0u);

  kept = table.Keep(restored.rows, restored.current);
  table.SetFilter("car");
  restored = table.Restore(kept);
  EXPECT_EQ(restored.rows, std::vector<std::size_t>{2});  // CARP.TXT, below the two car.fsh
  EXPECT_EQ(restored.current, 0u);                        // readme is hidden
  table.SetFilter("nothing holds this");
  restored = table.Restore(table.Keep({}, std::nullopt));
  EXPECT_TRUE(restored.rows.empty());
  EXPECT_FALSE(restored.current);
}

TEST(MemberTable, TextsOfTheColumns) {
  const std::vector<ArchiveMember> members = {{"a\\b\\pic.tga", 1234567, 1048576, 1}};
  MemberTable table;
  table.Show(&members);
  EXPECT_EQ(table.Text(0, MemberTable::kName), "pic.tga");
  EXPECT_EQ(table.Text(0, MemberTable::kFolder), "a\\b");
  EXPECT_EQ(table.Text(0, MemberTable::kSize), "1,048,576");
  EXPECT_EQ(table.Text(0, MemberTable::kOffset), "1,234,567");
  EXPECT_EQ(table.Text(0, MemberTable::kType), "TGA File");
  // A dot counts only inside the last part of the name, with something on both sides of it.
  for (const auto& [name, type] : std::vector<std::pair<const char*, const char*>>{
           {"readme", "File"}, {".hidden", "File"}, {"x.", "File"}, {"d.x\\y", "File"}})
    EXPECT_EQ(TypeOfName(name), type) << name;
  EXPECT_EQ(Grouped(999), "999");
  EXPECT_EQ(Grouped(1000), "1,000");
  // The minus sign is not counted as a digit when the commas are placed.
  EXPECT_EQ(Grouped(-1234), "-1,234");
}

}  // namespace
}  // namespace quarnel
