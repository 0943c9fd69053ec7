#include "application.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "main_window.h"
#include "splash_window.h"

namespace quarnel {

int RunApplication(QApplication& application, UiSeams& seams) {
  // Initialised by the caller; Qt shows no window until asked, so the main window stays
  // hidden until the splash has closed.
  QIcon icon;
  for (const int size : {16, 32, 48, 256})
    icon.addFile(QString(":/pictures/quarnel-%1.png").arg(size));
  application.setWindowIcon(icon);
  MainWindow mainWindow(seams);
  SplashWindow splash(seams);
  mainWindow.SetAboutWindow(&splash);
  splash.StartCountdown();
  splash.exec();
  mainWindow.show();
  // Files the desktop handed over (a double-click in the file manager), once the window is up.
  QStringList arguments = application.arguments().mid(1);
  const bool unpack = !arguments.isEmpty() && arguments.constFirst() == "--unpack";
  if (unpack) arguments.removeFirst();
  QStringList files;
  for (const QString& argument : arguments) files << QFileInfo(argument).absoluteFilePath();
  if (!files.isEmpty()) {
    QTimer::singleShot(0, &mainWindow,
                       [&mainWindow, files, unpack] { mainWindow.OpenFiles(files, unpack); });
  }
  return application.exec();
}

}  // namespace quarnel
