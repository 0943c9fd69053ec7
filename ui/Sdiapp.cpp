#include "Sdiapp.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "SDIMAIN.h"
#include "Splash.h"

namespace quarnel {

int RunSdiapp(QApplication& application, UiSeams& seams) {
  // Initialised by the caller; Qt shows no window until asked, so the main window stays
  // hidden until the splash has closed.
  QIcon icon;
  for (const int size : {16, 32, 48, 256})
    icon.addFile(QString(":/pictures/quarnel-%1.png").arg(size));
  application.setWindowIcon(icon);
  TSDIAppForm mainForm(seams);
  TForm1 splash(seams);
  mainForm.SetAboutWindow(&splash);
  splash.Timer1->start();
  splash.exec();
  mainForm.show();
  // Files the desktop handed over (a double-click in the file manager), once the window is up.
  QStringList files;
  for (const QString& argument : application.arguments().mid(1)) {
    files << QFileInfo(argument).absoluteFilePath();
  }
  if (!files.isEmpty())
    QTimer::singleShot(0, &mainForm, [&mainForm, files] { mainForm.RunFiles(files); });
  return application.exec();
}

}  // namespace quarnel
