// A folder's names in the archive's order: sorted aside in runs on the disk when they pass the
// memory bound, and given back in just the order they have when all are held, a subfolder's
// own runs in the middle of its parent's included.
#include "folder_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "archive_builder.h"
#include "quarnel/paths.h"

namespace quarnel {
namespace {

using Listed = std::vector<std::pair<std::string, bool>>;

// Names alike but for case, with folders among them, some stored under another name.
Listed RandomNames(unsigned seed, int count) {
  std::mt19937 random(seed);
  const std::string letters = "aAbB_.z9";
  Listed names;
  for (int i = 0; i < count; ++i) {
    std::string name;
    const int length = 1 + static_cast<int>(random() % 12);
    for (int j = 0; j < length; ++j) name += letters[random() % letters.size()];
    names.emplace_back(name + std::to_string(i), random() % 7 == 0);
  }
  return names;
}

void AddAll(FolderNames& names, const Listed& listed) {
  for (const auto& [name, folder] : listed) {
    // Every fifth is stored under its name upper-cased, as an 8-bit name shown otherwise is.
    const std::string key = name.size() % 5 == 0 ? UpperCase(name) : name;
    names.Add(name, key, folder);
  }
}

Listed InMemory(const Listed& listed) {
  FolderNames names(nullptr);
  AddAll(names, listed);
  Listed order;
  names.Visit([&](std::string_view name, bool folder) { order.emplace_back(name, folder); });
  return order;
}

class FolderNamesTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  Folder folder = NativeFileSystem().OpenFolder(dir.Path());
};

TEST_F(FolderNamesTest, RunsOnTheDiskGiveTheOrderOfNamesHeldInMemory) {
  const Listed outer = RandomNames(1, 3000);
  const Listed inner = RandomNames(2, 2000);
  const Listed outerWanted = InMemory(outer);
  const Listed innerWanted = InMemory(inner);
  ASSERT_NE(outerWanted, outer);  // the listing's own order is not the archive's
  {
    NameScratch scratch(NativeFileSystem(), folder);
    FolderNames names(&scratch, 4096);
    AddAll(names, outer);
    Listed order;
    std::int64_t scratchAfterOuter = -1;
    names.Visit([&](std::string_view name, bool isFolder) {
      order.emplace_back(name, isFolder);
      if (order.size() != 100) return;
      // A subfolder listed halfway through its parent's merge spills after the parent's runs.
      scratchAfterOuter = scratch.End();
      FolderNames nested(&scratch, 4096);
      AddAll(nested, inner);
      Listed nestedOrder;
      nested.Visit(
          [&](std::string_view n, bool f) { nestedOrder.emplace_back(std::string(n), f); });
      EXPECT_EQ(nestedOrder, innerWanted);
      EXPECT_EQ(scratch.End(), scratchAfterOuter);  // its room is given back
    });
    EXPECT_GT(scratchAfterOuter, 0);
    EXPECT_EQ(order, outerWanted);
  }
  // The scratch leaves nothing behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(FolderNamesTest, WithoutAScratchEveryNameStaysInMemory) {
  FolderNames names(nullptr, 16);
  AddAll(names, RandomNames(3, 500));
  int count = 0;
  names.Visit([&](std::string_view, bool) { ++count; });
  EXPECT_EQ(count, 500);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
}  // namespace quarnel
