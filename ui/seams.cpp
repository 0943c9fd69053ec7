#include "seams.h"

#include <QDesktopServices>
#if QT_CONFIG(dbus) && !defined(Q_OS_WIN)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <unistd.h>
#endif
#include <QInputDialog>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

#include "file_chooser.h"
#include "file_portal.h"

namespace quarnel {

std::optional<QString> UiSeams::Choose(FileChooser& dialog) {
  return ChooseFile(DesktopPortal(), dialog);
}

bool UiSeams::Open(const QUrl& url) {
#ifndef Q_OS_WIN
  // A name that is not UTF-8 would reach the opener as a different name through a QString;
  // the URL's own bytes, percent-encoded, reach xdg-open as they are.
  QStringDecoder utf8(QStringConverter::Utf8);
  (void)utf8(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
  if (url.isLocalFile() && utf8.hasError()) {
    return QProcess::startDetached("xdg-open", {QString::fromLatin1(url.toEncoded())});
  }
#endif
  return QDesktopServices::openUrl(url);
}

#if QT_CONFIG(dbus) && !defined(Q_OS_WIN)
namespace {

// A call on the session bus, answered within a few seconds: both services answer at once or
// are started by the bus.
bool CallsThrough(QDBusMessage message) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  return bus.call(message, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
}

}  // namespace

bool UiSeams::OpenWith(const QUrl& url) {
  // The portal takes the file as a descriptor that names it without opening its contents.
  const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  const int fd = ::open(path.constData(), O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  QDBusMessage message = QDBusMessage::createMethodCall(
      "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.OpenURI", "OpenFile");
  message << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(fd))
          << QVariantMap{{"ask", true}};
  ::close(fd);  // the message holds its own copy
  return CallsThrough(message);
}

bool UiSeams::ShowInFolder(const QUrl& url) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems");
  message << QStringList{QString::fromLatin1(url.toEncoded())} << QString();
  return CallsThrough(message);
}
#else
bool UiSeams::OpenWith(const QUrl&) { return false; }
bool UiSeams::ShowInFolder(const QUrl&) { return false; }
#endif

// The shared MIME database and the desktop's default-application query. Where the query
// cannot be asked, the desktop's opener decides.
bool UiSeams::OpenerMissing() {
#ifdef Q_OS_WIN
  return false;
#else
  return QStandardPaths::findExecutable("xdg-open").isEmpty();
#endif
}

bool UiSeams::HasApplicationFor(const QString& path) {
#ifdef Q_OS_WIN
  Q_UNUSED(path);
  return true;
#else
  const QString type = QMimeDatabase().mimeTypeForFile(path).name();
  QProcess query;
  query.start("xdg-mime", {"query", "default", type});
  if (!query.waitForFinished(2000) || query.exitStatus() != QProcess::NormalExit ||
      query.exitCode() != 0) {
    return true;
  }
  return !query.readAllStandardOutput().trimmed().isEmpty();
#endif
}

void UiSeams::Warn(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox::warning(owner, title, text, QMessageBox::Ok);
}

bool UiSeams::Ask(QWidget* owner, const QString& title, const QString& text) {
  return QMessageBox::question(owner, title, text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

UiSeams::Unsaved UiSeams::AskUnsaved(QWidget* owner, const QString& title, const QString& text) {
  const QMessageBox::StandardButton answer = QMessageBox::question(
      owner, title, text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
      QMessageBox::Save);
  return answer == QMessageBox::Save      ? Unsaved::kSave
         : answer == QMessageBox::Discard ? Unsaved::kDiscard
                                          : Unsaved::kCancel;
}

std::optional<QString> UiSeams::AskText(QWidget* owner, const QString& title,
                                        const QString& label) {
  bool given = false;
  const QString text = QInputDialog::getText(owner, title, label, QLineEdit::Normal, {}, &given);
  if (!given) return std::nullopt;
  return text;
}

bool UiSeams::AskTwoWays(QWidget* owner, const QString& title, const QString& text,
                         const QString& usual, const QString& other) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, owner);
  QPushButton* first = box.addButton(usual, QMessageBox::RejectRole);
  QPushButton* second = box.addButton(other, QMessageBox::AcceptRole);
  box.setDefaultButton(first);
  box.setEscapeButton(first);
  box.exec();
  return box.clickedButton() == second;
}

namespace {

// QSettings, under the organisation and program names: ~/.config/Quarnel/Quarnel.conf on
// Linux. Paths are kept as their bytes.
class QtSettingsStore final : public SettingsStore {
 public:
  std::string Read(const char* key) override {
    return settings_.value(key).toByteArray().toStdString();
  }
  void Write(const char* key, const std::string& value) override {
    settings_.setValue(key, QByteArray::fromStdString(value));
  }

 private:
  QSettings settings_{"Quarnel", "Quarnel"};
};

}  // namespace

SettingsStore& UiSeams::Settings() {
  static QtSettingsStore store;
  return store;
}

UiSeams& DesktopSeams() {
  static UiSeams seams;
  return seams;
}

}  // namespace quarnel
