#include <QApplication>

#include <cstdio>
#include <cstring>

#include "quarnel_version.h"

#include "Sdiapp.h"
#include "seams.h"

int main(int argc, char** argv) {
  // Asked from a terminal: an answer there, and no window.
  if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "--help") == 0 ||
                    std::strcmp(argv[1], "-h") == 0)) {
    if (std::strcmp(argv[1], "--version") == 0) {
      std::printf("Quarnel %s\n", quarnel::kVersion);
    } else {
      std::printf("Usage: quarnel [FILE...]\n\n"
                  "The Quarnel window. Each archive given (.viv, or a file that begins with BIGF)\n"
                  "is unpacked into a folder next to it, each index file (.idx) packed, in order.\n"
                  "quarnel-cli does the same without a window.\n");
    }
    return 0;
  }
  QApplication application(argc, argv);
  application.setApplicationName("Quarnel");
  return quarnel::RunSdiapp(application, quarnel::DesktopSeams());
}
