#include "Sdiapp.h"

#include <QApplication>
#include <QTimer>

#include "SDIMAIN.h"
#include "Splash.h"

namespace quarnel {

int RunSdiapp(QApplication& application, UiSeams& seams) {
  // Initialised by the caller; Qt shows no window until asked, so the main window stays
  // hidden until the splash has closed.
  application.setWindowIcon(QIcon(":/pictures/quarnel.png"));
  TSDIAppForm mainForm(seams);
  TForm1 splash(seams);
  mainForm.SetAboutWindow(&splash);
  splash.Timer1->start();
  splash.exec();
  mainForm.show();
  return application.exec();
}

}  // namespace quarnel
