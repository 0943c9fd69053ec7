#include "quarnel/operations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "archive_builder.h"
#include "faulty_file_system.h"
#include "quarnel/operations.h"
#include "quarnel/paths.h"
#include "recording_log.h"
#include "log_texts.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::BuildArchive;
using testing::Member;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

class PackVivTest : public ::testing::Test {
 protected:
  // A folder `name` under the temporary folder, holding the members and an index file.
  std::string Folder(const std::string& name, const std::vector<Member>& members,
                     const std::string& index) {
    fs::create_directories(dir / name);
    for (const Member& m : members) WriteWholeFile(dir / name + "/" + m.name, m.data);
    WriteWholeFile(dir / name + "/" + index, "index contents are never read");
    return dir / name + "/" + index;
  }
  Outcome Pack(const std::string& index, FileSystem& disk = NativeFileSystem()) {
    return PackVIV(index, log, files, disk);
  }
  // The members of `folder` in the order of their names, as the packer should take them.
  std::vector<Member> Listed(const std::string& folder, const std::string& index) {
    std::vector<Member> members;
    for (const ListedEntry& e : testing::Listing(folder)) {
      if (e.kind == PathKind::File && e.name != index) {
        members.push_back({e.name, ReadWholeFile(folder + e.name)});
      }
    }
    testing::SortAsPacked(members);
    return members;
  }
  bool Logged(const std::string& text) const {
    for (const auto& line : log.lines) {
      if (line.text == text) return true;
    }
    return false;
  }

  testing::TempDir dir;
  testing::RecordingLog log;
  LoggedFiles files;
};

const std::vector<Member> kTwo = {{"a", std::string(10, 'A')}, {"b", std::string(20, 'B')}};

TEST_F(PackVivTest, WritesTheLayoutByteForByteAndLogsEveryStep) {
  const std::string index = Folder("CAR", kTwo, "CAR.idx");
  ASSERT_EQ(Pack(index), Outcome::Completed);
  const std::string import = dir / "CAR/";
  const std::vector<Member> listed = Listed(import, "CAR.idx");
  const std::string archive = ReadWholeFile(dir / "CAR.viv");
  EXPECT_EQ(archive, BuildArchive(listed, PackKind::Car));
  EXPECT_EQ(archive.size(), listed[0].name == "a" ? 276u : 266u);
  EXPECT_EQ(LoadField(archive.data() + 4), 66);

  const std::vector<testing::LoggedLine> expected = {
      {"File: (" + import + ") CAR.idx", 0, true},
      {"Output Directory: " + (dir / ""), 0, false},
      {"Import Directory: " + import, 0, false},
      {"Generating Viv-file, importing files ...", 0, true},
      {"Type: Car", 0, false},
      {" 1  Importing " + listed[0].name + "                       " +
           std::to_string(listed[0].data.size()) + " bytes",
       1, true},
      {" 2  Importing " + listed[1].name + "                       " +
           std::to_string(listed[1].data.size()) + " bytes",
       2, true},
      {"Renaming original file (CAR.viv) to CAR_0001.viv", 0, false},
      {"Writing new CAR.viv to disk.", 0, false},
      {testing::kPackDone, 0, true},
      {"", 0, false},
      {"", 0, false},
  };
  EXPECT_EQ(log.Differences(expected), "");
  EXPECT_EQ(files.At(2), import + listed[1].name);
  // Where the run may stop: after each member listed, before each copied, before the archive
  // takes its name; and once it has it, where a stop is told to have come too late.
  EXPECT_EQ(log.events, 2 + 2 + 1 + 1);
  EXPECT_EQ(testing::NamesIn(dir.Path()), (std::vector<std::string>{"CAR", "CAR.viv"}));
}

TEST_F(PackVivTest, FolderWithOnlyTheIndexGivesAnEmptyArchiveOfEitherKind) {
  struct Case {
    const char* folder;
    const char* index;
    std::size_t length;
    const char* type;
  };
  const Case cases[] = {{"car", "car.idx", 128, "Type: Car"},
                        {"dash", "dash.idx", 16, "Type: Other"}};
  for (const Case& c : cases) {
    log.lines.clear();
    ASSERT_EQ(Pack(Folder(c.folder, {}, c.index)), Outcome::Completed);
    const std::string archive = ReadWholeFile(dir / (std::string(c.folder) + ".viv"));
    EXPECT_EQ(archive, testing::HeaderBytes("BIGF", 16, 0, 16) + std::string(c.length - 16, '\0'));
    EXPECT_TRUE(Logged(c.type));
  }
}

TEST_F(PackVivTest, AlignedMemberSizesGetNoFill) {
  const std::string index =
      Folder("x", {{"p", std::string(32, 'p')}, {"q", std::string(16, 'q')}}, "x.idx");
  ASSERT_EQ(Pack(index), Outcome::Completed);
  const std::string archive = ReadWholeFile(dir / "x.viv");
  EXPECT_EQ(archive, BuildArchive(Listed(dir / "x/", "x.idx")));
  EXPECT_EQ(archive.size(), 48u + 48u);  // 36 of directory, 12 of fill, then 48 with no gaps
}

TEST_F(PackVivTest, OnlyTheIndexItselfIsLeftOutAndOnlyRegularFilesGoIn) {
  QUARNEL_NEEDS_LINKS();
  const std::string index =
      Folder("car", {{".hidden", "h"}, {"other.idx", "o"}, {"CAR.IDX", "i"}}, "car.idx");
  fs::create_directory(dir / "car/sub");
  WriteWholeFile(dir / "car/sub/deep", "d");
  ASSERT_TRUE(testing::MakeFifo(dir / "car/fifo"));
  WriteWholeFile(dir / "elsewhere", "linked");
  fs::create_symlink(dir / "elsewhere", dir / "car/link");
  fs::create_symlink(dir / "nowhere", dir / "car/dangling");
  fs::create_directory_symlink(dir / "car/sub", dir / "car/folderlink");
  ASSERT_EQ(Pack(index), Outcome::Completed);

  std::vector<std::string> names;
  for (const VivEntry& entry : testing::DirectoryOf(dir / "car.viv")) names.push_back(entry.Name);
  std::sort(names.begin(), names.end());
  // "CAR.IDX" is a member of its own beside the index "car.idx". Links are not followed: a
  // folder from a stranger cannot make the pack embed a file from elsewhere.
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "CAR.IDX", "other.idx"}));
  ASSERT_EQ(log.remarks.size(), 1u);
  for (const char* link : {"link", "dangling", "folderlink"}) {
    EXPECT_NE(log.remarks[0].find(dir / (std::string("car/") + link)), std::string::npos)
        << log.remarks[0];
  }
}

// What a killed run left behind never becomes a member and goes; a file that only looks like
// ours, a "_TEMPVIV.$$$" in the folder being packed, and a staging name the index lists as a
// member (at the top or in a subfolder) are members like any other. An empty staging folder
// a killed run left is not counted among the subfolders left out.
TEST_F(PackVivTest, OnlyTheEnginesOwnLeftoversStayOut) {
  const std::vector<Member> members = {{"a", "1"},
                                       {".quarnel-00000000000000aa.part", "a member of that name"},
                                       {"sub/.quarnel-00000000000000bb.part", "one deeper"}};
  WriteWholeFile(dir / "car.viv", BuildArchive(members));
  ASSERT_EQ(ExtractVIV(dir / "car.viv", log, files), Outcome::Completed);
  for (const Member& m : members)
    EXPECT_EQ(ReadWholeFile(dir / ("car/" + m.name)), m.data) << m.name;
  WriteWholeFile(dir / "car/.quarnel-0123456789abcdef.part", "left by a kill");
  WriteWholeFile(dir / "car/sub/.quarnel-0123456789abcdee.part", "left by a kill");
  WriteWholeFile(dir / "car/_TEMPVIV.$$$", "the user's");
  WriteWholeFile(dir / "car/.quarnel-mine.part", "the user's");
  fs::create_directory(dir / "car/.quarnel-0123456789abcded.part");
  log.remarks.clear();
  ASSERT_EQ(Pack(dir / "car/car.idx"), Outcome::Completed);
  EXPECT_TRUE(log.remarks.empty()) << log.remarks[0];
  std::vector<std::string> names;
  for (const VivEntry& entry : testing::DirectoryOf(dir / "car.viv")) names.push_back(entry.Name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{".quarnel-00000000000000aa.part", ".quarnel-mine.part",
                                      "_TEMPVIV.$$$", "a", "sub/.quarnel-00000000000000bb.part"}));
  EXPECT_EQ(
      testing::NamesIn(dir / "car"),
      (std::vector<std::string>{".quarnel-00000000000000aa.part", ".quarnel-0123456789abcded.part",
                                ".quarnel-mine.part", "_TEMPVIV.$$$", "a", "car.idx", "sub"}));
  EXPECT_EQ(testing::NamesIn(dir / "car/sub"),
            std::vector<std::string>{".quarnel-00000000000000bb.part"});

  // Unpacked again over the folder, the member of that name is the user's file: it stays.
  WriteWholeFile(dir / "car/.quarnel-00000000000000aa.part", "edited");
  ASSERT_EQ(ExtractVIV(dir / "car_0001.viv", log, files), Outcome::Completed);
  EXPECT_EQ(ReadWholeFile(dir / "car/.quarnel-00000000000000aa.part"), "edited");
}

// Only a regular file at the archive's name is the earlier archive: anything else there ends
// the run before a byte is written, names it, and stays as it was, beside the folder or at -o.
TEST_F(PackVivTest, OnlyARegularFileAtTheArchivesNameIsEverReplaced) {
  struct Case {
    const char* what;
    bool (*make)(const std::string& at);
    const char* why;
    fs::file_type type;
  };
  const Case cases[] = {
      {"FIFO", testing::MakeFifo, " is not a regular file", fs::file_type::fifo},
      {"socket", testing::MakeSocket, " is not a regular file", fs::file_type::socket},
      {"device", testing::MakeDevice, " is not a regular file", fs::file_type::character},
      {"folder", [](const std::string& at) { return fs::create_directory(at); }, " is a folder",
       fs::file_type::directory},
      {"link",
       [](const std::string& at) {
         WriteWholeFile(at + ".target", "linked");
         return testing::CanMakeLinks() && (fs::create_symlink(at + ".target", at), true);
       },
       " is a link, which is not followed", fs::file_type::symlink},
  };
  for (const char* target : {"CAR.viv", "out/data.big"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + target);
      fs::remove_all(dir.Path());
      fs::create_directories(dir / "out");
      log = {};
      const std::string index = Folder("CAR", kTwo, "CAR.idx");
      const std::string at = dir / target;
      if (!c.make(at)) continue;  // this system cannot make one
      const std::vector<std::string> before = testing::NamesIn(dir.Path());
      const std::vector<std::string> beforeOut = testing::NamesIn(dir / "out");
      const Outcome outcome =
          std::string(target) == "CAR.viv" ? Pack(index) : PackVIVTo(index, at, log, files);
      EXPECT_EQ(outcome, Outcome::Failed);
      EXPECT_EQ(log.lines.back().text, testing::kPackFatal);
      ASSERT_EQ(log.reasons.size(), 1u);
      EXPECT_EQ(log.reasons[0], at + c.why + "; nothing was written");
      EXPECT_EQ(fs::symlink_status(at).type(), c.type);
      EXPECT_EQ(testing::NamesIn(dir.Path()), before);
      EXPECT_EQ(testing::NamesIn(dir / "out"), beforeOut);
      for (const auto& line : log.lines)
        EXPECT_NE(line.text.rfind("Renaming original file", 0), 0u);
    }
  }
}

// Written into the folder it packs, a pack never takes its own archive, its backups or its
// temporary archive for members: packed again and again, the archive holds the same members.
TEST_F(PackVivTest, AnArchiveWrittenIntoTheFolderItPacksIsNeverItsOwnMember) {
  WriteWholeFile(dir / "n.viv", BuildArchive({{"a", "alpha"}, {"sub\\b", "beta"}}));
  for (const char* target : {"n/out.viv", "n/sub/OUT.viv"}) {
    fs::remove_all(dir / "n");
    ASSERT_EQ(ExtractVIV(dir / "n.viv", log, files), Outcome::Completed);
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE(std::string(target) + " round " + std::to_string(round));
      log = {};
      ASSERT_EQ(PackVIVTo(dir / "n/n.idx", dir / target, log, files), Outcome::Completed);
      std::vector<std::string> names;
      for (const VivEntry& entry : testing::DirectoryOf(dir / target)) names.push_back(entry.Name);
      EXPECT_EQ(names, (std::vector<std::string>{"a", "sub\\b"}));
      if (round > 1) {
        ASSERT_EQ(log.remarks.size(), 1u);
        EXPECT_NE(log.remarks[0].find("left out what this pack writes beside its archive:"),
                  std::string::npos)
            << log.remarks[0];
      }
    }
  }
  EXPECT_EQ(testing::NamesIn(dir / "n/sub"),
            (std::vector<std::string>{"OUT.viv", "OUT_0001.viv", "OUT_0002.viv", "b"}));
}

// What is not a regular file in the folder is named as such, not as a missing member.
TEST_F(PackVivTest, AFifoAtAMembersNameIsNamedAsNoRegularFile) {
  WriteWholeFile(dir / "car.viv", BuildArchive({{"a", "alpha"}, {"b", "beta"}}));
  ASSERT_EQ(ExtractVIV(dir / "car.viv", log, files), Outcome::Completed);
  fs::remove(dir / "car/b");
  if (!testing::MakeFifo(dir / "car/b")) GTEST_SKIP() << "this system has no FIFOs";
  log.remarks.clear();
  ASSERT_EQ(Pack(dir / "car/car.idx"), Outcome::Completed);
  EXPECT_EQ(log.remarks, std::vector<std::string>{"left out, as they are not regular files: " +
                                                  (dir / "car/b")});
}

// A dialog on a disk that ignores case may hand back the index's name in another case: the
// one file that matches it in any case is the index.
TEST_F(PackVivTest, AnIndexNamedInAnotherCaseIsStillLeftOut) {
  Folder("dash", {{"a", "1"}}, "dash.idx");
  ASSERT_EQ(Pack(dir / "dash/DASH.IDX"), Outcome::Completed);
  std::vector<std::string> names;
  for (const VivEntry& entry : testing::DirectoryOf(dir / "DASH.viv")) names.push_back(entry.Name);
  EXPECT_EQ(names, std::vector<std::string>{"a"});
}

// The directory goes out and comes back through buffers of its own; these layouts span several
// of them, and take the case-matched index out of the middle of a long directory, or out of
// one longer than all that follows it.
TEST_F(PackVivTest, DirectoriesOfAnyLengthAreWrittenByteForByte) {
  struct Case {
    const char* what;
    std::vector<Member> members;
    const char* onDisk;
    const char* given;
  };
  std::vector<Member> many = testing::GenerateMembers(7, 3000, 0, 40);
  for (std::size_t i = 0; i < many.size(); ++i) many[i].name += std::string(60, 'x' + i % 3);
  std::vector<Member> empty = {{"a", ""}, {"b", ""}};
  const Case cases[] = {{"many", many, "car.idx", "car.idx"},
                        {"many, index in another case", many, "car.idx", "CAR.IDX"},
                        {"empty members, index in another case", empty, "DASH.idx", "dash.idx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.Path());
    fs::create_directory(dir.Path());
    std::string index = Folder("pack", c.members, c.onDisk);
    index = index.substr(0, index.size() - std::strlen(c.onDisk)) + c.given;
    ASSERT_EQ(Pack(index), Outcome::Completed);
    const std::string base = std::string(c.given).substr(0, std::strlen(c.given) - 4);
    const PackKind kind = UpperCase(c.given) == "CAR.IDX" ? PackKind::Car : PackKind::Other;
    EXPECT_EQ(ReadWholeFile(dir / (base + ".viv")),
              BuildArchive(Listed(dir / "pack/", c.onDisk), kind));
  }
}

TEST_F(PackVivTest, NotAnIndexFileWritesNothing) {
  const std::string path = Folder("car", kTwo, "CAR.txt");
  EXPECT_EQ(Pack(path), Outcome::NotRecognised);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].text, "File: (" + (dir / "car/") + ") CAR.txt");
  EXPECT_EQ(log.lines[1].text, "Not a IDX file");
  EXPECT_FALSE(log.lines[1].selected);
  EXPECT_EQ(testing::NamesIn(dir.Path()), std::vector<std::string>{"car"});
}

TEST_F(PackVivTest, EarlierArchiveMovesToTheNextFreeBackupNumber) {
  struct Case {
    std::vector<std::string> taken;
    const char* backup;
  };
  const Case cases[] = {{{}, "CAR_0001.viv"},
                        {{"CAR_0001.viv"}, "CAR_0002.viv"},
                        {{"CAR_0001.viv", "CAR_0002.viv"}, "CAR_0003.viv"},
                        {{"CAR_0002.viv"}, "CAR_0001.viv"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backup);
    fs::remove_all(dir.Path());
    fs::create_directory(dir.Path());
    log.lines.clear();
    const std::string index = Folder("CAR", kTwo, "CAR.idx");
    for (const std::string& name : c.taken) WriteWholeFile(dir / name, "backup " + name);
    WriteWholeFile(dir / "CAR.viv", "the earlier archive");
    ASSERT_EQ(Pack(index), Outcome::Completed);
    EXPECT_EQ(ReadWholeFile(dir / c.backup), "the earlier archive");
    for (const std::string& name : c.taken) EXPECT_EQ(ReadWholeFile(dir / name), "backup " + name);
    EXPECT_EQ(ReadWholeFile(dir / "CAR.viv").substr(0, 4), "BIGF");
    EXPECT_TRUE(Logged(std::string("Renaming original file (CAR.viv) to ") + c.backup));
    EXPECT_FALSE(fs::exists(dir / "_TEMPVIV.$$$"));
  }
}

TEST_F(PackVivTest, VanishedMemberAbortsAndLeavesTheEarlierArchiveAndNoTemporaryFile) {
  const std::string index = Folder("CAR", kTwo, "CAR.idx");
  WriteWholeFile(dir / "CAR.viv", "the earlier archive");
  log.onEvents = [&](int count) {
    if (count == 1) fs::remove(dir / "CAR/b");
  };
  EXPECT_EQ(Pack(index), Outcome::Failed);
  const auto& lines = log.lines;
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].text, "*** FILE: " + (dir / "CAR/b"));
  EXPECT_FALSE(lines[lines.size() - 2].selected);
  EXPECT_EQ(lines.back().text, "*** ERROR: File not found, process aborted!");
  EXPECT_TRUE(lines.back().selected);
  EXPECT_EQ(ReadWholeFile(dir / "CAR.viv"), "the earlier archive");
  EXPECT_EQ(testing::NamesIn(dir.Path()), (std::vector<std::string>{"CAR", "CAR.viv"}));
}

// A member that shrinks or is written over between its size and its copy, small or large,
// fails the run, naming it: no archive with a member that was neither its old bytes nor its
// new ones takes the earlier one's place.
TEST_F(PackVivTest, AMemberCutShortOrRewrittenWhileItIsCopiedIsAFailure) {
  struct Change {
    const char* what;
    const char* reason;
  };
  for (const Change change :
       {Change{"cut", "cut short"}, Change{"rewritten", "changed while it was read"}}) {
    for (const std::size_t size : {std::size_t{10}, std::size_t{300000}}) {
      SCOPED_TRACE(std::string(change.what) + " " + std::to_string(size));
      fs::remove_all(dir.Path());
      fs::create_directory(dir.Path());
      log = {};
      const std::string index = Folder("CAR", {{"a", std::string(size, 'A')}}, "CAR.idx");
      fs::last_write_time(dir / "CAR/a", fs::file_time_type::clock::now() - std::chrono::hours(1));
      WriteWholeFile(dir / "CAR.viv", "the earlier archive");
      testing::FaultyFileSystem disk;
      disk.onRead = [&](const char*, const std::string& path) {
        if (path != dir / "CAR/a") return;
        if (std::string(change.what) == "cut") {
          fs::resize_file(dir / "CAR/a", size / 2);
        } else {
          WriteWholeFile(dir / "CAR/a", std::string(size, 'Z'));
        }
      };
      EXPECT_EQ(Pack(index, disk), Outcome::Failed);
      EXPECT_EQ(log.lines.back().text, testing::kPackFatal);
      ASSERT_EQ(log.reasons.size(), 1u);
      EXPECT_NE(log.reasons[0].find(dir / "CAR/a"), std::string::npos) << log.reasons[0];
      EXPECT_NE(log.reasons[0].find(change.reason), std::string::npos) << log.reasons[0];
      EXPECT_EQ(ReadWholeFile(dir / "CAR.viv"), "the earlier archive");
      EXPECT_EQ(testing::NamesIn(dir.Path()), (std::vector<std::string>{"CAR", "CAR.viv"}));
    }
  }
}

// When the new archive cannot be put in place, the log says where it is and claims no success;
// the earlier archive stays whole under its own name or its backup name.
TEST_F(PackVivTest, FailuresToPutTheArchiveInPlaceAreReported) {
  struct Case {
    const char* failing;
    bool withoutLinks;
    const char* earlierAt;
    bool tempLeft;
  };
  const Case cases[] = {
      {"Link", false, "CAR.viv", true},
      {"RenameReplace", false, "CAR.viv", true},
      {"RenameNoReplace", true, "CAR.viv", true},
      {"FlushFolder", false, "CAR_0001.viv", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    fs::remove_all(dir.Path());
    fs::create_directory(dir.Path());
    log.lines.clear();
    const std::string index = Folder("CAR", kTwo, "CAR.idx");
    WriteWholeFile(dir / "CAR.viv", "the earlier archive");
    testing::FaultyFileSystem disk(1);
    disk.OnlyCalls(c.failing);
    if (c.withoutLinks) disk.WithoutLinks();
    EXPECT_EQ(Pack(index, disk), Outcome::Failed);
    EXPECT_TRUE(disk.Failed());
    EXPECT_FALSE(Logged(testing::kPackDone));
    EXPECT_EQ(log.lines.back().text.rfind("*** ERROR: ", 0), 0u) << log.lines.back().text;
    EXPECT_TRUE(log.lines.back().selected);
    EXPECT_EQ(ReadWholeFile(dir / c.earlierAt), "the earlier archive");
    EXPECT_EQ(fs::exists(dir / "_TEMPVIV.$$$"), c.tempLeft);
    if (c.tempLeft) {
      EXPECT_NE(log.lines.back().text.find(dir / "_TEMPVIV.$$$"), std::string::npos);
      EXPECT_EQ(ReadWholeFile(dir / "_TEMPVIV.$$$").substr(0, 4), "BIGF");
    }
  }
}

// A folder that cannot be listed is a failure, not an empty archive.
TEST_F(PackVivTest, DiskErrorsEndWithTheFatalLine) {
  const std::string index = Folder("CAR", kTwo, "CAR.idx");
  WriteWholeFile(dir / "CAR.viv", "the earlier archive");
  for (const char* call : {"List", "StampOf"}) {
    SCOPED_TRACE(call);
    log.lines.clear();
    testing::FaultyFileSystem failing(1);
    failing.OnlyCalls(call);
    EXPECT_EQ(Pack(index, failing), Outcome::Failed);
    EXPECT_EQ(log.lines.back().text, testing::kPackFatal);
    EXPECT_TRUE(log.lines.back().selected);
    EXPECT_EQ(ReadWholeFile(dir / "CAR.viv"), "the earlier archive");
    EXPECT_EQ(testing::NamesIn(dir.Path()), (std::vector<std::string>{"CAR", "CAR.viv"}));
  }
}

TEST_F(PackVivTest, WithoutLinksTheEarlierArchiveIsRenamedWithoutReplacing) {
  const std::string index = Folder("CAR", kTwo, "CAR.idx");
  WriteWholeFile(dir / "CAR.viv", "the earlier archive");
  WriteWholeFile(dir / "CAR_0001.viv", "older");
  testing::FaultyFileSystem disk;
  disk.WithoutLinks();
  ASSERT_EQ(Pack(index, disk), Outcome::Completed);
  EXPECT_EQ(ReadWholeFile(dir / "CAR_0001.viv"), "older");
  EXPECT_EQ(ReadWholeFile(dir / "CAR_0002.viv"), "the earlier archive");
  EXPECT_EQ(ReadWholeFile(dir / "CAR.viv"),
            BuildArchive(Listed(dir / "CAR/", "CAR.idx"), PackKind::Car));
}

// Each pack writes an archive of its own where nobody sees it: a second pack that runs while the
// first copies its members completes, and the first then keeps the second's archive as its
// backup, as it would any earlier one.
TEST_F(PackVivTest, TwoPacksAtOnceEachPutAWholeArchiveInPlace) {
  const std::string index = Folder("CAR", kTwo, "CAR.idx");
  testing::RecordingLog second;
  Outcome secondOutcome = Outcome::Failed;
  log.onEvents = [&](int count) {
    if (count == 4) secondOutcome = PackVIV(index, second, files);  // while copying members
  };
  ASSERT_EQ(Pack(index), Outcome::Completed)
      << ::testing::PrintToString(log.Texts()) << ::testing::PrintToString(log.reasons);
  EXPECT_EQ(secondOutcome, Outcome::Completed);
  const std::string expected = BuildArchive(Listed(dir / "CAR/", "CAR.idx"), PackKind::Car);
  EXPECT_EQ(ReadWholeFile(dir / "CAR.viv"), expected);
  EXPECT_EQ(ReadWholeFile(dir / "CAR_0001.viv"), expected);
  EXPECT_EQ(testing::NamesIn(dir.Path()),
            (std::vector<std::string>{"CAR", "CAR.viv", "CAR_0001.viv"}));
}

// The temporary archive has no name while it is written: whatever stands at "_TEMPVIV.$$$" (a
// file, a second name of another file, a link) is neither written through nor taken away.
TEST_F(PackVivTest, WhatStandsAtTheTemporaryNameIsLeftAlone) {
  const std::string index = Folder("CAR", kTwo, "CAR.idx");
  WriteWholeFile(dir / "precious", "keep me");
  struct Case {
    const char* what;
    void (*make)(const std::string& at, const std::string& victim);
  };
  const Case cases[] = {
      {"a file", [](const std::string& at,
                    const std::string&) { WriteWholeFile(at, std::string(5000, 'x')); }},
      {"a hard link",
       [](const std::string& at, const std::string& victim) { fs::create_hard_link(victim, at); }},
      {"a symbolic link",
       [](const std::string& at, const std::string& victim) { fs::create_symlink(victim, at); }},
  };
  for (const Case& c : cases) {
    if (c.make == cases[2].make) QUARNEL_NEEDS_LINKS();
    SCOPED_TRACE(c.what);
    fs::remove(dir / "_TEMPVIV.$$$");
    c.make(dir / "_TEMPVIV.$$$", dir / "precious");
    const std::string before = ReadWholeFile(dir / "_TEMPVIV.$$$");
    ASSERT_EQ(Pack(index), Outcome::Completed);
    EXPECT_EQ(ReadWholeFile(dir / "CAR.viv"),
              BuildArchive(Listed(dir / "CAR/", "CAR.idx"), PackKind::Car));
    EXPECT_EQ(ReadWholeFile(dir / "precious"), "keep me");
    EXPECT_EQ(ReadWholeFile(dir / "_TEMPVIV.$$$"), before);
  }
}

// "." parts and doubled separators are gone before the folders are derived, so the archive
// lands beside the folder, never inside the folder it packs.
TEST_F(PackVivTest, PathsAreNormalisedBeforeTheFoldersAreDerived) {
  const std::string index = Folder("car", kTwo, "car.idx");
  for (const std::string& given :
       {dir / "car/./car.idx", dir / "car//car.idx", dir / ".//car///car.idx"}) {
    SCOPED_TRACE(given);
    fs::remove(dir / "car.viv");
    log.lines.clear();
    ASSERT_EQ(Pack(given), Outcome::Completed);
    EXPECT_EQ(log.lines[1].text, "Output Directory: " + (dir / ""));
    EXPECT_EQ(testing::NamesIn(dir.Path()), (std::vector<std::string>{"car", "car.viv"}));
    EXPECT_EQ(testing::NamesIn(dir / "car"), (std::vector<std::string>{"a", "b", "car.idx"}));
  }
  log.lines.clear();
  EXPECT_EQ(Pack("car/car.idx"), Outcome::Failed);
  EXPECT_EQ(log.Texts(),
            std::vector<std::string>{"*** ERROR: Not a full path, nothing done: car/car.idx"});
}

// As on Windows and in the games, an archive of the same name in another case is the earlier
// archive: it gets the backup name and the new one takes its place.
TEST_F(PackVivTest, TheEarlierArchiveIsFoundInAnyCase) {
  const std::string index = Folder("CARDATA", kTwo, "CARDATA.idx");
  WriteWholeFile(dir / "CARDATA.VIV", "the earlier archive");
  WriteWholeFile(dir / "cardata_0001.VIV", "an old backup");
  ASSERT_EQ(Pack(index), Outcome::Completed);
  EXPECT_TRUE(Logged("Renaming original file (CARDATA.viv) to CARDATA_0002.viv"));
  EXPECT_TRUE(Logged("Writing new CARDATA.viv to disk."));
  EXPECT_EQ(
      testing::NamesIn(dir.Path()),
      (std::vector<std::string>{"CARDATA", "CARDATA.VIV", "CARDATA_0002.viv", "cardata_0001.VIV"}));
  EXPECT_EQ(ReadWholeFile(dir / "CARDATA_0002.viv"), "the earlier archive");
  EXPECT_EQ(ReadWholeFile(dir / "cardata_0001.VIV"), "an old backup");
  EXPECT_EQ(ReadWholeFile(dir / "CARDATA.VIV").substr(0, 4), "BIGF");
}

// Names the unpacker would read otherwise, or a backup name no file system can hold, end the
// run with lines of their own before anything is written.
TEST_F(PackVivTest, NamesThatCannotRoundTripAreRefusedBeforeAnythingIsWritten) {
  const std::string base(250, 'n');
  const std::string longIndex = Folder("long", kTwo, base + ".idx");
  EXPECT_EQ(Pack(longIndex), Outcome::Failed);
  EXPECT_EQ(log.lines.back().text,
            "*** ERROR: The name " + base + " is too long for its backup name, process aborted!");
  EXPECT_EQ(testing::NamesIn(dir.Path()), std::vector<std::string>{"long"});

  if (kNativeRules.separator == '\\') GTEST_SKIP() << "a \"\\\" cannot stand in a file name here";
  log.lines.clear();
  const std::string index = Folder("car", {{"a\\b", "1"}}, "car.idx");
  WriteWholeFile(dir / "car.viv", "the earlier archive");
  EXPECT_EQ(Pack(index), Outcome::Failed);
  ASSERT_GE(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[log.lines.size() - 2].text, "*** FILE: " + (dir / "car/a\\b"));
  EXPECT_EQ(
      log.lines.back().text,
      "*** ERROR: File name holds a \"\\\", which an archive reads as a folder, process aborted!");
  EXPECT_TRUE(log.lines.back().selected);
  EXPECT_EQ(testing::NamesIn(dir.Path()), (std::vector<std::string>{"car", "car.viv", "long"}));
}

TEST_F(PackVivTest, SizesBeyondTheSignedFieldsAreRefusedBeforeTheEarlierArchiveIsTouched) {
  struct Case {
    std::int64_t aSize, bSize;
    const char* error;
  };
  const Case cases[] = {
      {std::int64_t{1} << 31, 1, "*** ERROR: File is 2 GB or larger, process aborted!"},
      {std::int64_t{3} << 29, std::int64_t{3} << 29,
       "*** ERROR: Viv-file would pass 2 GB, process aborted!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    log.lines.clear();
    const std::string index = Folder("CAR", kTwo, "CAR.idx");
    WriteWholeFile(dir / "CAR.viv", "the earlier archive");
    testing::FaultyFileSystem disk;
    disk.PretendSize(dir / "CAR/a", c.aSize);
    disk.PretendSize(dir / "CAR/b", c.bSize);
    EXPECT_EQ(Pack(index, disk), Outcome::Failed);
    EXPECT_EQ(log.lines.back().text, c.error);
    EXPECT_EQ(ReadWholeFile(dir / "CAR.viv"), "the earlier archive");
    EXPECT_EQ(testing::NamesIn(dir.Path()), (std::vector<std::string>{"CAR", "CAR.viv"}));
  }
}

TEST_F(PackVivTest, UnpackThenPackRebuildsTheSameMembers) {
  const std::vector<Member> members = testing::GenerateMembers(7, 40, 0, 3000);
  WriteWholeFile(dir / "car.viv", BuildArchive(members, PackKind::Car));
  ASSERT_EQ(ExtractVIV(dir / "car.viv", log, files), Outcome::Completed);
  ASSERT_EQ(Pack(dir / "car/car.idx"), Outcome::Completed);
  EXPECT_EQ(ReadWholeFile(dir / "car_0001.viv"), BuildArchive(members, PackKind::Car));

  fs::rename(dir / "car", dir / "old");
  ASSERT_EQ(ExtractVIV(dir / "car.viv", log, files), Outcome::Completed);
  for (const Member& m : members) EXPECT_EQ(ReadWholeFile(dir / "car/" + m.name), m.data) << m.name;
  EXPECT_EQ(testing::NamesIn(dir / "car"), testing::NamesIn(dir / "old"));
}

// Cancelled while listing or while copying: the earlier archive and its backup stay byte for
// byte, no temporary archive is left, and the last line says the run stopped.
TEST_F(PackVivTest, ACancelledPackLeavesTheEarlierArchiveAndItsBackups) {
  const std::vector<Member> members = testing::GenerateMembers(5, 50, 0, 5000);
  const std::string index = Folder("car", members, "car.idx");
  WriteWholeFile(dir / "car.viv", "earlier archive");
  WriteWholeFile(dir / "car_0001.viv", "earlier backup");
  for (const int stopAt : {1, 20, 70, 99}) {  // 50 while listing, 50 while copying
    SCOPED_TRACE(stopAt);
    log.lines.clear();
    log.events = 0;
    log.cancelWhen = [stopAt](const testing::RecordingLog& l) { return l.events >= stopAt; };
    EXPECT_EQ(Pack(index), Outcome::Cancelled);
    EXPECT_EQ(log.lines.back().text,
              "*** CANCELLED: stopped by the user; the earlier Viv-file is left as it is.");
    EXPECT_EQ(ReadWholeFile(dir / "car.viv"), "earlier archive");
    EXPECT_EQ(ReadWholeFile(dir / "car_0001.viv"), "earlier backup");
    EXPECT_EQ(testing::NamesIn(dir.Path()),
              (std::vector<std::string>{"car", "car.viv", "car_0001.viv"}));
  }
}

}  // namespace
}  // namespace quarnel
