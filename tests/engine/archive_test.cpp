// An archive opened once and edited where it stands: each edit gives the archive it should,
// field by field, whatever of the family it is; what no edit touched stays as it was; an edit
// that cannot be made is refused before anything is written.
#include "quarnel/archive_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "faulty_file_system.h"
#include "log_texts.h"
#include "quarnel/viv_reader.h"
#include "recording_log.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveDifferences;
using testing::ArchiveShape;
using testing::BuildArchive;
using testing::Member;
using testing::NamesIn;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

// The second half holds NUL bytes and needs its length given, which makes the mark 4 + 4 = 8 bytes
// long.
const std::string kMark = std::string("L253") + std::string("\0\0\0\x01", 4);

// A layout to run the edits on: how members are packed, and what the header and directory look
// like. The text goes into the failure trace.
struct Variant {
  const char* what;
  PackKind kind;
  ArchiveShape shape;
};
// Empty braces take the shape's defaults. Tests also pick entries by index (0 the plain one, 1 the
// one with a mark, 2 the car's), so a new variant belongs at the end.
const Variant kVariants[] = {
    {"BIGF", PackKind::Other, {}},
    {"BIG4 with its size field little-endian and a mark", PackKind::Other, {"BIG4", true, kMark}},
    {"a car's", PackKind::Car, {}},
};

// The sizes are 300, 10 and 1000 bytes. The replacement used below has 7, so replacing the middle
// member changes its size field, and where members are not aligned the one after it moves too.
const std::vector<Member> kBefore = {{"car.fce", std::string(300, 'f')},
                                     {"data\\x.ini", "[x]\r\nA=1\r\n"},
                                     {"tex.tga", std::string(1000, 't')}};

class ArchiveTest : public ::testing::Test {
 protected:
  // Returns the bytes it wrote, for a test to compare with the backup or with an archive that
  // should not have changed.
  std::string Write(const std::vector<Member>& members, const Variant& v) {
    const std::string bytes = BuildArchive(members, v.kind, v.shape);
    WriteWholeFile(archive, bytes);
    return bytes;
  }

  // Declared first because the two paths after it are built from it, and members are initialised
  // in the order they are declared.
  testing::TempDir dir;
  std::string archive = dir / "car.viv";
  std::string file = dir / "new.ini";
  testing::RecordingLog log;
};

TEST_F(ArchiveTest, EachEditGivesTheArchiveItShouldInEveryVariant) {
  WriteWholeFile(file, "NEW=2\r\n");
  // An edit made through the object and the members it must leave. The function may touch the
  // archive only in memory; the save is made by the loop.
  struct Edit {
    const char* what;
    std::function<void(ArchiveFile&)> edit;
    std::vector<Member> after;
  };
  // The names asked for differ from the stored ones in case or separator where the lookup or the
  // stored form must even that out: DATA/X.INI finds data\x.ini, and more\deep/new.ini is stored
  // with backslashes throughout.
  const Edit edits[] = {
      {"a replace",
       [&](ArchiveFile& a) { a.Replace("DATA/X.INI", file); },
       {kBefore[0], {"data\\x.ini", "NEW=2\r\n"}, kBefore[2]}},
      {"an add in a folder, written with the archive's separator",
       [&](ArchiveFile& a) { a.Add("more/new.ini", file); },
       {kBefore[0], kBefore[1], kBefore[2], {"more\\new.ini", "NEW=2\r\n"}}},
      {"an add of a name typed with both separators, stored whole with the archive's",
       [&](ArchiveFile& a) { a.Add("more\\deep/new.ini", file); },
       {kBefore[0], kBefore[1], kBefore[2], {"more\\deep\\new.ini", "NEW=2\r\n"}}},
      {"a delete", [&](ArchiveFile& a) { a.Delete("car.fce"); }, {kBefore[1], kBefore[2]}},
      {"a rename",
       [&](ArchiveFile& a) { a.Rename("tex.tga", "textures\\tex.tga"); },
       {kBefore[0], kBefore[1], {"textures\\tex.tga", kBefore[2].data}}},
  };
  for (const Variant& v : kVariants) {
    for (const Edit& e : edits) {
      SCOPED_TRACE(std::string(e.what) + " of " + v.what);
      const std::string before = Write(kBefore, v);
      // Each of the 15 rounds has to find its own backup under the first number, so the last
      // round's is removed.
      fs::remove(dir / "car_0001.viv");
      ArchiveFile opened(archive);
      e.edit(opened);
      ASSERT_EQ(opened.Save(log), Outcome::Completed) << log.Texts().back();
      // The comparison gives an empty text where the two archives agree and otherwise names what
      // differs. The expected archive has the same kind and shape, so an edit must keep the tag,
      // size field and mark it found.
      EXPECT_EQ(ArchiveDifferences(ReadWholeFile(archive), BuildArchive(e.after, v.kind, v.shape)),
                "");
      EXPECT_EQ(ReadWholeFile(dir / "car_0001.viv"), before);
      // The object holds the saved archive.
      EXPECT_EQ(opened.Members().size(), e.after.size());
      // A save ends the edit, so the same object can go on to another one without being opened
      // again.
      EXPECT_FALSE(opened.Edited());
    }
  }
  // The log gathers the lines of all the rounds; counted from its end, these are the last save's
  // closing lines, with the success line third from the end.
  EXPECT_EQ(log.lines.back().text, "");
  EXPECT_EQ(log.lines[log.lines.size() - 3].text, testing::kSaveDone);
}

// An archive no packer of ours would write: members on no boundary, bytes after the directory,
// between members and after the last. A rename moves every member and keeps every such byte.
TEST_F(ArchiveTest, BytesNoEditTouchedStayWhereTheirMembersGo) {
  // Builds the odd archive for either name of the second member, so the expected result of the
  // rename comes from the same arithmetic as the input.
  const auto build = [](const std::string& second) {
    // These entries with zero offsets serve to measure the directory: the real offsets depend on
    // its length, and its length depends on the names but not on the offsets.
    const std::string entries =
        testing::EntryBytes(0, 0, "one") + testing::EntryBytes(0, 0, second);
    // 16 bytes of header, then the entries, then the mark, which counts as part of the directory.
    const std::int32_t directory = static_cast<std::int32_t>(16 + entries.size() + kMark.size());
    // Skips the 7 bytes of "PADDING" that follow the directory.
    const std::int32_t first = directory + 7;
    // Past the 5 bytes of the first member and the 4 of "JUNK". These sums must be kept in step
    // with the literals joined below.
    const std::int32_t then = first + 5 + 4;
    std::string bytes = testing::HeaderBytes("BIG4", 0, 2, directory) +
                        testing::EntryBytes(first, 5, "one") +
                        testing::EntryBytes(then, 3, second) + kMark + "PADDING" + "11111" +
                        "JUNK" + "222" + "TRAILER";
    // The strategy games' size field: the file's length, little-endian.
    const auto length = static_cast<std::uint32_t>(bytes.size());
    // Overwrites bytes 4 to 7 of the header, lowest byte first: a length of 0x0102 is stored as 02
    // 01 00 00.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(length >> (8 * i));
    return bytes;
  };
  WriteWholeFile(archive, build("two"));
  {
    ArchiveFile opened(archive);
    // The members start 5 + 4 = 9 bytes apart, so they cannot both stand on an even boundary, and
    // 1 is what is left.
    EXPECT_EQ(opened.Alignment(), 1);
    EXPECT_EQ(opened.MarkLength(), static_cast<std::int64_t>(kMark.size()));
    // The name grows from 3 to 18 characters, so the directory is 15 bytes longer and both
    // members, with the stray bytes around them, move by 15.
    opened.Rename("two", "a much longer name");
    ASSERT_EQ(opened.Save(log, false), Outcome::Completed);
    EXPECT_EQ(ArchiveDifferences(ReadWholeFile(archive), build("a much longer name")), "");
    EXPECT_FALSE(fs::exists(dir / "car_0001.viv"));  // no backup asked for
  }  // Windows gives no name held open to another file

  // A member replaced by bytes of its size changes those bytes only.
  WriteWholeFile(file, "999");
  // A new object, because the first one had to be closed before the file could be saved again.
  ArchiveFile again(archive);
  again.Replace("a much longer name", file);
  ASSERT_EQ(again.Save(log), Outcome::Completed);
  std::string expected = build("a much longer name");
  // Three data bytes are exchanged in the expected archive and nothing else, so a save that tidied
  // away the stray bytes or moved a member would show.
  expected.replace(expected.find("222"), 3, "999");
  EXPECT_EQ(ArchiveDifferences(ReadWholeFile(archive), expected), "");
}

TEST_F(ArchiveTest, AMemberIsReadAsAStreamUntilTheArchiveChanges) {
  const std::string before = Write(kBefore, kVariants[2]);
  ArchiveFile opened(archive);
  ASSERT_EQ(opened.Members().size(), 3u);
  // Position counts from 1 while the index into Members counts from 0, so the third member is at
  // index 2 with position 3.
  EXPECT_EQ(opened.Members()[2].position, 3);
  EXPECT_EQ(opened.Alignment(), 128);
  // Find gives an optional index, and the star takes its value without a check, so this line
  // relies on the name being there.
  const std::size_t tex = *opened.Find("TEX.TGA");
  std::string read;
  char chunk[300];
  // The member's 1000 bytes are longer than the 300-byte buffer, so it takes several reads; with
  // full buffers they are 300, 300, 300 and 100. The caller moves the offset on, and a read of 0
  // bytes marks the end.
  for (std::int64_t at = 0;;) {
    const std::size_t got = opened.Read(tex, at, chunk, sizeof chunk);
    if (got == 0) break;
    read.append(chunk, got);
    at += static_cast<std::int64_t>(got);
  }
  EXPECT_EQ(read, kBefore[2].data);
  // Case is ignored, the question mark stands for one character and the star reaches over the
  // separator, so data\x.ini matches and is given by its index, 1.
  EXPECT_EQ(opened.Matching("*.?NI"), std::vector<std::size_t>{1});
  // Find wants the whole name: "tex" does not find tex.tga.
  EXPECT_FALSE(opened.Find("tex"));

  testing::WriteWholeFile(archive, before + "more");  // written in place: the same file
  // The member's own bytes have not changed, yet the read throws, since offsets taken from the old
  // directory cannot be relied on in a changed file.
  EXPECT_THROW(opened.Read(tex, 0, chunk, sizeof chunk), FileError);
  // The rename itself is accepted, as it works on what was read at opening; the change on disk
  // comes to light at the save.
  opened.Rename("tex.tga", "t.tga");
  EXPECT_EQ(opened.Save(log), Outcome::Failed);
  EXPECT_NE(log.reasons.back().find("the archive was changed since it was opened; nothing was"),
            std::string::npos)
      << log.reasons.back();
  EXPECT_EQ(ReadWholeFile(archive), before + "more");
  // The change is noticed before any backup or new file is made, so the folder still holds the
  // archive alone.
  EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"car.viv"}));
}

TEST_F(ArchiveTest, AnEditThatCannotBeMadeIsRefusedWithItsReason) {
  Write(kBefore, kVariants[0]);
  WriteWholeFile(file, "x");
  fs::create_directory(dir / "folder");
  // The edit must throw by itself, without a save, and its message must contain the reason.
  struct Refused {
    const char* what;
    std::function<void(ArchiveFile&)> edit;
    const char* reason;
  };
  // Names are compared without regard to case or separator, and messages give them with
  // backslashes, as they would be stored. An extension does not make a device's name usable
  // (NUL.txt), and the length limit holds for each part of a name, which is why 256 characters are
  // refused both as a file and as a folder.
  const Refused cases[] = {
      {"a member that is not there", [&](ArchiveFile& a) { a.Replace("nope.ini", file); },
       "holds no member named \"nope.ini\""},
      {"a delete that matches none", [&](ArchiveFile& a) { a.Delete("*.dds"); },
       "holds no member named \"*.dds\""},
      {"a name held already, in another case and separator",
       [&](ArchiveFile& a) { a.Add("DATA/X.ini", file); }, "two members named \"DATA\\X.ini\""},
      {"a rename onto another member", [&](ArchiveFile& a) { a.Rename("car.fce", "TEX.tga"); },
       "two members named \"TEX.tga\""},
      {"a name leading out", [&](ArchiveFile& a) { a.Add("../x.ini", file); }, "no name an unpack"},
      {"an absolute name", [&](ArchiveFile& a) { a.Add("/etc/x", file); }, "no name an unpack"},
      {"a drive name", [&](ArchiveFile& a) { a.Rename("car.fce", "C:car.fce"); },
       "no name an unpack"},
      {"a device's name", [&](ArchiveFile& a) { a.Add("data/NUL.txt", file); },
       "no name an unpack"},
      {"an empty name", [&](ArchiveFile& a) { a.Add("", file); }, "no name an unpack"},
      {"a part too long", [&](ArchiveFile& a) { a.Add(std::string(256, 'n'), file); },
       "no name an unpack"},
      {"a folder's part too long",
       [&](ArchiveFile& a) { a.Add(std::string(256, 'n') + "/x", file); }, "no name an unpack"},
      {"a file where a member's folder is", [&](ArchiveFile& a) { a.Add("DATA", file); },
       "\"data\\x.ini\" and \"DATA\", one a folder of the other"},
      {"a folder where a member is a file", [&](ArchiveFile& a) { a.Add("car.fce/x", file); },
       "\"car.fce\" and \"car.fce\\x\", one a folder of the other"},
      {"a rename under a member", [&](ArchiveFile& a) { a.Rename("tex.tga", "data/x.ini/t"); },
       "one a folder of the other"},
      {"a folder for a file", [&](ArchiveFile& a) { a.Add("f", dir / "folder"); }, "folder:"},
      {"a file that is not there", [&](ArchiveFile& a) { a.Replace("car.fce", dir / "gone"); },
       "gone"},
  };
  const std::vector<std::string> names = NamesIn(dir.Path());
  const std::string before = ReadWholeFile(archive);
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    // Opened anew for each case, so an edit wrongly accepted in one cannot change what the next is
    // judged on.
    ArchiveFile opened(archive);
    try {
      c.edit(opened);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "not refused";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
    // The refusal must come before the edit is noted, or a later save would write a change the
    // caller was told had failed.
    EXPECT_FALSE(opened.Edited());
  }
  EXPECT_EQ(NamesIn(dir.Path()), names);
  EXPECT_EQ(ReadWholeFile(archive), before);
}

// What the user had at the archive's name is never replaced by an edit of another file: not a
// file put there since, not a folder, and a member's file that changes while it is copied
// fails the save.
TEST_F(ArchiveTest, ASaveReplacesOnlyTheArchiveItOpenedAsItWas) {
  const std::string before = Write(kBefore, kVariants[0]);
  WriteWholeFile(file, std::string(100000, 'n'));
  {
    ArchiveFile opened(archive);
    opened.Delete("car.fce");
    WriteWholeFile(dir / "other.viv", "another file");
    std::error_code refused;
    // The form with an error code is used because a refusal is an expected outcome on Windows, not
    // a reason to end the test with an exception.
    fs::rename(dir / "other.viv", archive, refused);
    // Windows lets no file take the name of one held open.
    if (!refused) {
      EXPECT_EQ(opened.Save(log), Outcome::Failed);
      EXPECT_NE(log.reasons.back().find("the archive was changed since it was opened"),
                std::string::npos);
      EXPECT_EQ(ReadWholeFile(archive), "another file");
      EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"car.viv", "new.ini"}));
    } else {
      // The rename did not happen, so the file is still under its own name and would upset the
      // list of names checked at the end.
      fs::remove(dir / "other.viv");
    }
  }
  // The block above may have left another file at this name, and its archive is closed by now, so
  // the starting state can be written back.
  WriteWholeFile(archive, before);
  {
    testing::FaultyFileSystem disk;
    bool written = false;
    // Appends to the member's file the first time the save reads it. Other paths are let through,
    // and the flag keeps it to one append however many reads follow.
    disk.onRead = [&](const char*, const std::string& path) {
      if (path == file && !written) {
        written = true;
        std::ofstream(file, std::ios::app) << "more";
      }
    };
    ArchiveFile watched(archive, disk);
    watched.Replace("tex.tga", file);
    EXPECT_EQ(watched.Save(log), Outcome::Failed);
    // Shows that the file did change during the copy; otherwise the failed save could have had
    // some other cause.
    EXPECT_TRUE(written);
    EXPECT_EQ(ReadWholeFile(archive), before);
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"car.viv", "new.ini"}));
  }
}

// Save as leaves the archive opened as it was and writes the edit to the name chosen, keeping
// a file the user had there under its backup name and refusing a folder.
TEST_F(ArchiveTest, SaveAsWritesTheEditElsewhereAndLeavesTheArchive) {
  // The variant with a mark and the little-endian size field, so that saving elsewhere must carry
  // both over.
  const Variant& v = kVariants[1];
  const std::string before = Write(kBefore, v);
  const std::vector<Member> after = {kBefore[1], kBefore[2]};
  fs::create_directory(dir / "out");
  const std::string out = dir / "out";
  const std::string target = (fs::path(out) / "new.big").string();
  WriteWholeFile(target, "the user's file");
  {
    ArchiveFile opened(archive);
    opened.Delete("car.fce");
    ASSERT_EQ(opened.SaveAs(target, log), Outcome::Completed) << log.Texts().back();
    // After a Save as the object stands for the new file, with the edit counted as done, while the
    // file it was opened from stays untouched.
    EXPECT_EQ(opened.Path(), target);
    EXPECT_FALSE(opened.Edited());
    EXPECT_EQ(opened.Members().size(), 2u);
  }
  EXPECT_EQ(ArchiveDifferences(ReadWholeFile(target), BuildArchive(after, v.kind, v.shape)), "");
  // The backup is numbered after the target's name and put in the target's folder, not beside the
  // archive that was opened.
  EXPECT_EQ(ReadWholeFile((fs::path(out) / "new_0001.big").string()), "the user's file");
  EXPECT_EQ(ReadWholeFile(archive), before);
  EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"car.viv", "out"}));

  // Where nothing stood at the name, no line tells of a rename.
  {
    // The save above told of a rename, so the log is emptied before its lines are searched for
    // one.
    log = {};
    ArchiveFile opened(archive);
    // No edit is made first: an unchanged archive can be saved under another name too.
    ASSERT_EQ(opened.SaveAs(dir / "fresh.big", log), Outcome::Completed);
    for (const std::string& line : log.Texts()) {
      EXPECT_EQ(line.find("Renaming original file"), std::string::npos) << line;
    }
  }
  fs::remove(dir / "fresh.big");

  fs::create_directory(dir / "folder.viv");
  ArchiveFile opened(archive);
  opened.Delete("car.fce");
  EXPECT_EQ(opened.SaveAs(dir / "folder.viv", log), Outcome::Failed);
  // A failed Save as keeps both the pending edit and the old path, so the caller can try another
  // name without making the edit again.
  EXPECT_TRUE(opened.Edited());
  EXPECT_EQ(opened.Path(), archive);
  EXPECT_TRUE(fs::is_directory(dir / "folder.viv"));
  EXPECT_EQ(ReadWholeFile(archive), before);
}

}  // namespace
}  // namespace quarnel
