// The program block: main window hidden, splash with its countdown, then the event loop.
#pragma once

class QApplication;

namespace quarnel {

class UiSeams;

int RunApplication(QApplication& application, UiSeams& seams);

}  // namespace quarnel
