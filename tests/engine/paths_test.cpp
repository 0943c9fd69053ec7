/*
 * Checks, on strings alone, how the paths of archives and index files are taken apart and how
 * output folders, archive names, temporary files and backups are derived from them. The rule set
 * is passed as an argument, so Windows and POSIX behaviour are both tested on whichever platform
 * runs the tests. The later tests cover names stored inside an archive: SplitMemberName accepts or
 * refuses one, and MemberPath takes only its split result to build a path on disk.
 */
#include "quarnel/paths.h"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// The folder keeps its trailing separator, so folder plus name gives the path back. Windows rules
// split at a backslash or a colon but not at a slash here, which is why "a/b.viv" has no folder;
// POSIX rules split at the slash alone. The extension starts at the last dot of the file name, so
// the dot in "nfs.3" does not count.
TEST(PathRules, SplitFolderNameAndExtensionUnderBothRuleSets) {
  struct Case {
    PathRules rules;
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
  };
  const Case cases[] = {
      {kWindowsRules, "D:\\car\\CAR.VIV", "D:\\car\\", "CAR.VIV", ".VIV"},
      {kWindowsRules, "D:CAR.VIV", "D:", "CAR.VIV", ".VIV"},
      {kWindowsRules, "D:\\car\\a.b.viv", "D:\\car\\", "a.b.viv", ".viv"},
      {kWindowsRules, "D:\\nfs.3\\car", "D:\\nfs.3\\", "car", ""},
      {kWindowsRules, "CAR.VIV", "", "CAR.VIV", ".VIV"},
      {kWindowsRules, "a/b.viv", "", "a/b.viv", ".viv"},
      {kPosixRules, "/home/me/car.viv", "/home/me/", "car.viv", ".viv"},
      {kPosixRules, "/home/me/a\\b.viv", "/home/me/", "a\\b.viv", ".viv"},
      {kPosixRules, "/d:car.viv", "/", "d:car.viv", ".viv"},
      {kPosixRules, "/home/.local/car", "/home/.local/", "car", ""},
      {kPosixRules, "car.viv", "", "car.viv", ".viv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderOf(c.path, c.rules), c.folder) << c.path;
    EXPECT_EQ(FileNameOf(c.path, c.rules), c.name) << c.path;
    EXPECT_EQ(ExtensionOf(c.path, c.rules), c.ext) << c.path;
  }
}

TEST(PathRules, UpperCaseTouchesOnlyAToZ) {
  EXPECT_EQ(UpperCase("car.idx"), "CAR.IDX");
  // The punctuation sits right beside the two letter ranges in ASCII, which catches a range check
  // that is off by one; the byte 0xE4 must pass through unchanged.
  EXPECT_EQ(UpperCase("\xe4z{`@[0"), "\xe4Z{`@[0");
}

TEST(UnpackPaths, DeriveFolderShownOutputFolderAndIndexName) {
  struct Case {
    PathRules rules;
    const char* path;
    const char* shown;
    const char* output;
    const char* index;
  };
  const Case cases[] = {
      {kWindowsRules, "D:\\car\\CAR.VIV", "D:\\car\\", "D:\\car\\CAR\\", "CAR.idx"},
      // The file name's first dot, not the whole path's, names the folder.
      {kWindowsRules, "D:\\nfs.3\\car.viv", "D:\\nfs.3\\", "D:\\nfs.3\\car\\", "car.idx"},
      {kWindowsRules, "D:\\car\\a.b.viv", "D:\\car\\", "D:\\car\\a\\", "a.idx"},
      {kWindowsRules, "CAR.VIV", "\\", "CAR\\", "CAR.idx"},
      {kWindowsRules, "D:\\car\\CAR", "D:\\car\\", "D:\\car\\CAR_unpacked\\", "CAR.idx"},
      {kPosixRules, "/home/me/.local/games/car.viv", "/home/me/.local/games/",
       "/home/me/.local/games/car/", "car.idx"},
      {kPosixRules, "/x/car", "/x/", "/x/car_unpacked/", "car.idx"},
      {kPosixRules, "/x/.viv", "/x/", "/x/.viv_unpacked/", ".viv.idx"},
      // The rest of the family: the name up to its last dot, so versions keep apart.
      {kPosixRules, "/x/MetaMod_2.00_EnglishLanguage.big", "/x/",
       "/x/MetaMod_2.00_EnglishLanguage/", "MetaMod_2.00_EnglishLanguage.idx"},
      {kWindowsRules, "D:\\x\\Mod_1.1.BIG", "D:\\x\\", "D:\\x\\Mod_1.1\\", "Mod_1.1.idx"},
      {kPosixRules, "/x/.big", "/x/", "/x/.big_unpacked/", ".big.idx"},
  };
  for (const Case& c : cases) {
    const UnpackPaths paths = DeriveUnpackPaths(c.path, c.rules);
    // For a bare file name the two differ: "CAR.VIV" shows a lone backslash, while its output
    // folder stays the relative "CAR\".
    EXPECT_EQ(paths.shownFolder, c.shown) << c.path;
    EXPECT_EQ(paths.outputDirectory, c.output) << c.path;
    EXPECT_EQ(paths.indexName, c.index) << c.path;
  }
}

// The archive goes one level above the folder being packed and takes the index name up to its
// first dot, so /CAR/a.b.idx gives /a.viv. At a root or a bare drive there is no parent and the
// folder stays the same. The kind follows the file name and not the folder: SCAR.idx is a Car,
// while a.b.idx inside CAR is Other.
TEST(PackPaths, DeriveFoldersNamesAndKind) {
  struct Case {
    PathRules rules;
    const char* path;
    const char* import;
    const char* listing;
    const char* output;
    const char* archive;
    PackKind kind;
    bool index;
  };
  const Case cases[] = {
      {kWindowsRules, "D:\\car\\CAR\\CAR.idx", "D:\\car\\CAR\\", "D:\\car\\CAR\\", "D:\\car\\",
       "D:\\car\\CAR.viv", PackKind::Car, true},
      {kWindowsRules, "D:\\car\\DASH\\dash.idx", "D:\\car\\DASH\\", "D:\\car\\DASH\\", "D:\\car\\",
       "D:\\car\\dash.viv", PackKind::Other, true},
      {kWindowsRules, "D:\\x\\SCAR.idx", "D:\\x\\", "D:\\x\\", "D:\\", "D:\\SCAR.viv",
       PackKind::Car, true},
      {kWindowsRules, "D:\\car\\CAR\\CAR.txt", "D:\\car\\CAR\\", "D:\\car\\CAR\\", "D:\\car\\",
       "D:\\car\\CAR.viv", PackKind::Other, false},
      {kWindowsRules, "D:car.IDX", "D:", "D:\\", "D:", "D:car.viv", PackKind::Car, true},
      {kPosixRules, "/g/car/CAR/car.Idx", "/g/car/CAR/", "/g/car/CAR/", "/g/car/", "/g/car/car.viv",
       PackKind::Car, true},
      {kPosixRules, "/CAR/a.b.idx", "/CAR/", "/CAR/", "/", "/a.viv", PackKind::Other, true},
      {kPosixRules, "/x.idx", "/", "/", "/", "/x.viv", PackKind::Other, true},
  };
  for (const Case& c : cases) {
    const PackPaths paths = DerivePackPaths(c.path, c.rules);
    EXPECT_EQ(paths.importDirectory, c.import) << c.path;
    EXPECT_EQ(paths.listingFolder, c.listing) << c.path;
    EXPECT_EQ(paths.outputDirectory, c.output) << c.path;
    EXPECT_EQ(paths.outputDirectory + paths.archiveName, c.archive) << c.path;
    EXPECT_EQ(paths.temporaryFile, std::string(c.output) + "_TEMPVIV.$$$") << c.path;
    EXPECT_EQ(paths.kind, c.kind) << c.path;
    EXPECT_EQ(paths.isIndex, c.index) << c.path;
  }
  const PackPaths car = DerivePackPaths("D:\\car\\CAR\\CAR.idx", kWindowsRules);
  EXPECT_EQ(car.outputDirectory + BackupName(car, 1), "D:\\car\\CAR_0001.viv");
  // The number is padded to four digits but not cut to them, so five digits come out whole.
  EXPECT_EQ(BackupSuffix(12345), "_12345.viv");
}

// Windows rules refuse the slash here as well, although FolderOf does not split at it. Only the
// exact names "." and ".." are special, so "..." passes.
TEST(PlainNames, HoldNoSeparatorUnderEitherRules) {
  struct Case {
    const char* name;
    bool posix;
    bool windows;
  };
  const Case cases[] = {{"a.viv", true, true}, {"", false, false},    {".", false, false},
                        {"..", false, false},  {"a/b", false, false}, {"a\\b", true, false},
                        {"a:b", true, false},  {"...", true, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlainName(c.name, kPosixRules), c.posix) << c.name;
    EXPECT_EQ(IsPlainName(c.name, kWindowsRules), c.windows) << c.name;
  }
}

// Both separators split a name even under POSIX rules. An empty part refuses the whole name, which
// covers a leading, doubled or trailing separator, and so does a "." or ".." part, wherever it
// stands.
TEST(MemberNames, AreSplitAtBothSeparatorsAndNeverLeaveTheirFolder) {
  struct Case {
    const char* name;
    bool safe;
    std::vector<std::string> folders;
    const char* file;
  };
  const Case cases[] = {
      {"car.fce", true, {}, "car.fce"},
      {"sub/x", true, {"sub"}, "x"},
      {"sub\\deep/x", true, {"sub", "deep"}, "x"},
      {"./x", false, {}, ""},
      {"a//b", false, {}, ""},
      {"a/./b", false, {}, ""},
      {"..x", true, {}, "..x"},
      {"", false, {}, ""},
      {"..", false, {}, ""},
      {"../x", false, {}, ""},
      {"a/../../x", false, {}, ""},
      {"..\\..\\x", false, {}, ""},
      {"/x", false, {}, ""},
      {"\\x", false, {}, ""},
      {"C:x", false, {}, ""},
      {"C:\\x", false, {}, ""},
      {"sub/", false, {}, ""},
      {".", false, {}, ""},
  };
  std::string deepest;
  for (std::size_t i = 0; i < kDeepestMember; ++i) deepest += "d/";
  EXPECT_EQ(SplitMemberName(deepest + "x", kPosixRules)->folders.size(), kDeepestMember);
  // One folder more than kDeepestMember is refused; the line before shows that the limit itself is
  // still allowed.
  EXPECT_FALSE(SplitMemberName(deepest + "d/x", kPosixRules));
  for (const Case& c : cases) {
    const auto member = SplitMemberName(c.name, kPosixRules);
    ASSERT_EQ(member.has_value(), c.safe) << c.name;
    // A refused name has no parts to compare, so the last two columns of those rows are not read.
    if (!member) continue;
    EXPECT_EQ(member->folders, c.folders) << c.name;
    EXPECT_EQ(member->file, c.file) << c.name;
  }
  // The parts are joined with the separator of the rules given, whichever one the stored name
  // used.
  EXPECT_EQ(MemberPath("/out/", *SplitMemberName("sub\\x", kPosixRules), kPosixRules),
            "/out/sub/x");
  EXPECT_EQ(MemberPath("C:\\out\\", *SplitMemberName("sub/x", kWindowsRules), kWindowsRules),
            "C:\\out\\sub\\x");
}

// Names Windows would alias or take for a device are refused under its rules, in any part;
// elsewhere they are ordinary names.
TEST(MemberNames, WindowsRulesRefuseDevicesStreamsAndAliases) {
  // Device names match in any letter case, with an extension, and with spaces before it, as in
  // "NUL .txt". A superscript digit counts as a port number, in UTF-8 or as a single byte. Windows
  // drops a trailing dot or space, so "name." would land on "name".
  const char* refused[] = {"CON",    "con.txt",     "sub/NUL",  "Aux.fce",     "prn",
                           "COM1",   "lpt9.dat",    "COM0",     "COM\xC2\xB9", "LPT\xB3.x",
                           "CONIN$", "conout$.log", "NUL .txt", "name.",       "name ",
                           "dir./x", "ab:stream",   "a<b",      "a>b",         "a\"b",
                           "a|b",    "a?b",         "a*b",      "tab\there",   "\x01x"};
  for (const char* name : refused) {
    EXPECT_FALSE(SplitMemberName(name, kWindowsRules)) << name;
    EXPECT_TRUE(SplitMemberName(name, kPosixRules)) << name;
  }
  // Near misses that must stay usable: a device name counts only as the whole part before the dot,
  // and a port takes exactly one digit, so COM10 and LPT pass.
  for (const char* name :
       {"CONSOLE", "COM10", "LPT", "nul_x", "com1x.txt", "car.fce", "a.b.c", ".hidden"}) {
    EXPECT_TRUE(SplitMemberName(name, kWindowsRules)) << name;
  }
}

}  // namespace
}  // namespace quarnel
