#include "preview.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>

namespace quarnel {
namespace {

// The picture in the bytes, by their signature, or else by the name's suffix: a TGA has none.
QImage Decode(const MemberPreview& preview) {
  QByteArray bytes = QByteArray::fromStdString(preview.bytes);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  QImage image = reader.read();
  if (!image.isNull()) return image;
  const QByteArray suffix = QFileInfo(QString::fromStdString(preview.name).replace('\\', '/'))
                                .suffix()
                                .toLower()
                                .toLatin1();
  buffer.seek(0);
  QImageReader bySuffix(&buffer, suffix);
  return bySuffix.read();
}

}  // namespace

PreviewPane::PreviewPane(QWidget* parent) : QStackedWidget(parent) {
  setObjectName("preview");
  setAccessibleName(QStringLiteral("Preview"));
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("previewText");
  text_->setAccessibleName(QStringLiteral("Preview"));
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  picture_ = new QLabel;
  picture_->setObjectName("previewPicture");
  picture_->setAlignment(Qt::AlignCenter);
  scroll_ = new QScrollArea(this);
  scroll_->setWidget(picture_);
  scroll_->setWidgetResizable(true);
  scroll_->setAccessibleName(QStringLiteral("Preview"));
  addWidget(text_);
  addWidget(scroll_);
}

void PreviewPane::Show(ArchiveSession& session, std::size_t row) {
  MemberPreview preview = session.PreviewOf(row);
  if (preview.kind == PreviewKind::kImage) {
    const QImage image = Decode(preview);
    if (!image.isNull()) {
      picture_->setPixmap(QPixmap::fromImage(image));
      picture_->setAccessibleName(
          QStringLiteral("Picture, %1 by %2 pixels").arg(image.width()).arg(image.height()));
      setCurrentWidget(scroll_);
      shown_ = QStringLiteral("image");
      return;
    }
    preview = session.HexOf(row);
  }
  const bool hex = preview.kind != PreviewKind::kText;
  // The pane's name says what the bytes were read as.
  text_->setAccessibleName(hex ? QStringLiteral("Preview")
                               : QStringLiteral("Preview: %1")
                                     .arg(QString::fromStdString(TextPaneName(preview.encoding))));
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text_->setPlainText(
      QString::fromUtf8(preview.text.data(), static_cast<qsizetype>(preview.text.size())));
  setCurrentWidget(text_);
  shown_ = hex ? QStringLiteral("hex") : QStringLiteral("text");
}

void PreviewPane::Clear() {
  text_->clear();
  picture_->clear();
  setCurrentWidget(text_);
  shown_.clear();
}

QString PreviewPane::Text() const { return text_->toPlainText(); }

}  // namespace quarnel
