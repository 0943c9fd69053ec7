// The archive the game reads: unpacked and packed back with nothing changed, an archive of any
// of the family's variants comes back as it was, field by field, on any disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "faulty_file_system.h"
#include "quarnel/operations.h"
#include "quarnel/operations.h"
#include "quarnel/paths.h"
#include "recording_log.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveDifferences;
using testing::ArchiveShape;
using testing::BuildArchive;
using testing::Member;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

// Holds what a round trip needs: a directory to work in and the record of files that unpacking and
// packing are both handed. GoogleTest builds a new fixture for each TEST_F, so tests share
// nothing, but the cases looped over inside one test do share `dir` and `files`.
class FidelityTest : public ::testing::Test {
 protected:
  // Unpacks the archive at `name`, then packs its folder back as told; gives the log of both.
  testing::RecordingLog RoundTrip(const std::string& name, const PackOptions& options = {},
                                  FileSystem& disk = NativeFileSystem()) {
    // One log takes both halves, so a caller sees the unpacking's entries and the packing's
    // together. Only the packing runs on `disk`; the unpacking is called without it.
    testing::RecordingLog log;
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. A failed unpacking is therefore reported and the packing still tried. The
    // log's last reason is added to the report, or its last text when there are no reasons.
    EXPECT_EQ(ExtractVIV(dir / name, log, files), Outcome::Completed)
        << (log.reasons.empty() ? log.Texts().back() : log.reasons.back());
    // The index's path comes from the same derivation the program offers, not from a name spelled
    // out here. The two strings are joined as they are, so `outputDirectory` has to end with its
    // separator.
    const UnpackPaths unpacked = DeriveUnpackPaths(dir / name);
    EXPECT_EQ(PackVIVWith(unpacked.outputDirectory + unpacked.indexName, options, log, files, disk),
              Outcome::Completed);
    return log;
  }

  testing::TempDir dir;
  LoggedFiles files;
};

// The length 4 is needed: built from the bare literal, the second string would stop at its first
// zero byte and be empty. The mark is 8 bytes, four letters and four binary ones.
const std::string kMark = std::string("L253") + std::string("\0\0\0\x01", 4);

PackOptions KeepingOrder() {
  PackOptions options;
  options.keepOrder = true;
  return options;
}

// The tag is asked for as a number here, while `ArchiveShape` spells it as text: an archive packed
// with `kBig4Tag` is compared with one built from "BIG4".
PackOptions Tagged(std::int32_t tag) {
  PackOptions options;
  options.tag = tag;
  return options;
}

TEST_F(FidelityTest, EveryVariantOfTheFamilyComesBackAsItWas) {
  struct Case {
    const char* what;
    const char* file;
    PackKind kind;
    ArchiveShape shape;
    std::vector<Member> members;
    // Filled in where the round trip changes the archive on purpose, by sorting its names or
    // dropping a second copy. Since empty means unchanged, a case can't use it to expect an
    // archive without members.
    std::vector<Member> expected;  // empty: the archive as it was
    PackOptions options;
  };
  // Each case needs a file name of its own. They share one directory, and the check on the "_0001"
  // copy counts on no earlier case having left one under that name.
  const Case cases[] = {
      {"the racing games' archive",
       "CAR.viv",
       PackKind::Car,
       {},
       {{"a.tga", "tga"}, {"CAR.fce", std::string(300, 'f')}, {"dash.fsh", "fsh"}},
       {},
       {}},
      {"a strategy game's archive: BIG4, the size little-endian as the file's length, a mark",
       "MetaMod_2.00_EnglishLanguage.big",
       PackKind::Other,
       {"BIG4", true, kMark},
       {{"data\\ini\\hero.ini", "[hero]"}, {"data\\lang\\english.csf", "csf"}, {"readme.txt", "r"}},
       {},
       {}},
      {"a mark after a .viv's directory",
       "dash.viv",
       PackKind::Other,
       {"BIGF", false, "QRNL"},
       {{"a", "1"}, {"b", "22"}},
       {},
       {}},
      {"three names out of order",
       "order.viv",
       PackKind::Other,
       {},
       {{"zeta", "z"}, {"alpha", "a"}, {"mid", "m"}},
       {{"alpha", "a"}, {"mid", "m"}, {"zeta", "z"}},
       {}},
      {"three names out of order, packed in the index's order",
       "kept.viv",
       PackKind::Other,
       {},
       {{"zeta", "z"}, {"alpha", "a"}, {"mid", "m"}},
       {},
       KeepingOrder()},
      {"members on no boundary: right after the directory and each other",
       "nofill.big",
       PackKind::Other,
       {"BIGF", true, "", std::string()},
       {{"a.ini", "1"}, {"b.ini", "22"}, {"c.ini", "333"}},
       {},
       {}},
      {"a one-byte gap after the directory, its byte as it was",
       "gap.big",
       PackKind::Other,
       {"BIGF", true, "", std::string(1, '\x2a')},
       {{"a.ini", "1"}, {"b.ini", "22"}},
       {},
       {}},
      {"a mark counted in the directory, then a one-byte gap",
       "mark.big",
       PackKind::Other,
       {"BIGF", true, std::string("L225\0\0\0", 7), std::string(1, '\0')},
       {{"art\\a.dds", "dds"}, {"b.ini", "22"}},
       {},
       {}},
      {"a car's boundary kept where the index is no car's",
       "board.viv",
       PackKind::Car,
       {},
       {{"a", "1"}, {"b", std::string(200, 'b')}},
       {},
       {}},
      {"a tree as Windows lists it: object\\ before objectcreationlist.ini, on no boundary",
       "tree.big",
       PackKind::Other,
       {"BIG4", true, "", std::string()},
       {{"data\\ini\\object\\LuaScriptRunner.ini", "lua"},
        {"data\\ini\\objectcreationlist.ini", "ocl"},
        {"data\\ini\\weapon.ini", "w"}},
       {},
       {}},
      {"a name twice: the file holds the first copy",
       "twice.viv",
       PackKind::Other,
       {},
       {{"a", "first"}, {"b", "x"}, {"a", "later"}},
       {{"a", "first"}, {"b", "x"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Kept in memory because packing writes over the file of the same name.
    const std::string original = BuildArchive(c.members, c.kind, c.shape);
    WriteWholeFile(dir / c.file, original);
    const testing::RecordingLog log = RoundTrip(c.file, c.options);
    // A changed list of members is still built with the case's own kind and shape, so tag, size
    // field, mark and layout must survive even where the order doesn't.
    const std::string expected =
        c.expected.empty() ? original : BuildArchive(c.expected, c.kind, c.shape);
    EXPECT_EQ(ArchiveDifferences(ReadWholeFile(dir / c.file), expected), "");
    const std::string file = c.file;
    // The last dot, since a name may hold others: "MetaMod_2.00_EnglishLanguage.big" becomes
    // "MetaMod_2.00_EnglishLanguage_0001.big", where the first dot would cut it after "MetaMod_2".
    const std::size_t dot = file.rfind('.');
    // The archive that was there before packing is kept beside the new one. It is compared with
    // `original`, not `expected`, and byte for byte, also in the cases that reorder or drop
    // members.
    EXPECT_EQ(ReadWholeFile(dir / (file.substr(0, dot) + "_0001" + file.substr(dot))), original);
  }
}

// Versions in a name keep two archives apart: each unpacks into a folder of its own and packs
// back into itself.
TEST_F(FidelityTest, TwoArchivesWhoseNamesDifferAfterTheFirstDotStayApart) {
  // Both archives hold a member of the same name with different contents, so a shared folder would
  // show as one text turning up in the other's archive.
  const std::string first =
      BuildArchive({{"lang.csf", "one"}}, PackKind::Other, {"BIG4", true, {}});
  const std::string second =
      BuildArchive({{"lang.csf", "one, then two"}}, PackKind::Other, {"BIG4", true, {}});
  WriteWholeFile(dir / "Mod_1.0.big", first);
  WriteWholeFile(dir / "Mod_1.1.big", second);
  RoundTrip("Mod_1.0.big");
  RoundTrip("Mod_1.1.big");
  EXPECT_EQ(ArchiveDifferences(ReadWholeFile(dir / "Mod_1.0.big"), first), "");
  EXPECT_EQ(ArchiveDifferences(ReadWholeFile(dir / "Mod_1.1.big"), second), "");
  EXPECT_EQ(ReadWholeFile(dir / "Mod_1.1/lang.csf"), "one, then two");
  // The whole listing, in order: a folder, an archive and a kept copy for each. A folder cut at
  // the first dot, "Mod_1", would fail here.
  EXPECT_EQ(testing::NamesIn(dir.Path()),
            (std::vector<std::string>{"Mod_1.0", "Mod_1.0.big", "Mod_1.0_0001.big", "Mod_1.1",
                                      "Mod_1.1.big", "Mod_1.1_0001.big"}));
}

// With the archive gone, its index still tells how its size field was written; a tag can be
// asked for outright.
TEST_F(FidelityTest, TheIndexAndTheTagAskedForDecideWhereNoEarlierArchiveDoes) {
  const std::vector<Member> members = {{"a", "1"}, {"b", "22"}};
  WriteWholeFile(dir / "x.big", BuildArchive(members, PackKind::Other, {"BIG4", true, kMark}));
  testing::RecordingLog log;
  ASSERT_EQ(ExtractVIV(dir / "x.big", log, files), Outcome::Completed);
  // Without this the packing would find the earlier archive and could take its tag from there.
  fs::remove(dir / "x.big");
  ASSERT_EQ(PackVIV(dir / "x/x.idx", log, files), Outcome::Completed);
  // The tag falls back to BIGF and the file to x.viv, while the little-endian size and the mark
  // still come back, from the index.
  EXPECT_EQ(ArchiveDifferences(ReadWholeFile(dir / "x.viv"),
                               BuildArchive(members, PackKind::Other, {"BIGF", true, kMark})),
            "");
  // An x.viv tagged BIGF now exists from the packing above, so this also shows that a tag asked
  // for wins over the one already on disk.
  ASSERT_EQ(PackVIVWith(dir / "x/x.idx", Tagged(kBig4Tag), log, files), Outcome::Completed);
  EXPECT_EQ(ArchiveDifferences(ReadWholeFile(dir / "x.viv"),
                               BuildArchive(members, PackKind::Other, {"BIG4", true, kMark})),
            "");

  // On no boundary, with a gap: the index's offsets give the layout, the gap's bytes zeros.
  WriteWholeFile(dir / "y.big", BuildArchive(members, PackKind::Other,
                                             {"BIG4", true, "", std::string(3, '\x7f')}));
  ASSERT_EQ(ExtractVIV(dir / "y.big", log, files), Outcome::Completed);
  // The gap was filled with 0x7f so that the zeros expected below can't be mistaken for the old
  // bytes. They went with the archive; the index keeps only where the members began.
  fs::remove(dir / "y.big");
  ASSERT_EQ(PackVIVWith(dir / "y/y.idx", Tagged(kBig4Tag), log, files), Outcome::Completed);
  EXPECT_EQ(ArchiveDifferences(
                ReadWholeFile(dir / "y.viv"),
                BuildArchive(members, PackKind::Other, {"BIG4", true, "", std::string(3, '\0')})),
            "");
}

// The same folder gives the same archive whatever order the disk lists it in.
TEST_F(FidelityTest, TheOrderIsTheNamesWhateverTheDiskListsFirst) {
  const std::vector<Member> members = {{"B.txt", "b"},
                                       {"a.txt", "a"},
                                       {"sub\\z", "z"},
                                       {"sub\\A", "A"},
                                       {"sub_x", "x"},
                                       {"sub.txt", "s"},
                                       {"sub\\deeper\\q", "q"},
                                       {"\xC3\xA9t\xC3\xA9", "e"},
                                       {"data\\ini\\objectcreationlist.ini", "o"},
                                       {"data\\ini\\object\\LuaScriptRunner.ini", "l"}};
  WriteWholeFile(dir / "tree.viv", BuildArchive(members));
  RoundTrip("tree.viv");
  // The reference, packed from the native disk's listing. The second packing below reads the same
  // folder and differs only in the disk it is given.
  const std::string plain = ReadWholeFile(dir / "tree.viv");
  testing::FaultyFileSystem scrambled;
  scrambled.ScrambleListings();
  ASSERT_EQ(
      PackVIV(dir / "tree/tree.idx", *std::make_unique<testing::RecordingLog>(), files, scrambled),
      Outcome::Completed);
  EXPECT_EQ(ArchiveDifferences(ReadWholeFile(dir / "tree.viv"), plain), "");
  // Two equal archives prove only that the order is stable; the names pin down which order it is.
  // Comparing whole upper-cased paths would fail: "objectcreationlist.ini" would come before
  // "object\", as C (0x43) sorts below the backslash (0x5C). Folder by folder, "object" is the
  // shorter name and goes first.
  std::vector<std::string> names;
  for (const VivEntry& entry : testing::DirectoryOf(dir / "tree.viv")) names.push_back(entry.Name);
  // Folder by folder, as Windows lists a tree: a folder by its own name, so "sub" and what it
  // holds before "sub.txt"; upper-cased, "a.txt" before "B.txt".
  EXPECT_EQ(names, (std::vector<std::string>{
                       "a.txt", "B.txt", "data\\ini\\object\\LuaScriptRunner.ini",
                       "data\\ini\\objectcreationlist.ini", "sub\\A", "sub\\deeper\\q", "sub\\z",
                       "sub.txt", "sub_x", "\xC3\xA9t\xC3\xA9"}));
}

}  // namespace
}  // namespace quarnel
