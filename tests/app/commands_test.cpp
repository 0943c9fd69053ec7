// The command flow both windows share, with a fake window: what is chosen, run, opened,
// shown and closed.
#include "commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "archive_builder.h"
#include "faulty_file_system.h"
#include "gate.h"
#include "quarnel/operations.h"
#include "recording_log.h"
#include "remembered.h"
#include "view_flow.h"
#include "window_texts.h"
#include "log_texts.h"

namespace quarnel {
namespace {

using testing::WriteWholeFile;

class FakeWindow final : public WindowSide {
 public:
  std::optional<std::string> ChooseArchive(const std::string& last, const char* title) override {
    asked.push_back(std::string(title) + " after [" + last + "]");
    if (duringChoice) duringChoice();
    return Next();
  }
  std::optional<std::string> ChooseIndex(const PackStart& start) override {
    asked.push_back("index in [" + start.folder + "] as [" + start.fileName + "]");
    return Next();
  }
  std::optional<std::string> ChooseSaveAs(const std::string& archive) override {
    asked.push_back("save as [" + archive + "]");
    return Next();
  }
  std::optional<std::string> ChooseFolder(const std::string& start, const char*) override {
    asked.push_back("folder in [" + start + "]");
    return Next();
  }
  bool OpenFile(const std::string& path) override {
    opened.push_back(path);
    return openWorks;
  }
  bool OpenWith(const std::string& path) override {
    opened.push_back("with " + path);
    return chooserWorks;
  }
  bool ShowInFolder(const std::string& path) override {
    opened.push_back("shown in its folder " + path);
    return showWorks;
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void ShowStatus(const std::string& text) override { status = text; }
  void CloseNow() override { ++closes; }
  void RunEnded() override { ++runsEnded; }
  bool AskToCancel() override {
    ++cancelQuestions;
    return cancelAnswer;
  }
  bool AskToCancelAll(std::size_t waiting) override {
    cancelAllAsked.push_back(waiting);
    if (duringChoice) duringChoice();
    return cancelAllAnswer;
  }
  void ShowRun(const RunState& state) override { shown.push_back(state); }
  bool AskForRun(const std::string& question) override {
    questions.push_back(question);
    return runAnswer;
  }

  std::vector<std::optional<std::string>> choices;  // nothing: the person cancels
  std::vector<std::string> asked, opened, errors;
  std::string status;
  bool openWorks = true;
  bool chooserWorks = false;  // no "Open with" on this desktop
  bool showWorks = true;
  int closes = 0;
  int runsEnded = 0;
  bool cancelAnswer = false;
  int cancelQuestions = 0;
  std::vector<std::size_t> cancelAllAsked;
  bool cancelAllAnswer = false;
  bool runAnswer = false;
  std::vector<std::string> questions;
  std::vector<RunState> shown;
  std::function<void()> duringChoice;  // as a modal dialog would, on the window's thread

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
  CommandFlow() { commands.CreateRegistry(); }
  // A test that failed with a run at the gate: the run goes on, so the commands can wait for it.
  ~CommandFlow() override { gate.Open(); }
  // The window's timer, until every run has ended.
  void Finish() {
    while (commands.Running()) {
      commands.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // The first run's first member waits at the gate, written but not yet named (the index
  // is named first).
  void HoldFirstCopy() {
    disk.onCall = [this](const char* name) {
      if (std::string(name) != "NameUnnamed" || ++named_ != 2) return;
      gate.Hold();
    };
  }
  std::size_t Index(const std::string& text) const {
    for (std::size_t i = 0; i < log.lines.size(); ++i) {
      if (log.lines[i].text == text) return i;
    }
    return log.lines.size();
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const auto& line : log.lines) n += line.text == text;
    return n;
  }
  testing::TempDir dir;
  FakeWindow window;
  testing::RecordingLog log;
  testing::FaultyFileSystem disk;
  testing::Gate gate;
  std::atomic<int> named_{0};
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
  EXPECT_EQ(window.asked,
            (std::vector<std::string>{std::string(kOpenTitle) + " after []",
                                      std::string(kOpenTitle) + " after []",
                                      "index in [" + (dir / "missing") + "] as [missing.idx]"}));
}

// The Unpack dialog's filter comes back from the settings only as one of its own.
TEST_F(CommandFlow, TheUnpackFilterIsTakenBackOnlyWhereItIsOneOfTheDialogs) {
  class Store final : public SettingsStore {
   public:
    std::string Read(const char* key) override { return values[key]; }
    void Write(const char* key, const std::string& value) override { values[key] = value; }
    std::map<std::string, std::string> values;
  } store;
  EXPECT_EQ(FilterCount(kOpenFilter), 4);
  const std::pair<const char*, int> cases[] = {{"3", 3}, {"4", 4}, {"1", 1}, {"", 2},
                                               {"0", 2}, {"5", 2}, {"x", 2}, {"33", 2}};
  for (const auto& [stored, taken] : cases) {
    WindowCommands fresh{window, log, disk};
    store.values[kArchiveFilterKey] = stored;
    LoadDialogFiles(store, fresh);
    EXPECT_EQ(fresh.ArchiveFilter(), taken) << stored;
    SaveDialogFiles(store, fresh);
    EXPECT_EQ(store.values[kArchiveFilterKey], std::to_string(taken));
  }
}

// The window's place: its size in 96-DPI units since the unit is written; older texts, which
// wrote none, are read in pixels; anything else is not a place.
TEST(RememberedPlace, IsReadWithItsUnitOrAsPixelsFromOlderTexts) {
  const WindowPlace kept{30, 40, 700, 500, true};
  EXPECT_EQ(PlaceText(kept), "30 40 700 500 1 96");
  const std::optional<WindowPlace> back = ParsePlace(PlaceText(kept));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->unitDpi, 96);
  EXPECT_TRUE(back->maximised);
  ASSERT_TRUE(ParsePlace("30 40 700 500 0"));
  EXPECT_EQ(ParsePlace("30 40 700 500 0")->unitDpi, 0);
  for (const char* refused : {"30 40 700 500 0 144", "30 40 700 500 0 x", "30 40 700 500 0 96 1",
                              "30 40 100 500 0 96", "30 40 700 500 2", ""}) {
    EXPECT_FALSE(ParsePlace(refused)) << refused;
  }
}

// Verify asks for an archive under its own title and puts its findings in the log.
TEST_F(CommandFlow, VerifyChecksTheArchiveChosen) {
  WriteWholeFile(dir / "car.viv", testing::BuildArchive({{"a", "1"}, {"A", "2"}}));
  window.choices = {dir / "car.viv"};
  commands.Verify();
  Finish();
  EXPECT_EQ(window.asked, std::vector<std::string>{std::string(kVerifyTitle) + " after []"});
  EXPECT_EQ(
      Count("*** REMARK: member 2 (A) has the name of member 1; the games read the later one, an "
            "unpack writes the earlier"),
      1);
  EXPECT_EQ(Count("Verified 2 members: 0 faults, 1 remark."), 1);
  EXPECT_TRUE(window.errors.empty());
  EXPECT_EQ(testing::NamesIn(dir.Path()), std::vector<std::string>{"car.viv"});
}

// A folder that lacks members its index lists (a cancelled unpack, say) asks before its pack
// replaces the archive, the run waiting for the answer; No keeps the earlier archive.
TEST_F(CommandFlow, APackWithMissingMembersAsksBeforeItReplacesTheArchive) {
  const std::string archive = testing::BuildArchive({{"a", "1"}, {"b", "2"}});
  WriteWholeFile(dir / "car.viv", archive);
  ASSERT_EQ(ExtractVIV(dir / "car.viv", log, *commands.Files()), Outcome::Completed);
  std::filesystem::remove(dir / "car/b");
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    window.runAnswer = yes;
    window.questions.clear();
    window.choices = {dir / "car/car.idx"};
    commands.Pack();
    Finish();
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_NE(window.questions[0].find("the index lists 1 member the folder no longer holds: b"),
              std::string::npos)
        << window.questions[0];
    EXPECT_EQ(testing::ReadWholeFile(dir / "car.viv") == archive, !yes);
  }
  EXPECT_EQ(Count("*** CANCELLED: stopped by the user; the earlier Viv-file is left as it is."), 1);
}

TEST_F(CommandFlow, UnpackThenPackStartsWhereTheUnpackWrote) {
  WriteWholeFile(dir / "car.viv", testing::BuildArchive({{"a.fce", "12345"}}));
  window.choices = {dir / "car.viv", dir / "car/car.idx"};
  commands.Unpack();
  Finish();
  commands.Pack();
  Finish();
  EXPECT_EQ(window.asked.back(), "index in [" + (dir / "car") + "] as [car.idx]");
  EXPECT_EQ(Count(testing::kUnpackDone), 1);
  EXPECT_EQ(Count(testing::kPackDone), 1);
  EXPECT_EQ(window.runsEnded, 2);
  ASSERT_EQ(commands.Files()->Count(), 3);

  const std::string member = dir / "car/a.fce";
  commands.OpenLine(1);
  EXPECT_EQ(window.opened, std::vector<std::string>{member});
  commands.OpenLine(0);  // the placeholder, and lines without a link, open nothing
  // No program for its type: the desktop's chooser, and the box only where it has none.
  window.openWorks = false;
  window.chooserWorks = true;
  commands.OpenLine(1);
  EXPECT_TRUE(window.errors.empty());
  window.chooserWorks = false;
  commands.OpenLine(1);
  EXPECT_EQ(window.errors, std::vector<std::string>{OpenErrorText(member)});
  // The folder, the file selected; its folder alone where the file manager cannot.
  window.opened.clear();
  commands.OpenLineFolder(1);
  window.showWorks = false;
  window.openWorks = true;
  commands.OpenLineFolder(1);
  EXPECT_EQ(window.opened,
            (std::vector<std::string>{"shown in its folder " + member,
                                      "shown in its folder " + member, dir / "car/"}));
  // Gone since: its own box at once, the desktop not asked.
  window.opened.clear();
  window.errors.clear();
  std::filesystem::remove(member);
  commands.OpenLine(1);
  EXPECT_TRUE(window.opened.empty());
  EXPECT_EQ(window.errors, std::vector<std::string>{GoneFileText(member)});
  EXPECT_EQ(GoneFileText(member), "File not found!\n\n" + member);
}

TEST_F(CommandFlow, ACloseDuringARunAsksAndCancelsItWhenTheUserSaysSo) {
  const std::vector<testing::Member> members = testing::GenerateMembers(1, 10, 70000, 80000);
  WriteWholeFile(dir / "car.viv", testing::BuildArchive(members));
  HoldFirstCopy();
  window.choices = {dir / "car.viv"};
  commands.Unpack();
  ASSERT_TRUE(gate.AwaitReached());
  EXPECT_FALSE(commands.AskToClose());  // the user says to go on
  EXPECT_EQ(window.cancelQuestions, 1);
  window.cancelAnswer = true;
  EXPECT_FALSE(commands.AskToClose());
  EXPECT_EQ(window.status, "Quarnel closes when the run under way has ended ...");
  EXPECT_EQ(window.closes, 0);
  gate.Open();
  Finish();
  EXPECT_EQ(window.closes, 1);
  EXPECT_EQ(log.lines.back().text,
            "*** CANCELLED: stopped by the user; the files written so far are whole.");
  // Stopped after the member being written, which is whole.
  EXPECT_EQ(testing::NamesIn(dir / "car"), (std::vector<std::string>{"car.idx", members[0].name}));
  EXPECT_EQ(testing::ReadWholeFile(dir / "car/" + members[0].name), members[0].data);
  EXPECT_TRUE(window.errors.empty());  // a cancelled run is no failure
  EXPECT_TRUE(commands.AskToClose());
}

TEST_F(CommandFlow, WhatIsChosenOrDroppedDuringARunWaitsAndFollowsItsLines) {
  const std::string archive = testing::BuildArchive(testing::GenerateMembers(2, 5, 0, 100));
  WriteWholeFile(dir / "first.viv", archive);
  WriteWholeFile(dir / "second.VIV", archive);
  WriteWholeFile(dir / "third.viv", archive);
  WriteWholeFile(dir / "notes.txt", "words");
  HoldFirstCopy();
  commands.RunFiles({dir / "first.viv"});
  ASSERT_TRUE(gate.AwaitReached());
  EXPECT_EQ(commands.LastArchive(), dir / "first.viv");  // the Pack dialog starts beside it
  commands.RunFiles({dir / "second.VIV", dir / "notes.txt"});
  window.choices = {dir / "third.viv"};
  commands.Unpack();
  EXPECT_TRUE(commands.Waiting());
  commands.Poll();
  EXPECT_EQ(Index(testing::kUnpackDone), log.lines.size());  // nothing past the first lines yet
  gate.Open();
  Finish();
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < log.lines.size(); ++i) {
    if (log.lines[i].text.rfind("File: (", 0) == 0) starts.push_back(i);
  }
  ASSERT_EQ(starts.size(), 3u);
  // Each run's lines are whole and in the order the files came: first, second, the line for
  // the notes, third.
  EXPECT_NE(log.lines[starts[0]].text.find("first.viv"), std::string::npos);
  EXPECT_NE(log.lines[starts[1]].text.find("second.VIV"), std::string::npos);
  EXPECT_EQ(log.lines[starts[2] - 1].text,
            "*** ERROR: Neither a Viv-file nor an Idx-file: " + (dir / "notes.txt"));
  EXPECT_NE(log.lines[starts[2]].text.find("third.viv"), std::string::npos);
  for (std::size_t run = 0; run < 3; ++run) {
    EXPECT_EQ(log.lines[starts[run] + 4 + 5].text, testing::kUnpackDone) << run;
  }
  EXPECT_EQ(commands.LastArchive(), dir / "third.viv");
  // After the window has closed, nothing runs.
  commands.ReleaseRegistry();
  const std::size_t before = log.lines.size();
  window.choices = {dir / "first.viv"};
  commands.Unpack();
  commands.RunFiles({dir / "first.viv"});
  Finish();
  EXPECT_EQ(log.lines.size(), before);
}

TEST_F(CommandFlow, AModalWindowDuringARunDoesNotStopIt) {
  WriteWholeFile(dir / "car.viv", testing::BuildArchive(testing::GenerateMembers(3, 200, 0, 100)));
  commands.RunFiles({dir / "car.viv"});
  // The Open dialog is open on the window's thread, which neither polls nor returns meanwhile.
  bool ranToTheEnd = false;
  window.duringChoice = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (commands.State().done < 200 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ranToTheEnd = commands.State().done == 200;
  };
  commands.Unpack();  // cancelled in the dialog
  EXPECT_TRUE(ranToTheEnd);
  Finish();
  EXPECT_EQ(Count(testing::kUnpackDone), 1);
  ASSERT_FALSE(window.shown.empty());
  EXPECT_FALSE(window.shown.back().running);
  EXPECT_EQ(window.shown.back().done, 200);
  EXPECT_EQ(window.shown.back().total, 200);
}

TEST_F(CommandFlow, AFailedRunEndsWithABoxAndItsReasonStaysUntilTheNextRun) {
  WriteWholeFile(dir / "bigh.viv", "BIGH" + std::string(60, '\0'));
  WriteWholeFile(dir / "good.viv", testing::BuildArchive({{"a", "1"}}));
  commands.RunFiles({dir / "bigh.viv"});
  Finish();
  ASSERT_EQ(window.errors.size(), 1u);
  EXPECT_EQ(
      window.errors[0].rfind("Quarnel could not finish with\n" + (dir / "bigh.viv") + "\n\n", 0),
      0u);
  EXPECT_NE(window.errors[0].find("BIGH"), std::string::npos);
  EXPECT_NE(window.shown.back().held.find("BIGH"), std::string::npos);
  commands.RunFiles({dir / "good.viv"});
  EXPECT_EQ(commands.State().held, "");  // gone as the next run starts
  Finish();
  EXPECT_EQ(window.errors.size(), 1u);

  // Several files: one box at the end, listing the failures.
  commands.RunFiles({dir / "bigh.viv", dir / "good.viv", dir / "bigh.viv"});
  Finish();
  ASSERT_EQ(window.errors.size(), 2u);
  EXPECT_EQ(window.errors[1].rfind("2 of 3 files could not be finished:", 0), 0u)
      << window.errors[1];
}

TEST_F(CommandFlow, CancelStopsAfterTheMemberAndClearWaitsForTheRun) {
  const std::vector<testing::Member> members = testing::GenerateMembers(4, 10, 70000, 80000);
  WriteWholeFile(dir / "car.viv", testing::BuildArchive(members));
  HoldFirstCopy();
  commands.RunFiles({dir / "car.viv"});
  ASSERT_TRUE(gate.AwaitReached());
  EXPECT_FALSE(commands.ClearLog());
  commands.Cancel();
  EXPECT_TRUE(window.shown.back().cancelling);
  gate.Open();
  Finish();
  EXPECT_EQ(log.lines.back().text,
            "*** CANCELLED: stopped by the user; the files written so far are whole.");
  EXPECT_EQ(commands.Files()->Count(), 2);
  EXPECT_TRUE(commands.ClearLog());
  EXPECT_EQ(commands.Files()->Count(), 1);
}

// Three archives dropped: the status says which runs and how many wait; the Cancel button asks
// whether the rest go too; a user who moved away from the tail stays there as the next starts.
TEST_F(CommandFlow, TheQueueIsShownAndCancelStopsThisRunOrAllOfThem) {
  // Members too large to go in one batch, so the cancel falls between two of them.
  const std::string archive = testing::BuildArchive(testing::GenerateMembers(4, 10, 70000, 80000));
  for (const char* name : {"first.viv", "second.viv", "third.viv"})
    WriteWholeFile(dir / name, archive);
  const auto started = [this] {
    int n = 0;
    for (const auto& line : log.lines) n += line.text.rfind("File: (", 0) == 0;
    return n;
  };
  struct Case {
    const char* what;
    bool all;
    int runs;
  };
  for (const Case c : {Case{"this run", false, 3}, Case{"all of them", true, 1}}) {
    SCOPED_TRACE(c.what);
    log.lines.clear();
    window.cancelAllAsked.clear();
    named_ = 0;
    for (const char* name : {"first", "second", "third"}) std::filesystem::remove_all(dir / name);
    HoldFirstCopy();
    commands.RunFiles({dir / "first.viv", dir / "second.viv", dir / "third.viv"});
    ASSERT_TRUE(gate.AwaitReached());
    commands.Poll();
    EXPECT_EQ(window.shown.back().file, "first.viv");
    EXPECT_EQ(window.shown.back().waiting, 2u);
    commands.Tail().UserMoved(false);
    window.cancelAllAnswer = c.all;
    // Asked once the run is stopping; while the question is open the run ends, and nothing
    // that waits starts.
    bool stoppingWhenAsked = false;
    int startedWhileAsked = -1;
    window.duringChoice = [&] {
      stoppingWhenAsked = commands.State().cancelling;
      gate.Open();
      while (commands.Running()) {
        commands.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      startedWhileAsked = started();
    };
    commands.CancelAsked();
    window.duringChoice = nullptr;
    EXPECT_TRUE(stoppingWhenAsked);
    EXPECT_EQ(startedWhileAsked, 1);
    EXPECT_EQ(window.cancelAllAsked, std::vector<std::size_t>{2});
    Finish();
    EXPECT_EQ(started(), c.runs);
    EXPECT_EQ(Count("*** CANCELLED: stopped by the user; the files written so far are whole."), 1);
    EXPECT_FALSE(commands.Tail().Following());
    EXPECT_EQ(window.shown.back().Text(), "");
    gate.Rearm();
  }
  // With nothing waiting, Cancel asks nothing.
  std::filesystem::remove_all(dir / "first");
  HoldFirstCopy();
  named_ = 0;
  commands.RunFiles({dir / "first.viv"});
  ASSERT_TRUE(gate.AwaitReached());
  commands.CancelAsked();
  EXPECT_TRUE(window.shown.back().cancelling);
  EXPECT_EQ(window.cancelAllAsked.size(), 1u);
  gate.Open();
  Finish();
}

// One session of edits leaves one backup: the first save keeps the archive as it was opened,
// later ones replace the archive. A save of an archive another program saved meanwhile
// writes nothing and offers to open it again.
TEST_F(CommandFlow, TheWindowsSavesKeepOneBackupAndRefuseAnArchiveChangedMeanwhile) {
  const std::string archive = dir / "car.viv";
  const std::string before = testing::BuildArchive({{"a.txt", "one"}, {"b.txt", "two"}});
  WriteWholeFile(archive, before);
  ArchiveSession session{disk};
  ASSERT_EQ(session.Open(archive), "");
  for (const std::string name : {"c.txt", "d.txt"}) {
    ASSERT_EQ(session.Rename(0, name), "");
    commands.SaveArchive(session);
    Finish();
    EXPECT_FALSE(session.Edited());
  }
  EXPECT_EQ(testing::NamesIn(dir.Path()), (std::vector<std::string>{"car.viv", "car_0001.viv"}));
  EXPECT_EQ(testing::ReadWholeFile(dir / "car_0001.viv"), before);

  ASSERT_EQ(session.Rename(0, "e.txt"), "");
  const std::string elsewhere = testing::BuildArchive({{"z.txt", "another program's"}});
  WriteWholeFile(archive, elsewhere);
  window.runAnswer = true;
  commands.SaveArchive(session);
  Finish();
  EXPECT_EQ(testing::ReadWholeFile(archive), elsewhere);
  ASSERT_EQ(window.questions.size(), 1u);
  EXPECT_EQ(window.questions[0], kReopenQuestion);
  ASSERT_EQ(window.errors.size(), 1u);
  EXPECT_NE(window.errors[0].find("the archive was changed since it was opened"), std::string::npos)
      << window.errors[0];
  EXPECT_FALSE(session.Edited());
  EXPECT_EQ(session.NameAt(0), "z.txt");
}

// New archive from folder: the folder, then the name, a .big of the folder's name beside it
// offered; the tree packed as a run; a cancel of either dialog does nothing.
TEST_F(CommandFlow, ANewArchiveIsMadeOfTheFolderChosen) {
  std::filesystem::create_directories(dir / "mod/data");
  WriteWholeFile(dir / "mod/data/x.ini", "x");
  window.choices = {std::nullopt};
  commands.CreateFromFolder();
  window.choices = {dir / "mod", std::nullopt};
  commands.CreateFromFolder();
  EXPECT_FALSE(commands.Running());
  window.choices = {dir / "mod", dir / "made.big"};
  window.asked.clear();
  commands.CreateFromFolder();
  Finish();
  EXPECT_EQ(window.asked[1], "save as [" + (dir / "mod") + ".big]");
  EXPECT_EQ(testing::ReadWholeFile(dir / "made.big"),
            testing::BuildArchive({{"data\\x.ini", "x"}}, PackKind::Other,
                                  {"BIGF", true, "", std::string()}));
  EXPECT_EQ(testing::NamesIn(dir.Path()), (std::vector<std::string>{"made.big", "mod"}));
}

// The archive view's rules, which both windows draw: what may run in each state, the unsaved
// question and what waits for the save, what a drop does, Extract while saving.
TEST_F(CommandFlow, TheArchiveViewsRulesAreTheSameForBothWindows) {
  const std::string archive = dir / "car.viv";
  WriteWholeFile(archive, testing::BuildArchive({{"a.txt", "one"}, {"b.txt", "two"}}));
  WriteWholeFile(dir / "a.txt", "new");
  ArchiveSession session{disk};
  ArchiveViewFlow flow(commands, session, disk);
  struct Case {
    const char* state;
    std::function<void()> enter;
    bool anySelected;
    bool current;
    EditCommandState expected;
  };
  const auto state = [](bool open, bool remove, bool extract, bool save, bool saveAs) {
    EditCommandState s;
    s.openMember = open;
    s.deleteMembers = remove;
    s.extract = extract;
    s.saveArchive = save;
    s.saveAs = saveAs;
    return s;
  };
  const std::vector<Case> cases = {
      {"no archive", [] {}, true, true, state(false, false, false, false, false)},
      {"opened, nothing selected", [&] { ASSERT_EQ(session.Open(archive), ""); }, false, false,
       state(false, false, false, false, true)},
      {"a member current and selected", [] {}, true, true, state(true, true, true, false, true)},
      {"edited", [&] { ASSERT_EQ(session.Rename(0, "c.txt"), ""); }, true, false,
       state(false, true, true, true, true)},
      {"being saved", [&] { session.BeginSave(); }, true, true,
       state(false, false, false, false, false)},
  };
  EXPECT_EQ(flow.WindowTitle(), kCaption);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    c.enter();
    // The title names the archive, and marks changes not saved.
    EXPECT_EQ(flow.WindowTitle(), !session.IsOpen()  ? std::string(kCaption)
                                  : session.Edited() ? "car.viv * - " + std::string(kCaption)
                                                     : "car.viv - " + std::string(kCaption));
    const EditCommandState got = flow.Commands(c.anySelected, c.current);
    EXPECT_EQ(got.openMember, c.expected.openMember);
    EXPECT_EQ(got.deleteMembers, c.expected.deleteMembers);
    EXPECT_EQ(got.extract, c.expected.extract);
    EXPECT_EQ(got.saveArchive, c.expected.saveArchive);
    EXPECT_EQ(got.saveAs, c.expected.saveAs);
    for (const MemberMenuItem& item : flow.MemberMenu(c.anySelected, c.current)) {
      if (item.command == MemberMenuItem::Command::kExtract) {
        EXPECT_EQ(item.enabled, got.extract);
      }
    }
  }
  // While it is saved: no question is asked and nothing goes on; a drop into it and Extract
  // do nothing.
  int asked = 0;
  const auto ask = [&](UnsavedAnswer answer) {
    return [&asked, answer](const std::string&) {
      ++asked;
      return answer;
    };
  };
  EXPECT_FALSE(flow.SettleUnsaved(ask(UnsavedAnswer::kDiscard), [] {}));
  EXPECT_EQ(asked, 0);
  const ArchiveViewFlow::Drop busy = flow.WhatDropDoes({dir / "a.txt"});
  EXPECT_TRUE(busy.intoArchive);
  EXPECT_TRUE(busy.refused);
  flow.Extract({"b.txt"}, dir / "out");
  EXPECT_FALSE(commands.Running());
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  session.SaveEnded();  // the save above never ran

  // Edited: the question names the archive; Cancel and Discard answer at once, Save saves and
  // then lets what waited go on.
  EXPECT_FALSE(flow.SettleUnsaved(ask(UnsavedAnswer::kCancel), [] {}));
  EXPECT_TRUE(flow.SettleUnsaved(ask(UnsavedAnswer::kDiscard), [] {}));
  bool wentOn = false;
  std::string question;
  EXPECT_FALSE(flow.SettleUnsaved(
      [&](const std::string& q) {
        question = q;
        return UnsavedAnswer::kSave;
      },
      [&] { wentOn = true; }));
  EXPECT_EQ(question, archive + kUnsavedText);
  Finish();
  std::function<void()> next;
  ASSERT_TRUE(flow.SaveEnded(next));
  ASSERT_TRUE(next);
  next();
  EXPECT_TRUE(wentOn);
  EXPECT_FALSE(session.Edited());
  // A drop of a name it holds asks whether it replaces it; the extract starts where an unpack
  // would write.
  WriteWholeFile(dir / "b.txt", "new");
  EXPECT_EQ(flow.WhatDropDoes({dir / "b.txt"}).question, "b.txt" + std::string(kReplaceText));
  EXPECT_EQ(flow.WhereExtractStarts().name, "car");
  EXPECT_TRUE(flow.SettleUnsaved(ask(UnsavedAnswer::kCancel), [] {}));  // nothing to save
}

}  // namespace
}  // namespace quarnel
