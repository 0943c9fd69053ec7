#include "seams.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

namespace quarnel {

std::optional<QString> UiSeams::Choose(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

bool UiSeams::Open(const QUrl& url) { return QDesktopServices::openUrl(url); }

void UiSeams::Warn(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox::warning(owner, title, text, QMessageBox::Ok);
}

UiSeams& DesktopSeams() {
  static UiSeams seams;
  return seams;
}

}  // namespace quarnel
