// The command flow both windows share, with a fake window: what is chosen, run, opened,
// shown and closed.
#include "commands.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "archive_builder.h"
#include "faulty_file_system.h"
#include "recording_log.h"

namespace quarnel {
namespace {

using testing::WriteWholeFile;

class FakeWindow final : public WindowSide {
 public:
  std::optional<std::string> ChooseArchive(const std::string& last) override {
    asked.push_back("archive after [" + last + "]");
    return Next();
  }
  std::optional<std::string> ChooseIndex(const SaveStart& start) override {
    asked.push_back("index in [" + start.folder + "] as [" + start.fileName + "]");
    return Next();
  }
  bool OpenFile(const std::string& path) override {
    opened.push_back(path);
    return openWorks;
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void ShowStatus(const std::string& text) override { status = text; }
  void CloseNow() override { ++closes; }
  void RunEnded() override { ++runsEnded; }

  std::vector<std::optional<std::string>> choices;  // nothing: the person cancels
  std::vector<std::string> asked, opened, errors;
  std::string status;
  bool openWorks = true;
  int closes = 0;
  int runsEnded = 0;

 private:
  std::optional<std::string> Next() {
    if (choices.empty()) return std::nullopt;
    std::optional<std::string> choice = choices.front();
    choices.erase(choices.begin());
    return choice;
  }
};

class CommandFlow : public ::testing::Test {
 protected:
  CommandFlow() { commands.FormCreate(); }
  int Count(const std::string& text) const {
    int n = 0;
    for (const auto& line : log.lines) n += line.text == text;
    return n;
  }
  testing::TempDir dir;
  FakeWindow window;
  testing::RecordingLog log;
  testing::FaultyFileSystem disk;
  WindowCommands commands{window, log, disk};
};

TEST_F(CommandFlow, CancelAndMissingFilesDoNothing) {
  commands.Unpack();  // cancelled
  window.choices = {dir / "missing.viv"};
  commands.Unpack();
  window.choices = {std::nullopt};
  commands.Pack();
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(window.runsEnded, 0);
  // A cancelled choice is not remembered; a missing one is, as the dialog would show it.
  EXPECT_EQ(window.asked, (std::vector<std::string>{"archive after []", "archive after []",
                                                    "index in [" + (dir / "missing") + "] as [missing.idx]"}));
}

TEST_F(CommandFlow, UnpackThenPackStartsWhereTheUnpackWrote) {
  WriteWholeFile(dir / "car.viv", testing::BuildArchive({{"a.fce", "12345"}}));
  window.choices = {dir / "car.viv", dir / "car/car.idx"};
  commands.Unpack();
  commands.Pack();
  EXPECT_EQ(window.asked.back(), "index in [" + (dir / "car") + "] as [car.idx]");
  EXPECT_EQ(Count("All files processed."), 1);
  EXPECT_EQ(Count("All files imported and Viv-file written to disk."), 1);
  EXPECT_EQ(window.runsEnded, 2);
  ASSERT_EQ(commands.Files()->Count(), 3);

  commands.OpenLine(1);
  EXPECT_EQ(window.opened, std::vector<std::string>{dir / "car/a.fce"});
  commands.OpenLine(0);  // the placeholder, and lines without a link, open nothing
  window.openWorks = false;
  commands.OpenLine(1);
  std::filesystem::remove(dir / "car/a.fce");
  window.openWorks = true;
  commands.OpenLine(1);  // gone since: the box at once, the desktop not asked
  EXPECT_EQ(window.opened.size(), 2u);
  const std::string box = OpenErrorText(dir / "car/a.fce");  // its words are the logic's own test
  EXPECT_EQ(window.errors, (std::vector<std::string>{box, box}));
}

TEST_F(CommandFlow, ACloseDuringARunWaitsForItsEnd) {
  WriteWholeFile(dir / "car.viv", testing::BuildArchive(testing::GenerateMembers(1, 10, 0, 10)));
  bool asked = false;
  disk.onCall = [&](const char* name) {
    if (asked || std::string(name) != "CopyRange") return;
    asked = true;
    EXPECT_FALSE(commands.AskToClose());
    EXPECT_EQ(window.status, "Quarnel closes when the run under way has ended ...");
    EXPECT_EQ(window.closes, 0);
  };
  window.choices = {dir / "car.viv"};
  commands.Unpack();
  EXPECT_TRUE(asked);
  EXPECT_EQ(window.closes, 1);
  EXPECT_EQ(Count("All files processed."), 1);
  EXPECT_TRUE(commands.AskToClose());
}

TEST_F(CommandFlow, FilesFromADropRunInOrderAndWaitForTheRunUnderWay) {
  const std::string archive = testing::BuildArchive({{"a", "1"}});
  WriteWholeFile(dir / "first.viv", archive);
  WriteWholeFile(dir / "second.VIV", archive);
  WriteWholeFile(dir / "notes.txt", "words");
  bool dropped = false;
  disk.onCall = [&](const char* name) {
    if (dropped || std::string(name) != "CopyRange") return;
    dropped = true;
    commands.RunFiles({dir / "second.VIV", dir / "notes.txt"});
    EXPECT_EQ(Count("All files processed."), 0);  // waits for the run under way
  };
  commands.RunFiles({dir / "first.viv"});
  EXPECT_TRUE(dropped);
  EXPECT_EQ(Count("All files processed."), 2);
  EXPECT_EQ(log.lines.back().text, "*** ERROR: Neither a Viv-file nor an Idx-file: " + (dir / "notes.txt"));
  EXPECT_EQ(commands.LastArchive(), dir / "second.VIV");
  // After the window has closed, nothing runs.
  commands.FormClose();
  const std::size_t before = log.lines.size();
  window.choices = {dir / "first.viv"};
  commands.Unpack();
  commands.RunFiles({dir / "first.viv"});
  EXPECT_EQ(log.lines.size(), before);
}

}  // namespace
}  // namespace quarnel
