#include "seams.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QStringDecoder>

namespace quarnel {

std::optional<QString> UiSeams::Choose(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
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

// The shared MIME database and the desktop's default-application query. Where the query
// cannot be asked, the desktop's opener decides.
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

UiSeams& DesktopSeams() {
  static UiSeams seams;
  return seams;
}

}  // namespace quarnel
