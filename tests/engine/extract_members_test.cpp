// Chosen members taken out of an archive: the ones the patterns name and no others, into the
// unpack's folder or one the user names, with no index; a choice that cannot be met writes
// nothing at all.
#include "quarnel/operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "log_texts.h"
#include "quarnel/paths.h"
#include "recording_log.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::BuildArchive;
using testing::Member;
using testing::NamesIn;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

// The two names under "data" use different separators, so a pattern must match both kinds to find
// them together.
const std::vector<Member> kMembers = {
    {"car.fce", "fce"}, {"data\\Car.ini", "ini"}, {"data/deep/x.ini", "deep"}, {"dash.tga", "tga"}};

class ExtractMembersTest : public ::testing::Test {
 protected:
  ExtractMembersTest() { WriteWholeFile(archive, BuildArchive(kMembers, PackKind::Car)); }
  // An empty folder stands for the unpack's usual one, "car" beside the archive.
  Outcome Extract(const std::vector<std::string>& patterns, const std::string& folder = "") {
    return ExtractVIVMembers(archive, patterns, folder, log, files);
  }

  testing::TempDir dir;
  std::string archive = dir / "car.viv";
  testing::RecordingLog log;
  LoggedFiles files;
};

// The files each choice leaves in the folder, as paths under it.
std::vector<std::string> FilesUnder(const fs::path& folder) {
  std::vector<std::string> found;
  // Folders are passed over, and generic_string gives "/" on Windows too, so one expected list
  // serves every system.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      found.push_back(entry.path().lexically_relative(folder).generic_string());
  }
  // The iterator's order is unspecified. Sorting by bytes puts "dash.tga" before "data/Car.ini",
  // and that before "data/deep/x.ini" since capitals come first; the expected lists must be
  // written in this order.
  std::sort(found.begin(), found.end());
  return found;
}

TEST_F(ExtractMembersTest, WritesTheMembersThePatternsNameAndNoIndex) {
  struct Case {
    std::vector<std::string> patterns;
    std::vector<std::string> written;
  };
  // Several patterns give the union of their matches, and no pattern at all takes every member.
  const Case cases[] = {
      {{"CAR.FCE"}, {"car.fce"}},
      {{"*.ini"}, {"data/Car.ini", "data/deep/x.ini"}},
      {{"data/*"}, {"data/Car.ini", "data/deep/x.ini"}},  // "*" runs over separators
      {{"DATA\\DEEP\\X.INI"}, {"data/deep/x.ini"}},
      {{"?ash.tga", "car.*"}, {"car.fce", "dash.tga"}},
      {{}, {"car.fce", "dash.tga", "data/Car.ini", "data/deep/x.ini"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.patterns));
    // Files already there are kept, so those of the case before would otherwise show up in this
    // one's listing.
    fs::remove_all(dir / "car");
    ASSERT_EQ(Extract(c.patterns), Outcome::Completed) << log.Texts().back();
    // The whole listing is compared, so a car.idx would fail it as well.
    EXPECT_EQ(FilesUnder(dir / "car"), c.written);
  }
  EXPECT_EQ(ReadWholeFile(dir / "car/data/deep/x.ini"), "deep");
}

TEST_F(ExtractMembersTest, AChoiceThatCannotBeMetWritesNothing) {
  WriteWholeFile(dir / "odd.viv", BuildArchive({{"fine.txt", "a"}, {"../out.txt", "b"}}));
  struct Case {
    const char* what;
    std::string archive;
    std::vector<std::string> patterns;
    const char* reason;
  };
  const Case cases[] = {
      {"a pattern that names none",
       archive,
       {"car.fce", "*.dds"},
       "no member of the archive matches \"*.dds\"; nothing was written"},
      {"a chosen name leading out",
       dir / "odd.viv",
       {"*"},
       "the member name \"../out.txt\" is not a plain file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ExtractVIVMembers(c.archive, c.patterns, "", log, files), Outcome::Failed);
    EXPECT_NE(log.reasons.back().find(c.reason), std::string::npos) << log.reasons.back();
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"car.viv", "odd.viv"}));
    const std::vector<std::string> texts = log.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), testing::kUnpackFatal),
              c.archive == archive ? 0 : 1);
  }
  // A name the choice leaves out is not looked at.
  ASSERT_EQ(ExtractVIVMembers(dir / "odd.viv", {"fine.txt"}, "", log, files), Outcome::Completed);
  EXPECT_EQ(FilesUnder(dir / "odd"), std::vector<std::string>{"fine.txt"});
  EXPECT_FALSE(fs::exists(dir / "out.txt"));
}

TEST_F(ExtractMembersTest, TheNamedFolderIsMadeOrReachedAsTheUserLeadsAndKeepsItsFiles) {
  // Made where nothing stands; a file already there kept as it was.
  ASSERT_EQ(Extract({"car.fce"}, dir / "made"), Outcome::Completed);
  EXPECT_EQ(ReadWholeFile(dir / "made/car.fce"), "fce");
  // With the levels above it, as mkdir -p makes them.
  ASSERT_EQ(Extract({"car.fce"}, dir / "above/it/made"), Outcome::Completed);
  EXPECT_EQ(ReadWholeFile(dir / "above/it/made/car.fce"), "fce");
  fs::remove_all(dir / "above");
  EXPECT_FALSE(fs::exists(dir / "car"));
  WriteWholeFile(dir / "made/dash.tga", "mine");
  ASSERT_EQ(Extract({"dash.tga", "*.ini"}, dir / "made"), Outcome::Completed);
  EXPECT_EQ(ReadWholeFile(dir / "made/dash.tga"), "mine");
  EXPECT_NE(std::find(log.Texts().begin(), log.Texts().end(), testing::kFileSkipped),
            log.Texts().end());
  EXPECT_EQ(FilesUnder(dir / "made"),
            (std::vector<std::string>{"car.fce", "dash.tga", "data/Car.ini", "data/deep/x.ini"}));
  // Reached through the user's own link.
  QUARNEL_NEEDS_LINKS();
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  ASSERT_EQ(Extract({"car.fce"}, dir / "link"), Outcome::Completed);
  EXPECT_EQ(ReadWholeFile(dir / "real/car.fce"), "fce");
}

TEST(MemberPatterns, MatchAsTheGamesCompareNames) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"car.fce", "CAR.FCE", true},
      {"data/x.ini", "DATA\\X.INI", true},
      {"*", "", true},
      {"*.ini", "a/b/c.ini", true},
      {"?", "", false},
      {"?.ini", "ab.ini", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*.tga", "x.tga.bak", false},
      {"\xe9.txt", "\xc9.txt", false},  // only a to z folded
      {"**a", "bba", true},
      {"car", "car.fce", false},
      // A name in UTF-8 counts characters; an old 8-bit one, bytes.
      {"???.str", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.str", true},
      {"?????????.str", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.str", false},
      {"*\xe8\xaa\x9e.str", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.str", true},
      {"Z?rich.viv", "Z\xc3\xbcrich.viv", true},
      {"Z??rich.viv", "Z\xfc\xfcrich.viv", true},  // Windows-1252 bytes: a byte a character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
  EXPECT_TRUE(SameMemberName("Data\\Car.INI", "data/car.ini"));
  EXPECT_FALSE(SameMemberName("data/car.ini", "data/car.in"));
}

}  // namespace
}  // namespace quarnel
