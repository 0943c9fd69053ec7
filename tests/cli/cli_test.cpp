// The driver end to end: the real binary, its output streams and its exit status.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "archive_builder.h"

namespace quarnel {
namespace {

using testing::ReadWholeFile;

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  CliRun Cli(const std::string& arguments) {
    const std::string command = std::string(QUARNEL_CLI_PATH) + " " + arguments + " >" +
                                (dir / "stdout") + " 2>" + (dir / "stderr") + " </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWholeFile(dir / "stdout"),
            ReadWholeFile(dir / "stderr")};
  }
  testing::TempDir dir;
};

TEST_F(CliTest, UnpackPrintsTheLogAndListPrintsTheDirectory) {
  testing::WriteWholeFile(dir / "car.viv",
                          testing::BuildArchive({{"a.fce", "12345"}, {"b", ""}}, PackKind::Car));
  const CliRun list = Cli("list " + (dir / "car.viv"));
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "    1        128          5  a.fce\n    2        256          0  b\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "car"));

  const CliRun unpack = Cli("unpack " + (dir / "car.viv"));
  EXPECT_EQ(unpack.status, 0);
  EXPECT_EQ(unpack.err, "");
  const std::string out = dir / "car/";
  EXPECT_EQ(unpack.out, "File: (" + dir.Path() + "/) car.viv\n"
                        "Creating output directory: " + out + "\n"
                        "Generating index file (car.idx) ...\n"
                        "Generating files, extracting ...\n"
                        " 1 Exporting a.fce                    5 bytes\n"
                        " 2 Exporting b                        0 bytes\n"
                        "All files processed.\n\n\n");
  EXPECT_EQ(ReadWholeFile(out + "a.fce"), "12345");
}

TEST_F(CliTest, PackAfterUnpackRebuildsTheArchiveAndKeepsTheEarlierOne) {
  const std::string original = testing::BuildArchive({{"a.fce", "12345"}}, PackKind::Car);
  testing::WriteWholeFile(dir / "car.viv", original);
  ASSERT_EQ(Cli("unpack " + (dir / "car.viv")).status, 0);
  const CliRun pack = Cli("pack " + (dir / "car/car.idx"));
  EXPECT_EQ(pack.status, 0);
  EXPECT_NE(pack.out.find("Renaming original file (car.viv) to car_0001.viv\n"
                          "Writing new car.viv to disk.\n"
                          "All files imported and Viv-file written to disk.\n\n\n"),
            std::string::npos)
      << pack.out;
  EXPECT_EQ(ReadWholeFile(dir / "car.viv"), original);
  EXPECT_EQ(ReadWholeFile(dir / "car_0001.viv"), original);
  EXPECT_EQ(Cli("pack " + (dir / "car.viv")).status, 1);  // not an index file
}

TEST_F(CliTest, ExitStatusTellsWhetherEveryRunCompleted) {
  testing::WriteWholeFile(dir / "good.viv", testing::BuildArchive({{"a", "1"}}));
  testing::WriteWholeFile(dir / "bad.viv", "not an archive");
  struct Case { std::string arguments; int status; const char* inOut; const char* inErr; };
  const Case cases[] = {
      {"unpack " + (dir / "good.viv"), 0, "All files processed.", ""},
      {"unpack " + (dir / "bad.viv") + " " + (dir / "good.viv"), 1, "Not a VIV file", ""},
      {"unpack " + (dir / "missing.viv"), 1, "", "missing.viv: no such file"},
      {"unpack " + dir.Path(), 1, "", "is a folder"},
      {"list " + (dir / "bad.viv"), 1, "", "not a VIV file"},
      {"", 2, "", "Usage: quarnel-cli"},
      {"unpack", 2, "", "Usage: quarnel-cli"},
      {"frobnicate x", 2, "", "Usage: quarnel-cli"},
      {"--help", 0, "unpack ARCHIVE...", ""},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_NE(run.out.find(c.inOut), std::string::npos) << c.arguments << "\n" << run.out;
    EXPECT_NE(run.err.find(c.inErr), std::string::npos) << c.arguments << "\n" << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace quarnel
