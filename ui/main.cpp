/*
 * Answers --version, --help or -h on standard output, or else builds the Qt application and
 * returns what RunApplication gives for it.
 */
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "window_texts.h"

#include "application.h"
#include "seams.h"

int main(int argc, char** argv) {
  // Asked from a terminal: an answer there, and no window.
  if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "--help") == 0 ||
                    std::strcmp(argv[1], "-h") == 0)) {
    // Done before QApplication is built, so it works without a display.
    std::fputs(std::strcmp(argv[1], "--version") == 0 ? quarnel::kVersionLine : quarnel::kUsageText,
               stdout);
    return 0;
  }
  QApplication application(argc, argv);
  application.setApplicationName("Quarnel");
  return quarnel::RunApplication(application, quarnel::DesktopSeams());
}
