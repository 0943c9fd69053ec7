// The pack's report of the members its index lists that the folder no longer holds: found
// from the buckets' sums, the folder listed again only where they differ, a bounded share of
// the buckets at a time, to the same names in the index's order.
#include "pack_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_builder.h"

namespace quarnel {
namespace {

using testing::Member;

class PackReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<Member> members;
    for (int i = 0; i < 40; ++i) {
      std::string name = "data\\m00";
      name[6] = static_cast<char>('0' + i / 10);
      name[7] = static_cast<char>('0' + i % 10);
      members.push_back({name, "x"});
      names.push_back(name);
    }
    members.push_back({"car.idx", "a member named like the index"});
    const std::string bytes = testing::BuildArchive(members);
    const std::int32_t directory = LoadField(bytes.data() + 12);
    testing::WriteWholeFile(dir / "car.idx", "INDX" + bytes.substr(4, directory - 4));
    index.Read();
  }
  // What the report says when the folder lists `listed`, and how often it was listed again.
  std::pair<std::string, int> Report(const std::vector<std::string>& listed,
                                     std::size_t mostHashes) {
    PackReport report(index, mostHashes);
    for (const std::string& name : listed) report.Present(name);
    int again = 0;
    const std::string said = report.MissingMembers("car.idx", [&](const auto& each) {
      ++again;
      for (const std::string& name : listed) each(name);
    });
    return {said, again};
  }

  testing::TempDir dir;
  PackIndex index{NativeFileSystem(), dir / "car.idx"};
  std::vector<std::string> names;
};

TEST_F(PackReportTest, NamesTheMissingInTheIndexOrderHoweverTheBucketsAreShared) {
  // All there, in another order and with "/" for "\\": nothing to say, nothing listed again.
  std::vector<std::string> listed;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    listed.push_back(*name);
    listed.back()[4] = '/';
  }
  EXPECT_EQ(Report(listed, 1 << 17), (std::pair<std::string, int>{"", 0}));

  // 27 gone, two files the index does not list added.
  listed.clear();
  for (int i = 0; i < 40; ++i) {
    if (i != 3 && i != 5 && (i < 10 || i > 34)) listed.push_back(names[i]);
  }
  listed.push_back("data\\new.ini");
  listed.push_back("top.txt");
  std::string expected = "the index lists 27 members the folder no longer holds: data\\m03";
  for (int i : {5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27})
    expected += ", " + names[i];
  expected += " and 7 more";
  const auto [whole, once] = Report(listed, 1 << 17);
  EXPECT_EQ(whole, expected);
  EXPECT_EQ(once, 1);
  // One bucket's hashes at a time: the folder listed again for each, to the same report.
  const auto [shared, often] = Report(listed, 1);
  EXPECT_EQ(shared, expected);
  EXPECT_GE(often, 2);  // the two files added, each a share of its own
}

}  // namespace
}  // namespace quarnel
