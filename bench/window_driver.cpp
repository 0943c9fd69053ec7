// Times one unpack inside a process, driven either through the main window (offscreen) or
// through the command-line driver, and prints the seconds it took:
//   quarnel-bench-window window|cli ARCHIVE [--dialog] [--log-lines N]
// --dialog opens the Pack dialog on the output folder and cancels it before the unpack;
// --log-lines fills the log with N lines first.
//   quarnel-bench-window memory N
// fills the window's log with N member lines, each with its file in the registry, and prints
// what a line costs in resident memory.
//   quarnel-bench-window view ARCHIVE
// opens ARCHIVE in the window's view and prints the seconds to its first rows shown, the
// longest a keystroke in the filter box took, and the resident bytes a member beside its name.
//   quarnel-bench-window dialog FOLDER [ESCAPE_AFTER_MS]
// opens the Unpack dialog on FOLDER (Escape pressed once its files are shown, or after the
// milliseconds given, once their sizes are in too) and prints the seconds to its files shown,
// the longest the window went without answering meanwhile, the seconds from Escape to the
// window answering, the longest it went without answering in the two seconds after, and the
// seconds to the files' sizes and dates shown.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <unistd.h>

#include "archive_view.h"
#include "file_chooser.h"
#include "parts.h"
#include "main_window.h"
#include "cli.h"
#include "folder_listing.h"
#include "quarnel/operations.h"

namespace {

class ChooseArchive final : public quarnel::UiSeams {
 public:
  explicit ChooseArchive(QString path) : path_(std::move(path)) {}
  std::optional<QString> Choose(quarnel::FileChooser&) override { return path_; }
  const QString& Path() const { return path_; }

 private:
  QString path_;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

// The output folder an unpack of the archive writes: its name up to the first ".".
QString OutputFolder(const QString& archive) {
  const QFileInfo info(archive);
  return info.absolutePath() + "/" + info.fileName().section('.', 0, 0);
}

long ResidentBytes() {
  long pages = 0, resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return resident * ::sysconf(_SC_PAGESIZE);
}

// Lines as an unpack of a real archive logs them, and the paths it registers.
int MemoryPerLine(long lines) {
  quarnel::UiSeams seams;
  quarnel::MainWindow window(seams);
  window.show();
  QApplication::processEvents();
  const long before = ResidentBytes();
  for (long i = 1; i <= lines; ++i) {
    std::string name = std::to_string(100000 + i);
    name.insert(0, 1, 'm').append(".fsh");
    const std::int32_t link =
        window.Files()->Add(std::string("/home/modder/games/nfs/cars/diablo/").append(name));
    window.Log().AppendLine(
        quarnel::FormatMemberLine(static_cast<int>(i), " Exporting ", name, 20000 + i % 40000),
        link, true);
  }
  window.Log().Publish();
  QApplication::processEvents();
  std::printf("%.1f\n", static_cast<double>(ResidentBytes() - before) / static_cast<double>(lines));
  return 0;
}

// The seconds from `start` until the window handles an event posted now: all it had to do
// before is done.
double UntilTheWindowAnswers(std::chrono::steady_clock::time_point start) {
  bool answered = false;
  QTimer::singleShot(0, [&] { answered = true; });
  while (!answered) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return Seconds(start);
}

int DialogOn(const QString& folder, int escapeAfter) {
  quarnel::UiSeams seams;
  quarnel::MainWindow window(seams);
  window.show();
  QApplication::processEvents();
  auto* dialog = Part<quarnel::FileChooser>(window, "openDialog");
  bool loaded = false;
  double detailed = -1;
  const auto start = std::chrono::steady_clock::now();
  QObject::connect(&dialog->Listing(), &quarnel::FolderListing::Listed,
                   [&](const QString& path) { loaded = loaded || path == folder; });
  QObject::connect(&dialog->Listing(), &quarnel::FolderListing::DetailsRead,
                   [&] { detailed = Seconds(start); });
  // The window's timer ticks every 10 ms; the longest gap is how long it stopped answering.
  double longest = 0;
  auto tick = std::chrono::steady_clock::now();
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    longest = std::max(longest, Seconds(tick));
    tick = std::chrono::steady_clock::now();
  });
  ticks.start(10);
  dialog->SetDirectory(folder);
  dialog->show();
  while (!loaded && (escapeAfter < 0 || Seconds(start) * 1000 < escapeAfter))
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  dialog->repaint();
  const double painted = UntilTheWindowAnswers(start);
  while (detailed < 0 && (escapeAfter < 0 || Seconds(start) * 1000 < escapeAfter))
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const auto escape = std::chrono::steady_clock::now();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(dialog, &key);
  const double closed = UntilTheWindowAnswers(escape);
  // What the folder's listing still asks of the window once the dialog is gone.
  const double during = std::exchange(longest, 0);
  tick = std::chrono::steady_clock::now();
  while (Seconds(escape) < 2) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  std::printf("%.6f %.6f %.6f %.6f %.6f\n", painted, during, closed, longest, detailed);
  return dialog->isVisible() ? 1 : 0;
}

// An archive opened in the view: the seconds to its first rows shown, the longest a keystroke
// in the filter box took to be answered, and the resident bytes a member beyond its name's.
int ViewOn(const QString& archive) {
  quarnel::UiSeams seams;
  quarnel::MainWindow window(seams);
  window.show();
  QApplication::processEvents();
  const long before = ResidentBytes();
  const auto start = std::chrono::steady_clock::now();
  if (!window.OpenArchive(archive)) return 1;
  window.repaint();
  const double shown = UntilTheWindowAnswers(start);
  std::size_t names = 0;
  const std::size_t members = window.View().Session().Table().Total();
  for (std::size_t row = 0; row < members; ++row)
    names += window.View().Session().Table().Text(row, quarnel::MemberTable::kName).size() + 1;
  const double perMember =
      (static_cast<double>(ResidentBytes() - before) - static_cast<double>(names)) /
      static_cast<double>(members);
  auto* filter = Part<QLineEdit>(window.View(), "filter");
  double longest = 0;
  for (const char* typed : {"m", "m0", "m01", "m012", "m0123", "m012", "m01", "m0", "m", ""}) {
    const auto keystroke = std::chrono::steady_clock::now();
    filter->setText(typed);
    window.repaint();
    longest = std::max(longest, UntilTheWindowAnswers(keystroke));
  }
  std::printf("%.6f %.6f %.1f\n", shown, longest, perMember);
  return 0;
}

// The dialog's filter at its worst: names of 200 characters against a pattern of 30 stars, the
// slowest of a few such names in milliseconds, beside the engine's matcher of member names.
int MatcherWorst() {
  std::string pattern;
  for (int i = 0; i < 30; ++i) pattern += "*a";
  pattern += "*b";
  const std::string names[] = {std::string(200, 'a'), std::string(199, 'a') + "c",
                               std::string(100, 'a') + "b" + std::string(99, 'a'),
                               std::string(199, 'a') + "b"};
  double dialog = 0, engine = 0;
  for (const std::string& name : names) {
    const QString shown = QString::fromStdString(name);
    QElapsedTimer timer;
    timer.start();
    const quarnel::NameFilter filter(QStringList{QString::fromStdString(pattern)});
    const bool matched = filter.Matches(shown);
    dialog = std::max(dialog, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    timer.restart();
    if (quarnel::MatchesPattern(pattern, name) != matched) {
      std::fprintf(stderr, "the two matchers differ on %s\n", name.c_str());
      return 1;
    }
    engine = std::max(engine, static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::printf("%.4f %.4f\n", dialog, engine);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "matcher") == 0) return MatcherWorst();
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "dialog") == 0) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return DialogOn(QString::fromLocal8Bit(argv[2]), argc == 4 ? std::atoi(argv[3]) : -1);
  }
  if (argc == 3 && std::strcmp(argv[1], "view") == 0) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return ViewOn(QString::fromLocal8Bit(argv[2]));
  }
  if (argc == 3 && std::strcmp(argv[1], "memory") == 0) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return MemoryPerLine(std::atol(argv[2]));
  }
  bool dialog = false;
  long logLines = 0;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dialog") == 0) {
      dialog = true;
    } else if (std::strcmp(argv[i], "--log-lines") == 0 && i + 1 < argc) {
      logLines = std::atol(argv[++i]);
    } else {
      argc = 0;
    }
  }
  if (argc < 3) {
    std::fputs("usage: quarnel-bench-window window|cli ARCHIVE [--dialog] [--log-lines N]\n",
               stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "cli") == 0) {
    std::FILE* sink = std::fopen("/dev/null", "w");
    const char* args[] = {"quarnel-cli", "unpack", argv[2]};
    const auto start = std::chrono::steady_clock::now();
    const int status = quarnel::RunCli(3, args, sink, stderr);
    std::fclose(sink);
    std::printf("%.6f\n", Seconds(start));
    return status;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ChooseArchive seams(QString::fromLocal8Bit(argv[2]));
  quarnel::MainWindow window(seams);
  window.show();
  QApplication::processEvents();
  if (dialog) {
    const QString folder = OutputFolder(seams.Path());
    QDir().mkpath(folder);
    Part<quarnel::FileChooser>(window, "packDialog")->SetDirectory(folder);
    Part<quarnel::FileChooser>(window, "packDialog")->show();
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 300) QApplication::processEvents();
    Part<quarnel::FileChooser>(window, "packDialog")->reject();
    QApplication::processEvents();
  }
  for (long i = 0; i < logLines; ++i) window.Log().AppendLine("an earlier line of the log");
  window.Log().Publish();
  QApplication::processEvents();
  const auto start = std::chrono::steady_clock::now();
  window.OnUnpack();
  // The run goes on beside the window, whose timer hands its lines on until it ends.
  while (window.Running() || window.Commands().Waiting())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  std::printf("%.6f\n", Seconds(start));
  return window.Log().Model().rowCount() > 0 ? 0 : 1;
}
