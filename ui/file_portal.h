// The desktop's own file dialog, through the freedesktop FileChooser portal where the desktop
// offers one: it runs in the desktop's process, so this window never waits on a large folder.
// Where none is offered, the project's own dialog is shown.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace quarnel {

class FileChooser;

// What the dialog asks, as the portal takes it.
struct PortalRequest {
  QString title;
  bool save = false;
  bool folder = false;
  QStringList filters;  // "Viv files (*.viv)"
  QString filter;       // the one chosen at first
  QString directory;
  QString name;  // a save's name, ready
};
struct PortalAnswer {
  std::optional<QString> path;  // nothing where the person cancelled
  QString filter;               // the one chosen, where the portal says
};

class FilePortal {
 public:
  virtual ~FilePortal() = default;
  // Whether the desktop offers its own dialog.
  virtual bool Present();
  // Its answer, or nothing where it could not be asked after all.
  virtual std::optional<PortalAnswer> Ask(const PortalRequest& request);
};
FilePortal& DesktopPortal();

// The file chosen through the portal where it is present, else through the dialog itself; the
// dialog's filter follows the choice, and a save's name gets the chosen type's extension.
std::optional<QString> ChooseFile(FilePortal& portal, FileChooser& dialog);

// Waits for one Response of a portal's request.
class PortalResponse : public QObject {
  Q_OBJECT

 public:
  bool got = false;
  uint response = 2;
  QVariantMap results;

 public slots:
  void Got(uint code, const QVariantMap& values) {
    got = true;
    response = code;
    results = values;
  }
};

}  // namespace quarnel
