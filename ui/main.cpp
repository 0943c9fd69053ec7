#include <QApplication>

#include "Sdiapp.h"
#include "seams.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName("Quarnel");
  return quarnel::RunSdiapp(application, quarnel::DesktopSeams());
}
