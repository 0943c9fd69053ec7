// Times one unpack inside a process, driven either through the main window (offscreen) or
// through the command-line driver, and prints the seconds it took:
//   quarnel-bench-window window|cli ARCHIVE
#include <QApplication>
#include <QFileDialog>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "SDIMAIN.h"
#include "cli.h"

namespace {

class ChooseArchive final : public quarnel::UiSeams {
 public:
  explicit ChooseArchive(QString path) : path_(std::move(path)) {}
  std::optional<QString> Choose(QFileDialog&) override { return path_; }

 private:
  QString path_;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: quarnel-bench-window window|cli ARCHIVE\n", stderr);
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
  quarnel::TSDIAppForm window(seams);
  window.show();
  QApplication::processEvents();
  const auto start = std::chrono::steady_clock::now();
  window.FileOpen1Execute();
  std::printf("%.6f\n", Seconds(start));
  return window.Log().Model().rowCount() > 0 ? 0 : 1;
}
