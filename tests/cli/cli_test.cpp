// The driver: its table of cases in-process through RunCli, and the real binary once.
#include "cli.h"
#include "cli_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "archive_builder.h"
#include "quarnel/file_system.h"
#include "quarnel_version.h"
#include "log_texts.h"

namespace quarnel {
namespace {

using testing::BuildArchive;
using testing::Cli;
using testing::CliRun;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

// Checks the driver by what a caller can see: exit status, standard output, standard error and the
// files left on disk. The first test and the one on the file size limit start the built program
// through a shell; the others call Cli in this process and so share its working directory. Each
// test gets a fresh fixture, fills dir with archives from BuildArchive and then runs commands on
// them. The order of the runs matters, because a pack reads the folder and index left by an
// unpack, and a second pack finds the archive of the first.
class CliTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
};

// Runs the built program on a two-member archive and compares the whole log, then takes a large
// archive through unpack and pack.
TEST_F(CliTest, TheProgramUnpacksPrintsTheLogAndListsTheDirectory) {
  WriteWholeFile(dir / "car.viv", BuildArchive({{"a.fce", "12345"}, {"b", ""}}, PackKind::Car));
  // Sends both output streams to files in dir, since std::system hands back nothing but a raw
  // status, which ExitCodeOf turns into the exit code. The next call overwrites both files, so
  // they are read before returning.
  auto cli = [&](const std::string& arguments) {
    const std::string command = testing::HostPath(QUARNEL_CLI_PATH) + " " + arguments + " >" +
                                (dir / "stdout") + " 2>" + (dir / "stderr");
    const int raw = std::system(command.c_str());
    return CliRun{testing::ExitCodeOf(raw), ReadWholeFile(dir / "stdout"),
                  ReadWholeFile(dir / "stderr")};
  };
  const CliRun list = cli("list " + (dir / "car.viv"));
  EXPECT_EQ(list.status, 0);
  // The columns are number, offset, size and name. The data starts at multiples of 128 here: a.fce
  // at 128 ends at 133, so b goes to 256 although it is empty.
  EXPECT_EQ(list.out, "    1        128          5  a.fce\n    2        256          0  b\n");
  // Listing must leave the disk alone; the folder car may appear with the unpack below and no
  // earlier.
  EXPECT_FALSE(std::filesystem::exists(dir / "car"));

  const CliRun unpack = cli("unpack " + (dir / "car.viv"));
  EXPECT_EQ(unpack.status, 0);
  EXPECT_EQ(unpack.err, "");
  const std::string out = dir / "car/";
  EXPECT_EQ(unpack.out, "File: (" + (dir / "") +
                            ") car.viv\n"
                            "Creating output directory: " +
                            out +
                            "\n"
                            "Generating index file (car.idx) ...\n"
                            "Generating files, extracting ...\n"
                            " 1 Exporting a.fce                    5 bytes\n"
                            " 2 Exporting b                        0 bytes\n"
                            "All files processed.\n\n\n");
  EXPECT_EQ(ReadWholeFile(out + "a.fce"), "12345");

  // A real-size round trip through the program: members named in order come back as they
  // were, byte for byte, whatever order the disk lists them in.
  const std::vector<testing::Member> members = testing::GenerateMembers(11, 300, 0, 40000);
  WriteWholeFile(dir / "big.viv", BuildArchive(members));
  ASSERT_EQ(cli("unpack " + (dir / "big.viv")).status, 0);
  const CliRun pack = cli("pack " + (dir / "big/big.idx"));
  ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
  // The pack wrote a new big.viv and kept the old one as big_0001.viv, so both must equal the
  // input. Comparing inside EXPECT_TRUE keeps a mismatch from printing two large binary strings.
  EXPECT_TRUE(ReadWholeFile(dir / "big.viv") == BuildArchive(members));
  EXPECT_TRUE(ReadWholeFile(dir / "big_0001.viv") == BuildArchive(members));
}

// The earlier archive is renamed before the new one is written under its name, and the log lines
// must come in that order. Packing the untouched folder gives the same bytes, so both files are
// compared with one string.
TEST_F(CliTest, PackAfterUnpackRebuildsTheArchiveAndKeepsTheEarlierOne) {
  const std::string original = BuildArchive({{"a.fce", "12345"}}, PackKind::Car);
  WriteWholeFile(dir / "car.viv", original);
  ASSERT_EQ(Cli({"unpack", dir / "car.viv"}).status, 0);
  const CliRun pack = Cli({"pack", dir / "car/car.idx"});
  EXPECT_EQ(pack.status, 0);
  EXPECT_NE(pack.out.find("Renaming original file (car.viv) to car_0001.viv\n"
                          "Writing new car.viv to disk.\n"
                          "All files imported and Viv-file written to disk.\n\n\n"),
            std::string::npos)
      << pack.out;
  EXPECT_EQ(ReadWholeFile(dir / "car.viv"), original);
  EXPECT_EQ(ReadWholeFile(dir / "car_0001.viv"), original);
  EXPECT_EQ(Cli({"pack", dir / "car.viv"}).status, 1);  // not an index file
}

// A pack can name its archive, a .big of the same layout say, with its backups beside it.
TEST_F(CliTest, PackWritesTheArchiveItIsToldTo) {
  const std::string original = BuildArchive({{"data\\a.ini", "a"}, {"b", "bb"}});
  WriteWholeFile(dir / "game.big", original);
  ASSERT_EQ(Cli({"unpack", dir / "game.big"}).status, 0);
  // The option is tried in its short form after the index and in its long form before it. Both
  // runs write game.big, so the first moves the original to game_0001.big and the second moves the
  // first result to game_0002.big.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"pack", dir / "game/game.idx", "-o", dir / "game.big"},
        std::vector<std::string>{"pack", "--output", dir / "game.big", dir / "game/game.idx"}}) {
    const CliRun pack = Cli(args);
    EXPECT_EQ(pack.status, 0) << pack.out << pack.err;
  }
  EXPECT_EQ(ReadWholeFile(dir / "game_0001.big"), original);
  EXPECT_EQ(testing::NamesIn(dir.Path()),
            (std::vector<std::string>{"game", "game.big", "game_0001.big", "game_0002.big"}));
  std::vector<std::string> names;
  for (const VivEntry& e : testing::DirectoryOf(dir / "game.big")) names.push_back(e.Name);
  // Sorted, so the check holds in whatever order the pack wrote the members. The backslash in
  // data\a.ini must survive the way through a folder on disk.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"b", "data\\a.ini"}));
  // An option without its value is a fault in the command line, status 2; a well-formed command
  // whose target turns out to be a folder ends with 1.
  EXPECT_EQ(Cli({"pack", dir / "game/game.idx", "-o"}).status, 2);
  const CliRun folder = Cli({"pack", dir / "game/game.idx", "-o", dir.Path()});
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.err.find("is a folder"), std::string::npos) << folder.err;
}

// Relative paths, with "." and "..", pack beside the folder as the full path would.
TEST_F(CliTest, RelativePathsAreMadeFullBeforeTheEngineSeesThem) {
  std::filesystem::create_directories(dir / "car");
  std::filesystem::create_directories(dir / "other");
  WriteWholeFile(dir / "car/a", "1");
  WriteWholeFile(dir / "car/car.idx", "index");
  // The working directory belongs to the whole process, and Cli runs inside it. It is put back
  // before the checks, so a failing check cannot leave later tests in this folder.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir / "car");
  const CliRun dot = Cli({"pack", "./car.idx"});
  // From inside car this leads through other and back to the same car.idx, with a doubled slash on
  // the way.
  const CliRun up = Cli({"pack", "../other/../car//car.idx"});
  std::filesystem::current_path(before);
  EXPECT_EQ(dot.status, 0) << dot.out << dot.err;
  EXPECT_EQ(up.status, 0) << up.out << up.err;
  // The first pack found no archive to keep and made car.viv; the second renamed that to
  // car_0001.viv. Two runs therefore leave one backup, beside the folder and not in it.
  EXPECT_EQ(testing::NamesIn(dir.Path()),
            (std::vector<std::string>{"car", "car.viv", "car_0001.viv", "other"}));
  EXPECT_EQ(testing::NamesIn(dir / "car"), (std::vector<std::string>{"a", "car.idx"}));
}

// Goes through a table of command lines. Status 0 is success, also when verify has mere remarks; 1
// means that a file could not be handled, even if another in the same run could; 2 means that the
// command line itself was not understood.
TEST_F(CliTest, ExitStatusAndMessagesTellWhatHappened) {
  WriteWholeFile(dir / "good.viv", BuildArchive({{"a", "1"}}));
  WriteWholeFile(dir / "bad.viv", "BIGH of another game");
  WriteWholeFile(dir / "notes.txt", "words");
  WriteWholeFile(dir / "tagged.dat", BuildArchive({{"t", "1"}}));
  // Unpacking writes a as a file first, so a/x then finds a file where it needs a folder.
  WriteWholeFile(dir / "deep.viv", BuildArchive({{"a", "1"}, {"a/x", "2"}}));
  std::string beyond = BuildArchive({{"a", "1"}, {"b\x1b[2J", "2"}});
  // Past the 16-byte header, the entry of a takes 10 bytes: offset 4, size 4, name and its zero 2.
  // The entry of b thus starts at 26 and its size at 30. With 1000 there, its data would end far
  // beyond this small archive.
  StoreField(beyond.data() + 16 + 10 + 4, 1000);  // b's size runs past the end
  WriteWholeFile(dir / "beyond.viv", beyond);
  // The names differ in case alone, which list and verify count as the same name.
  WriteWholeFile(dir / "twice.viv", BuildArchive({{"a", "1"}, {"A", "2"}}));
  // inOut and inErr are parts to be found somewhere in the output, not the whole of it. An empty
  // part is found in any text, so it does not prove that a stream stayed silent.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string inOut;
    std::string inErr;
  };
  // The cases share dir and run in this order, so good.viv is unpacked several times, later over
  // the folder already there, and must succeed again.
  const Case cases[] = {
      {{"unpack", dir / "good.viv"}, 0, testing::kUnpackDone, ""},
      // A run that ends with a line of its own says why on standard error too.
      {{"unpack", dir / "bad.viv", dir / "good.viv"},
       1,
       "Not a VIV file",
       "quarnel-cli: " + (dir / "bad.viv") + ": its tag is BIGH, not BIGF or BIG4\n"},
      {{"unpack", dir / "missing.viv"},
       1,
       "",
       "quarnel-cli: " + (dir / "missing.viv") + ": no such file\n"},
      {{"unpack", dir.Path()}, 1, "", "quarnel-cli: " + dir.Path() + ": is a folder\n"},
      // The fatal line keeps its words; the reason goes to standard error.
      {{"unpack", dir / "deep.viv"},
       1,
       "unknown error occured in extracting process ...\n",
       "quarnel-cli: " + (dir / "deep.viv") + ": the member \"a/x\" needs the folder " +
           (dir / "deep/a") + ", where a file stands\n"},
      {{"list", dir / "bad.viv"}, 1, "", "not a VIV file: its tag is BIGH, not BIGF or BIG4"},
      {{"list", dir / "beyond.viv"},
       1,
       "    1         48          1  a\n",
       "damaged archive: the data of b\\x1b[2J lies outside"},
      {{"list", dir / "twice.viv"},
       0,
       "    2         64          1  A  (the name of 1 again)\n",
       ""},
      {{"verify", dir / "good.viv"}, 0, "Verified 1 member: 0 faults, 0 remarks.", ""},
      {{"verify", dir / "twice.viv"}, 0, "*** REMARK: member 2 (A) has the name of member 1", ""},
      {{"verify", dir / "beyond.viv"},
       1,
       "*** FAULT: member 2 (b\\x1b[2J): its data",
       "Verified 2 members: "},
      {{"verify", dir / "good.viv", dir / "missing.idx"}, 1, "", "missing.idx: no such file"},
      {{"verify", dir / "good.viv", dir / "a", dir / "b"},
       2,
       "",
       "quarnel-cli: verify: not the words it takes (quarnel-cli verify ARCHIVE [INDEX])\n"
       "See \"quarnel-cli verify --help\".\n"},
      {{"pack", "--tag", "BIGX", dir / "good/good.idx"},
       2,
       "",
       "pack: --tag takes BIGF or BIG4, not \"BIGX\""},
      {{"pack", "-o"}, 2, "", "pack: the option \"-o\" needs a value after it"},
      {{"pack", "--frob", dir / "good/good.idx"}, 2, "", "pack: unknown option \"--frob\""},
      {{}, 2, "", "quarnel-cli: no command and no file given\nSee \"quarnel-cli --help\".\n"},
      {{"unpack"},
       2,
       "",
       "unpack: not the words it takes (quarnel-cli unpack [--decoded] ARCHIVE...)"},
      {{"frobnicate", "x"}, 2, "", "\"frobnicate\" is no command, and no archive or index file"},
      {{"--help"}, 0, "unpack [--decoded] ARCHIVE...", ""},
      // A command's help is its own, an edit's with the option they share.
      {{"extract", "--help"},
       0,
       "Usage: quarnel-cli extract [--decoded] ARCHIVE [MEMBER|PATTERN...]",
       ""},
      {{"cat", "-h"},
       0,
       "Usage: quarnel-cli cat [--decoded] ARCHIVE MEMBER\n                     Write",
       ""},
      {{"rename", "--help"}, 0, "Give the member OLD the name NEW.\n    --no-backup", ""},
      {{"--version"}, 0, "quarnel-cli " QUARNEL_VERSION "\n", ""},
      // Files and no command, as when dropped onto the program: each by its extension.
      {{dir / "good.viv"}, 0, testing::kUnpackDone, ""},
      {{dir / "good.viv", dir / "notes.txt"},
       1,
       testing::kUnpackDone,
       "notes.txt: neither an archive (.viv, or tag BIGF or BIG4) nor an index file (.idx)"},
      // An archive by its tag, as the window takes it.
      {{dir / "tagged.dat"}, 0, testing::kUnpackDone, ""},
  };
  for (const Case& c : cases) {
    // Names the failing case by its first and last words; a case of one word shows it twice.
    const std::string args = c.args.empty() ? "" : c.args[0] + " " + c.args.back();
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, c.status) << args;
    EXPECT_NE(run.out.find(c.inOut), std::string::npos) << args << "\n" << run.out;
    EXPECT_NE(run.err.find(c.inErr), std::string::npos) << args << "\n" << run.err;
    // The member name b\x1b[2J holds a real escape byte, which a terminal would obey. Messages
    // must show it spelled out instead.
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << args;
  }
  // An unpack that finds no archive must not leave an empty output folder behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  // Opening a fifo for reading blocks until something writes to it, so the driver has to look at
  // the kind of file first or this run would hang.
  if (testing::MakeFifo(dir / "fifo.viv")) {
    const CliRun fifo = Cli({"unpack", dir / "fifo.viv"});
    EXPECT_EQ(fifo.status, 1);
    EXPECT_EQ(fifo.err, "quarnel-cli: " + (dir / "fifo.viv") + ": not a regular file\n");
  }
}

#ifndef _WIN32
// Past the file size limit the write fails with its reason, naming the member, and the lines
// logged before it are all there: no signal ends the program without a word.
TEST_F(CliTest, AWriteBeyondTheFileSizeLimitFailsWithItsReason) {
  WriteWholeFile(dir / "car.viv",
                 BuildArchive({{"small", "1"}, {"large.bin", std::string(100000, 'x')}}));
  // The limit holds for the shell that sets it and its children, so the test process can still
  // write freely. Whether the shell counts blocks of 512 or 1024 bytes, 16 of them are at most
  // 16384 bytes: enough for small and the log, too few for the 100000 of large.bin.
  const std::string command = "ulimit -f 16 && " + testing::HostPath(QUARNEL_CLI_PATH) +
                              " unpack " + (dir / "car.viv") + " >" + (dir / "stdout") + " 2>" +
                              (dir / "stderr");
  const int raw = std::system(("sh -c '" + command + "'").c_str());
  // Past the limit the system sends SIGXFSZ, which by default kills the process. An exit code of 1
  // shows that the program lived on and reported the failed write.
  EXPECT_EQ(testing::ExitCodeOf(raw), 1);
  const std::string out = ReadWholeFile(dir / "stdout");
  EXPECT_NE(out.find(" 2 Exporting large.bin"), std::string::npos) << out;
  EXPECT_NE(out.find("FATAL ERROR:"), std::string::npos) << out;
  EXPECT_EQ(ReadWholeFile(dir / "stderr"), "quarnel-cli: " + (dir / "car.viv") + ": cannot write " +
                                               (dir / "car/large.bin") + ": File too large\n");
  // The cut-off file is removed, so nobody takes it for the whole member.
  EXPECT_FALSE(std::filesystem::exists(dir / "car/large.bin"));
}
#endif

TEST_F(CliTest, AFailedWriteOfTheOutputIsAFailure) {
  WriteWholeFile(dir / "good.viv", BuildArchive({{"a", "1"}}));
  // /dev/full opens like any file but refuses what is written with "no space left". A short
  // listing can sit in the stream's buffer, so the error may first show on a flush; the driver
  // must have met it before Cli returns, ahead of the fclose here.
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "this system has no /dev/full";
  const CliRun run = Cli({"list", dir / "good.viv"}, full);
  std::fclose(full);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot write the output: No space left on device"), std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace quarnel
