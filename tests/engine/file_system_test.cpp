// The disk layer's contract, run over every implementation: what the operations rely on when
// names are taken, links stand in the way, or the file system lacks a feature.
#include "quarnel/file_system.h"
#include "disk_helpers.h"
#include "native_disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <thread>

#include "archive_builder.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

// One row of the table that the whole contract runs over. The name becomes part of each test's
// name, which GoogleTest allows only if it is unique and made of letters, digits and underscores.
struct Implementation {
  const char* name;
  // Read twice: to build the row's disk layer, and by the unnamed-file test to know which answer
  // to expect.
  NativeFeatures features;
  bool native;        // the machine's own disk layer, with everything it offers
  unsigned crew = 0;  // threads sharing each batch, where the system has a crew; 0 as it decides
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it the
// struct would be shown as raw bytes, a pointer among them.
void PrintTo(const Implementation& implementation, std::ostream* out) {
  *out << implementation.name;
}

// A designated initializer names just what a row turns off, and the rest keeps the defaults of
// NativeFeatures. The "crew" row turns nothing off, but its false `native` makes the fixture build
// a disk layer of its own, which is how its 3 threads reach the hooks.
const Implementation kImplementations[] = {
    {"native", {}, true},
    {"without_openat2", {.beneathLookup = false, .linkByDescriptor = false}, false},
    {"like_fat", {.unnamedFiles = false, .links = false, .renameNoReplace = false}, false},
    {"nothing_extra",
     {.beneathLookup = false,
      .unnamedFiles = false,
      .links = false,
      .renameNoReplace = false,
      .linkByDescriptor = false},
     false},
    {"without_batches", {.batchedCalls = false}, false},
    {"crew", {}, false, 3},
};

// Gives each test a fresh directory, held open as `root`, and the disk layer of its row. Tests set
// up and inspect the directory through std::filesystem and the helpers, so the layer under test is
// not its own witness.
class FileSystemContract : public ::testing::TestWithParam<Implementation> {
 protected:
  // The order matters: owned_ must be filled before root is opened, because disk() falls back to
  // the native layer while owned_ is null.
  void SetUp() override {
    if (!GetParam().native) {
      BatchHooks hooks;
      hooks.crewSize = GetParam().crew;
      owned_ = MakeNativeFileSystem(GetParam().features, hooks);
    }
    root = disk().OpenFolder(dir.Path());
  }
  // The native row leaves owned_ null and so runs on NativeFileSystem() itself, not on a layer
  // built with hooks.
  FileSystem& disk() { return owned_ ? *owned_ : NativeFileSystem(); }
  // Writes from offset 0, so a second call on the same file would overwrite the first.
  std::string Write(const File& file, const std::string& bytes) {
    disk().WriteAt(file, 0, bytes.data(), bytes.size());
    return bytes;
  }

  testing::TempDir dir;
  // Members are destroyed in reverse order of declaration: owned_ first, then root, then dir. The
  // folder is thus let go before the directory it stands for.
  Folder root;

 private:
  std::unique_ptr<FileSystem> owned_;
};

// A taken name is an ordinary answer, given as a File that is not open. A name that would leave
// the folder is a misuse and throws.
TEST_P(FileSystemContract, ExclusiveCreateTakesNoNameThatIsThere) {
  WriteWholeFile(dir / "taken", "mine");
  EXPECT_FALSE(disk().CreateExclusive(root, "taken").IsOpen());
  EXPECT_EQ(ReadWholeFile(dir / "taken"), "mine");
  if (testing::CanMakeLinks()) {
    // The link leads to a file that does not exist. A create that followed it would succeed and
    // make `target` outside the name asked for, so the link itself has to count as a taken name.
    fs::create_symlink(dir / "target", dir / "dangling");
    EXPECT_FALSE(disk().CreateExclusive(root, "dangling").IsOpen());
    EXPECT_FALSE(fs::exists(dir / "target"));
  }
  const File fresh = disk().CreateExclusive(root, "fresh");
  ASSERT_TRUE(fresh.IsOpen());
  Write(fresh, "new");
  // `fresh` is still open here, so the bytes must be visible to other readers before the handle is
  // closed.
  EXPECT_EQ(ReadWholeFile(dir / "fresh"), "new");
  EXPECT_THROW(disk().CreateExclusive(root, "../escape"), FileError);
}

// The content stamp agrees with the full one in what moves with the bytes, and moves when they
// are rewritten, cut or grown through another handle.
TEST_P(FileSystemContract, TheContentStampMovesWithTheBytes) {
  WriteWholeFile(dir / "member.ini", "mass=1200");
  const File file = disk().OpenRead(root, "member.ini");
  ASSERT_TRUE(file.IsOpen());
  // Both stamps come from one handle with no write between them, so the fields they share must be
  // equal.
  const FileStamp full = disk().StampOf(file), content = disk().ContentStampOf(file);
  EXPECT_EQ(content.size, full.size);
  EXPECT_EQ(content.object, full.object);
  EXPECT_EQ(content.modified, full.modified);
  EXPECT_EQ(disk().ContentStampOf(file), content);
  // "mass=1300" is 9 bytes long like "mass=1200", so the size cannot give it away and the write
  // time has to. The other two change the size as well, to 7 and 18 bytes.
  for (const char* bytes : {"mass=1300", "mass=13", "mass=1200 and more"}) {
    SCOPED_TRACE(bytes);
    const FileStamp before = disk().ContentStampOf(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a later write time
    WriteWholeFile(dir / "member.ini", bytes);
    EXPECT_NE(disk().ContentStampOf(file), before);
    // The same change seen from the caller's side: a stamp taken before the rewrite must be
    // refused by the check that guards reads.
    EXPECT_THROW(CheckContentUnchanged(disk(), file, before), FileError);
  }
}

TEST_P(FileSystemContract, RenamesAndLinksNeverReplaceUnlessAskedTo) {
  WriteWholeFile(dir / "a", "A");
  WriteWholeFile(dir / "b", "B");
  EXPECT_EQ(disk().RenameNoReplace(root, "a", "b"), LinkResult::Exists);
  // Rows without links may answer Unsupported, but no row may answer Done, since that would mean
  // "b" had been replaced.
  const LinkResult linked = disk().Link(root, "a", "b");
  EXPECT_TRUE(linked == LinkResult::Exists || linked == LinkResult::Unsupported);
  EXPECT_EQ(ReadWholeFile(dir / "a"), "A");
  EXPECT_EQ(ReadWholeFile(dir / "b"), "B");

  EXPECT_EQ(disk().RenameNoReplace(root, "a", "c"), LinkResult::Done);
  EXPECT_EQ(ReadWholeFile(dir / "c"), "A");
  WriteWholeFile(dir / "d", "D");
  // At this point "c" holds "A" and "d" holds "D". The replacing rename must leave one file under
  // "c" and nothing under "d".
  disk().RenameReplace(root, "d", "c");
  EXPECT_EQ(ReadWholeFile(dir / "c"), "D");
  EXPECT_FALSE(fs::exists(dir / "d"));
  QUARNEL_NEEDS_LINKS();
  fs::create_symlink(dir / "b", dir / "link");
  // The link leads to "b", which exists, yet it is the link's own name that is taken. "c" must
  // survive the refusal, because the next step renames it.
  EXPECT_EQ(disk().RenameNoReplace(root, "c", "link"), LinkResult::Exists);
  // Replacing a link replaces the link, never the file it leads to.
  disk().RenameReplace(root, "c", "link");
  EXPECT_FALSE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(ReadWholeFile(dir / "link"), "D");
  EXPECT_EQ(ReadWholeFile(dir / "b"), "B");
}

// The file is tried under two taken names before a free one, all through the same handle, so a
// refused name must not use the file up.
TEST_P(FileSystemContract, UnnamedFilesAppearOnlyWhenNamedAndNeverOverAName) {
  File file = disk().CreateUnnamed(root);
  // A layer without the feature answers with a File that is not open and does not throw, so a
  // caller can turn to another way of writing.
  if (!GetParam().features.unnamedFiles) {
    EXPECT_FALSE(file.IsOpen());
    return;
  }
  ASSERT_TRUE(file.IsOpen());
  Write(file, "whole");
  WriteWholeFile(dir / "taken", "mine");
  EXPECT_EQ(disk().NameUnnamed(file, root, "taken"), LinkResult::Exists);
  EXPECT_EQ(ReadWholeFile(dir / "taken"), "mine");
  if (testing::CanMakeLinks()) {
    fs::create_symlink(dir / "target", dir / "dangling");
    // Naming must not follow the link either: the dangling link counts as a taken name, and its
    // target must not come into being.
    EXPECT_EQ(disk().NameUnnamed(file, root, "dangling"), LinkResult::Exists);
    EXPECT_FALSE(fs::exists(dir / "target"));
  }
  EXPECT_EQ(disk().NameUnnamed(file, root, "named"), LinkResult::Done);
  EXPECT_EQ(ReadWholeFile(dir / "named"), "whole");
  // Closed before the listing, so that the names seen are those that remain once no handle holds
  // the file.
  file.Close();
  // Once named, nothing else of it is left, hidden or not.
  for (const std::string& name : testing::NamesIn(dir.Path())) {
    // "dangling" is there just where the machine could make links, so the names are checked
    // against those allowed and not against a fixed list.
    EXPECT_TRUE(name == "named" || name == "taken" || name == "dangling") << name;
  }
}

// An unnamed file never given a name leaves nothing behind.
TEST_P(FileSystemContract, AnUnnamedFileThatIsNeverNamedLeavesNothing) {
  {
    // The inner block closes the file before the directory is listed. Where unnamed files are not
    // offered the handle is not open, and the listing must still be empty.
    const File file = disk().CreateUnnamed(root);
    if (file.IsOpen()) Write(file, "lost");
  }
  EXPECT_TRUE(testing::NamesIn(dir.Path()).empty());
}

// A path past the old 260-character limit opens, whichever separator it is written with.
TEST_P(FileSystemContract, ALongPathOpensWithEitherSeparator) {
  // 230 characters stay below the 255 that common file systems allow for a single name, so it is
  // the whole path that grows long and not a part of it that is refused.
  const std::string folder = dir / std::string(230, 'f');
  fs::create_directory(folder);
  WriteWholeFile(folder + "/file", "long");
  const File file = disk().OpenRead(folder + "/file");
  // Zeroed, and larger than the file: the read asks for 8 bytes, must report the 4 there are
  // without failing, and the zeros left over end the string.
  char bytes[8] = {};
  EXPECT_EQ(disk().ReadAt(file, 0, bytes, sizeof bytes), 4u);
  EXPECT_EQ(std::string(bytes), "long");
}

TEST_P(FileSystemContract, CopiesExactRangesAtAnyOffsetAndFailsOnAShortSource) {
  std::string source(3 * 4096 + 77, '\0');
  // i * 7 alone repeats every 256 bytes, so a copy off by a whole page would look right. The i /
  // 251 term breaks that: byte 0 is 0, while byte 4096 is 0 + 16 = 16.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 7 + i / 251);
  WriteWholeFile(dir / "source", source);
  const File from = disk().OpenRead(root, "source");
  struct Case {
    std::int64_t from, to, length;
  };
  // In order: the whole source of 12365 bytes, one page with both offsets on page boundaries, a
  // start inside a page that runs over several, and an empty range.
  const Case cases[] = {{0, 0, 3 * 4096 + 77}, {4096, 8192, 4096}, {80, 0, 9000}, {1, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    // The exclusive create below needs the name free. On the first round there is nothing to
    // remove, which fs::remove accepts.
    fs::remove(dir / "copy");
    const File to = disk().CreateExclusive(root, "copy");
    disk().CopyRange(from, c.from, to, c.to, c.length);
    const std::string copy = ReadWholeFile(dir / "copy");
    // Writing past the start stretches the target: 8192 + 4096 gives 12288 bytes. An empty copy
    // must not stretch it, so the {1, 3, 0} case leaves 0 bytes and not 3.
    ASSERT_EQ(copy.size(), static_cast<std::size_t>(c.length == 0 ? 0 : c.to + c.length));
    if (c.length == 0) continue;
    EXPECT_EQ(copy.substr(static_cast<std::size_t>(c.to)),
              source.substr(static_cast<std::size_t>(c.from), static_cast<std::size_t>(c.length)));
  }
  fs::remove(dir / "copy");
  const File to = disk().CreateExclusive(root, "copy");
  // Each length reaches one byte past the end: 12366 bytes from 0, and 12365 - 81 + 1 = 12285 from
  // 81. One start is aligned and the other is not.
  for (const std::int64_t at : {std::int64_t{0}, std::int64_t{81}}) {
    try {
      disk().CopyRange(from, at, to, 0, static_cast<std::int64_t>(source.size()) - at + 1);
      ADD_FAILURE() << "a copy past the source's end succeeded from " << at;
    } catch (const FileError& error) {
      // The fault lies in the source, so the error must carry its path and not the target's.
      EXPECT_EQ(error.Path(), dir / "source");
    }
  }
}

// Large members at offsets that do not line up: the copy that moves pages through a pipe,
// its end, and a source that ends early.
TEST_P(FileSystemContract, CopiesLargeUnalignedRangesExactly) {
  std::string source((std::size_t{3} << 20) + 333, '\0');
  // The i / 4093 term keeps neighbouring pages apart: i * 131 is the same modulo 256 at 0 and at
  // 4096, but the second byte is 1 higher.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 131 + i / 4093);
  WriteWholeFile(dir / "source", source);
  const File from = disk().OpenRead(root, "source");
  for (const int round : {1, 2}) {  // the second reuses what the first set up
    SCOPED_TRACE(round);
    fs::remove(dir / "copy");
    const File to = disk().CreateExclusive(root, "copy");
    // Offsets 96 and 5 differ within a page, so no page of the source lines up with one of the
    // target. The range runs exactly to the source's end.
    disk().CopyRange(from, 96, to, 5, static_cast<std::int64_t>(source.size()) - 96);
    // Compared with == inside EXPECT_TRUE, so that a mismatch does not print megabytes of bytes.
    EXPECT_TRUE(ReadWholeFile(dir / "copy").substr(5) == source.substr(96));
  }
  fs::remove(dir / "copy");
  const File to = disk().CreateExclusive(root, "copy");
  // The length is the whole source's, but the start is 96, so the source ends 96 bytes early,
  // after most of the range has been there to copy.
  EXPECT_THROW(disk().CopyRange(from, 96, to, 0, static_cast<std::int64_t>(source.size())),
               FileError);
  // A failed copy leaves nothing behind for the next one.
  fs::remove(dir / "again");
  const File again = disk().CreateExclusive(root, "again");
  // Uses the same disk object as the copy that failed. Bytes left over from that one would turn up
  // in this file and break the comparison.
  disk().CopyRange(from, 1000, again, 0, std::int64_t{1} << 20);
  EXPECT_TRUE(ReadWholeFile(dir / "again") == source.substr(1000, std::size_t{1} << 20));
}

// Many new files at once, across more than one batch: each whole under its name, a name
// already taken left as it is, and a failure stops the run at the file it concerns.
TEST_P(FileSystemContract, ManyNewFilesAreWrittenInOrderAndStopAtTheFirstFailure) {
  std::string bytes;
  // 70000 bytes cover every ordinary range below: the largest offset is 59999 and the largest size
  // 8999, which ends at 68998.
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>('a' + i % 26);
  WriteWholeFile(dir / "source", bytes);
  const File source = disk().OpenRead(dir / "source");
  struct Case {
    const char* what;
    // Index of the file that is swapped for the bad one, or -1 for a run without failure.
    int failAt;
    std::string badName;
    std::int64_t badOffset;
    bool stale = false;
  };
  // Index 600 falls in the second batch, so a full batch is finished before the failure; 7 and 0
  // fall in the first. The short range asks for 69990 + 100 = 70090 of 70000 bytes, and 300
  // characters are more than common file systems allow for a name.
  const Case cases[] = {{"no failure", -1, "", 0},
                        {"a name too long", 600, std::string(300, 'n'), 0},
                        {"a range the source does not hold", 7, "short", 69990},
                        {"a source changed since its stamp", 0, "f000", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    WriteWholeFile(dir / "out/f013", "mine");
    const Folder out = disk().OpenFolder(dir / "out");
    std::vector<NewFile> files;
    // 1100 files make two full batches and a third of 76.
    for (int i = 0; i < 1100; ++i) {  // a batch is up to 512 files
      char name[8];
      std::snprintf(name, sizeof name, "f%03d", i);
      files.push_back({name, (i * 331) % 60000, (i * 97) % 9000});  // a few are empty
    }
    if (c.failAt >= 0) files[static_cast<std::size_t>(c.failAt)] = {c.badName, c.badOffset, 100};
    std::optional<FileError> failure;
    FileStamp stamp = disk().StampOf(source);
    // Makes the stamp disagree with the source without touching the file, as if it had been
    // written after the stamp was taken.
    if (c.stale) --stamp.modified;
    const std::vector<LinkResult> results =
        disk().WriteNewFiles(source, stamp, out, files, failure);
    // Results hold one entry for each file before the failing one and none for that file: a
    // failure at 600 leaves 600 results.
    const std::size_t written = c.failAt < 0 ? files.size() : static_cast<std::size_t>(c.failAt);
    ASSERT_EQ(results.size(), written);
    EXPECT_EQ(failure.has_value(), c.failAt >= 0);
    if (c.stale && failure) {
      EXPECT_EQ(failure->Kind(), ErrorKind::Changed) << failure->what();
    }
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < written; ++i) {
      expected.push_back(files[i].name);
      if (files[i].name == "f013") {
        // A taken name is a result and not a failure, so the run goes on past it.
        EXPECT_EQ(results[i], LinkResult::Exists);
        EXPECT_EQ(ReadWholeFile(dir / "out/f013"), "mine");
        continue;
      }
      EXPECT_EQ(results[i], LinkResult::Done) << files[i].name;
      EXPECT_EQ(ReadWholeFile(dir / ("out/" + files[i].name)),
                bytes.substr(static_cast<std::size_t>(files[i].offset),
                             static_cast<std::size_t>(files[i].size)));
    }
    // The file at index 13 was put there by hand. If the run stopped before reaching it, as with 7
    // or 0 written, the loop has not added its name although it is in the folder.
    if (written < 14) expected.push_back("f013");
    // Creation order is not name order once the numbers reach four digits: "f1000" sorts before
    // "f101".
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing::NamesIn(dir / "out"),
              expected);  // nothing after the failure, no hidden file
  }
}

// Checks that each step down goes by a single real folder name, then that an open folder stays
// bound to the directory itself and not to its path.
TEST_P(FileSystemContract, HeldFoldersAreReachedWithoutFollowingLinks) {
  QUARNEL_NEEDS_LINKS();
  fs::create_directories(dir / "out/sub/deep");
  fs::create_directories(dir / "outside");
  fs::create_directory_symlink(dir / "outside", dir / "out/link");
  fs::create_directory_symlink(dir / "outside", dir / "out/sub/deeplink");
  const Folder out = disk().OpenSubfolder(root, {"out"});
  EXPECT_EQ(out.Path(), dir / "out");
  const Folder deep = disk().OpenSubfolder(out, {"sub", "deep"});
  EXPECT_TRUE(disk().CreateExclusive(deep, "x").IsOpen());
  EXPECT_TRUE(fs::exists(dir / "out/sub/deep/x"));
  // Several of these lead to folders that do exist. They are refused for the way there: a link at
  // the first or a later step, a step upwards, a separator inside one part, or an empty part.
  const std::vector<std::vector<std::string>> refused = {
      {"link"}, {"sub", "deeplink"}, {"sub", ".."}, {".."}, {"sub/deep"}, {"missing"}, {""}};
  for (const auto& parts : refused) {
    SCOPED_TRACE(parts.back());
    EXPECT_THROW(disk().OpenSubfolder(out, parts), FileError);
  }
  EXPECT_FALSE(disk().MakeFolder(out, "sub"));
  // A link to a folder takes the name as a folder does, so nothing is made and the answer is
  // false, not an error.
  EXPECT_FALSE(disk().MakeFolder(out, "link"));
  EXPECT_TRUE(disk().MakeFolder(out, "made"));
  EXPECT_EQ(disk().Probe(out, "made", false), PathKind::Folder);
  // The last argument decides whether a link is followed: the same name is a Link without it and
  // the Folder it leads to with it.
  EXPECT_EQ(disk().Probe(out, "link", false), PathKind::Link);
  EXPECT_EQ(disk().Probe(out, "link", true), PathKind::Folder);
  EXPECT_EQ(disk().Probe(out, "none", false), PathKind::None);

  // Once held, the folder is what is written to, whatever comes to stand at its name.
  fs::rename(dir / "out", dir / "moved");
  // The old path now leads to `outside`. A create that looked the path up again would put "late"
  // there.
  fs::create_directory_symlink(dir / "outside", dir / "out");
  EXPECT_TRUE(disk().CreateExclusive(out, "late").IsOpen());
  EXPECT_TRUE(fs::exists(dir / "moved/late"));
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
}

// A member to pack that is not a regular file (any more) is simply not open.
TEST_P(FileSystemContract, AMemberThatIsNoRegularFileIsNotOpened) {
  fs::create_directory(dir / "folder");
  // Opening by folder and name answers with a File that is not open, while opening by a whole path
  // throws NotFound or NotRegular for the same conditions.
  EXPECT_FALSE(disk().OpenRead(root, "missing").IsOpen());
  EXPECT_FALSE(disk().OpenRead(root, "folder").IsOpen());
  WriteWholeFile(dir / "file", "f");
  if (testing::CanMakeLinks()) {
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_FALSE(disk().OpenRead(root, "dangling").IsOpen());
    fs::create_symlink(dir / "file", dir / "filelink");
    // The link leads to a regular file and is still refused, so what matters is the entry itself
    // and not what it leads to.
    EXPECT_FALSE(disk().OpenRead(root, "filelink").IsOpen());
  }
  if (testing::MakeFifo(dir / "fifo")) {
    // A plain open for reading on a FIFO waits for a writer. None exists here, so the call must
    // also return.
    EXPECT_FALSE(disk().OpenRead(root, "fifo").IsOpen());
  }
  EXPECT_TRUE(disk().OpenRead(root, "file").IsOpen());
}

TEST_P(FileSystemContract, ListingGivesEveryEntryWithItsKind) {
  fs::create_directory(dir / "folder");
  WriteWholeFile(dir / "file", "f");
  std::map<std::string, PathKind> expected = {{"folder", PathKind::Folder},
                                              {"file", PathKind::File}};
  if (testing::CanMakeLinks()) {
    fs::create_symlink(dir / "file", dir / "filelink");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    // Links are listed as links, whether their target exists or not.
    expected["filelink"] = PathKind::Link;
    expected["dangling"] = PathKind::Link;
  }
  if (testing::MakeFifo(dir / "fifo")) expected["fifo"] = PathKind::Other;
  std::map<std::string, PathKind> kinds;
  // Collected in a map because the order of a listing is not part of what is checked.
  disk().List(root, [&](const ListedEntry& e) { kinds[e.name] = e.kind; });
  EXPECT_EQ(kinds, expected);
}

// Each case pairs a failing call with the kind, and where one is given the path, that its error
// must carry, so callers can act on the kind without knowing the system.
TEST_P(FileSystemContract, ErrorsNameTheirPathAndOneKindOnEverySystem) {
  fs::create_directory(dir / "folder");
  WriteWholeFile(dir / "short", "four");
  WriteWholeFile(dir / "plain", "p");
  const File source = disk().OpenRead(dir / "short");
  const File target = disk().CreateExclusive(root, "target");
  struct Case {
    const char* what;
    std::function<void()> call;
    // Left empty where just the kind is checked.
    std::string path;
    ErrorKind kind;
  };
  std::vector<Case> cases = {
      {"open a missing file", [&] { disk().OpenRead(dir / "missing"); }, dir / "missing",
       ErrorKind::NotFound},
      {"open a missing folder", [&] { disk().OpenFolder(dir / "none"); }, dir / "none",
       ErrorKind::NotFound},
      {"remove a missing file", [&] { disk().Remove(root, "gone"); }, dir / "gone",
       ErrorKind::NotFound},
      {"open a folder as a file", [&] { disk().OpenRead(dir / "folder"); }, dir / "folder",
       ErrorKind::NotRegular},
      {"a file on the way to a folder",
       [&] {
         // "plain" is there but is a file, so the way on to "x" is blocked. That must be told
         // apart from a missing folder.
         disk().OpenSubfolder(root, {"plain", "x"});
       },
       "", ErrorKind::NotFolder},
      {"a name that leads out", [&] { disk().CreateExclusive(root, ".."); }, "",
       ErrorKind::BadName},
      {"copy more than the source holds", [&] { disk().CopyRange(source, 0, target, 0, 10); },
       dir / "short", ErrorKind::CutShort},
  };
  if (testing::MakeFifo(dir / "fifo")) {
    cases.push_back({"open a FIFO as the archive", [&] { disk().OpenRead(dir / "fifo"); },
                     dir / "fifo", ErrorKind::NotRegular});
  }
  for (const Case& c : cases) {
    try {
      c.call();
      // Reached just when the call returns without throwing, which would otherwise pass unnoticed.
      ADD_FAILURE() << c.what << " succeeded";
    } catch (const FileError& error) {
      EXPECT_EQ(error.Kind(), c.kind) << c.what << ": " << error.what();
      if (!c.path.empty()) {
        EXPECT_EQ(error.Path(), c.path) << c.what;
        // The path must also be in the message, since that is the text a user may be shown.
        EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << error.what();
      }
    }
  }
}

// The batch's ring refusing its submit or its wait at any call, as a kernel or a sandbox may:
// every file still comes out whole (the batch leaves off, the call-by-call way goes on), every
// descriptor the process had before still holds the same file, none closed twice, and none is
// left open.
TEST(BatchedWrites, ARingThatFailsAtAnyCallLeavesWholeFilesAndEveryDescriptorAsItWas) {
  testing::TempDir dir;
  std::string bytes;
  for (int i = 0; i < 600000; ++i) bytes += static_cast<char>('a' + (i * 7) % 26);
  WriteWholeFile(dir / "source", bytes);
  const File source = NativeFileSystem().OpenRead(dir / "source");
  const FileStamp stamp = NativeFileSystem().StampOf(source);
  std::vector<NewFile> files;
  // 700 files make one batch of 512 and one of 188. Every fiftieth, 14 in all, is 20000 bytes and
  // the others stay below 3000.
  for (int i = 0; i < 700; ++i) {  // two batches; a few large enough for the namer to write
    char name[8];
    std::snprintf(name, sizeof name, "f%03d", i);
    files.push_back({name, (i * 331) % 500000, i % 50 == 0 ? 20000 : (i * 97) % 3000});
  }
  // A first run with no failures counts the ring's calls. That count sets how many places there
  // are to fail at in the loop below.
  int calls = 0;
  BatchHooks counting;
  counting.ringCallWorks = [&](const char*) { return ++calls, true; };
  {
    fs::create_directory(dir / "out");
    const auto disk = MakeNativeFileSystem({}, counting);
    std::optional<FileError> failure;
    disk->WriteNewFiles(source, stamp, disk->OpenFolder(dir / "out"), files, failure);
  }
  // The hook was not called once, so there is no ring call to make fail.
  if (calls == 0) GTEST_SKIP() << "this system writes no batches";
  // With 6 calls, k = 4 fails the fourth call alone, while k = 10 gives 10 - 6 = 4 and fails the
  // fourth and all that follow.
  for (int k = 1; k <= 2 * calls; ++k) {
    // The call alone, then from that call on: a ring that fails for good can wait for nothing,
    // and what the kernel took stays its own.
    const bool forGood = k > calls;
    const int failing_at = forGood ? k - calls : k;
    SCOPED_TRACE("the ring's call " + std::to_string(failing_at) + " of " + std::to_string(calls) +
                 (forGood ? " fails, and every one after it" : " fails"));
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    // Taken while `source` is open, so its descriptor is among those that must come through
    // unchanged.
    const auto before = testing::OpenDescriptors();
    {
      int n = 0;
      BatchHooks failing;
      failing.ringCallWorks = [&](const char*) {
        ++n;
        return forGood ? n < failing_at : n != failing_at;
      };
      // Declared after the counter and hooks it uses and inside the block, so it is destroyed
      // before them and before the descriptors are looked at again.
      const auto disk = MakeNativeFileSystem({}, failing);
      std::optional<FileError> failure;
      const std::vector<LinkResult> results =
          disk->WriteNewFiles(source, stamp, disk->OpenFolder(dir / "out"), files, failure);
      EXPECT_FALSE(failure.has_value()) << failure->what();
      EXPECT_EQ(results.size(), files.size());
    }
    std::vector<std::string> names;
    for (const NewFile& file : files) {
      names.push_back(file.name);
      ASSERT_EQ(
          ReadWholeFile(dir / ("out/" + file.name)),
          bytes.substr(static_cast<std::size_t>(file.offset), static_cast<std::size_t>(file.size)))
          << file.name;
    }
    // Three digits suffice for 700 files, so the order in which they were made is already the
    // sorted one.
    EXPECT_EQ(testing::NamesIn(dir / "out"), names);  // nothing else, no hidden file
    const auto after = testing::OpenDescriptors();
    for (const auto& [fd, file] : before) {
      const auto still = after.find(fd);
      // Comparing the file behind the number, and not just the number, also catches a descriptor
      // that was closed by mistake and then given to another file.
      EXPECT_TRUE(still != after.end() && still->second == file) << "descriptor " << fd;
    }
    // What the kernel took it closed before the ring went, where the ring could still wait.
    if (!forGood) {
      EXPECT_EQ(after.size(), before.size());
    }
  }
}

// Runs each contract test once for each row, with the row's name at the end, as in
// ListingGivesEveryEntryWithItsKind/crew. A new row in the table is enough to put another
// implementation under the whole contract.
INSTANTIATE_TEST_SUITE_P(EveryImplementation, FileSystemContract,
                         ::testing::ValuesIn(kImplementations),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
