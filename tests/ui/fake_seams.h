// Stands in for the person and the desktop in window tests.
#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <functional>
#include <optional>

#include "main_window.h"
#include "archive_builder.h"
#include "faulty_file_system.h"
#include "gate.h"
#include "file_chooser.h"
#include "parts.h"
#include "seams.h"

#include <QTest>

namespace quarnel::testing {

struct SeenDialog {
  QString title;
  QStringList filters;
  QString selectedFilter;
  QString directory;
  QString selectedFile;
};

class MemorySettings final : public SettingsStore {
 public:
  std::string Read(const char* key) override { return values[key]; }
  void Write(const char* key, const std::string& value) override { values[key] = value; }
  std::map<std::string, std::string> values;
};

class FakeSeams final : public UiSeams {
 public:
  std::optional<QString> Choose(FileChooser& dialog) override {
    seen.push_back({dialog.windowTitle(), dialog.NameFilters(), dialog.SelectedNameFilter(),
                    dialog.Directory(), dialog.Pending()});
    if (beforeChoice) beforeChoice();
    if (!pickFilter.isEmpty()) dialog.SelectNameFilter(pickFilter);
    if (choices.empty()) return std::nullopt;
    const QString choice = choices.front();
    choices.pop_front();
    if (choice.isNull()) return std::nullopt;
    return choice;
  }
  Unsaved AskUnsaved(QWidget*, const QString& title, const QString& text) override {
    questions.push_back(title + "|" + text);
    return unsaved;
  }
  void Warn(QWidget*, const QString& title, const QString& text) override {
    warnings.push_back(title + "|" + text);
    if (whileWarning) whileWarning();
  }
  bool Ask(QWidget*, const QString& title, const QString& text) override {
    questions.push_back(title + "|" + text);
    return answer;
  }
  bool AskTwoWays(QWidget*, const QString& title, const QString& text, const QString& usual,
                  const QString& other) override {
    questions.push_back(title + "|" + text + "|" + usual + "|" + other);
    return answer;
  }
  std::optional<QString> AskText(QWidget*, const QString& title, const QString&) override {
    questions.push_back(title);
    return text;
  }
  SettingsStore& Settings() override { return settings; }
  bool OpenWith(const QUrl& url) override {
    desktopAsked << "with " + url.toString();
    return false;
  }
  bool ShowInFolder(const QUrl& url) override {
    desktopAsked << "shown in its folder " + url.toString();
    return false;
  }
  bool HasApplicationFor(const QString& path) override {
    asked.push_back(path);
    return !noApplication;
  }
  bool OpenerMissing() override { return openerMissing; }

  std::deque<QString> choices;  // a null QString: the person cancels
  QString pickFilter;           // the filter the person picks in the dialog; empty: the one shown
  std::function<void()> beforeChoice;
  std::function<void()> whileWarning;  // runs while the box would be open
  bool noApplication = false;          // the desktop has no program for any file
  bool openerMissing = false;          // no xdg-open on this desktop
  QStringList asked;                   // the files HasApplicationFor was asked about
  QStringList desktopAsked;            // "Open with" and "shown in its folder", each refused
  std::vector<SeenDialog> seen;
  QStringList warnings;                // "title|text"
  Unsaved unsaved = Unsaved::kCancel;  // the answer to changes not saved
  QStringList questions;               // "title|text"
  bool answer = false;
  std::optional<QString> text;  // the line AskText gets; nothing: the person cancels
  MemorySettings settings;
};

// Catches what the desktop would open, through QDesktopServices' URL handlers.
class UrlCatcher final : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  void Catch(const QUrl& url) { opened << url; }
};

}  // namespace quarnel::testing

namespace quarnel::testing {

// The log's lines as the window shows them.
inline QStringList ShownLines(MainWindow& window) {
  QStringList lines;
  LogModel& model = window.Log().Model();
  for (int i = 0; i < model.rowCount(); ++i)
    lines << model.data(model.index(i), Qt::DisplayRole).toString();
  return lines;
}

// What the window tests share: a scratch folder a test, and the window's log as it shows it.
class WindowTest : public QObject {
 protected:
  std::unique_ptr<TempDir> dir;
  QString Dir(const char* name) const { return QString::fromStdString(*dir / name); }
  QStringList Lines(MainWindow& window) const { return ShownLines(window); }
  int CurrentRow(MainWindow& window) const { return Part<LogView>(window, "log")->CurrentRow(); }
};

// A window whose first run is held at its first member (written, not yet named) until the
// gate opens, so the test acts while the run goes on.
struct HeldWindow {
  HeldWindow() {
    disk.onCall = [this](const char* name) {
      if (std::string(name) == "NameUnnamed" && ++named == 2) gate.Hold();
    };
    window.show();
  }
  ~HeldWindow() { gate.Open(); }  // before the window waits for its run
  FakeSeams seams;
  FaultyFileSystem disk;
  Gate gate;
  std::atomic<int> named{0};
  MainWindow window{seams, disk};
};

// Lets the window's timer hand on every run's lines until no run goes on or waits.
inline void FinishRuns(MainWindow& window) {
  for (int i = 0; i < 20000 && (window.Running() || window.Commands().Waiting()); ++i)
    QTest::qWait(1);
}

}  // namespace quarnel::testing

// A Qt Test main that needs no display.
#define QUARNEL_OFFSCREEN_TEST_MAIN(TestClass) \
  int main(int argc, char** argv) {            \
    qputenv("QT_QPA_PLATFORM", "offscreen");   \
    QApplication application(argc, argv);      \
    TestClass test;                            \
    return QTest::qExec(&test, argc, argv);    \
  }
