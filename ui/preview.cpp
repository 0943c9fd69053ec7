/*
 * Shows one archive member as a picture, as text or as a hex dump, on two stacked pages: text and
 * hex share one, pictures have the other. Show gets the member from the session and sends a
 * picture through Decode; one that no reader can decode is shown as hex instead. Each path ends by
 * raising its page and noting in shown_ what it holds.
 */
#include "preview.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>

#include "picture_decode.h"

namespace quarnel {
namespace {

// The games' TGA and DDS through the readers both windows share; any other picture by its
// signature, or else by the name's suffix.
QImage Decode(const MemberPreview& preview) {
  std::optional<DecodedPicture> shared;
  // DDS is known by its bytes and so is tested first: DDS data under a TGA name is still read as
  // DDS. TGA has no signature at its start, so the name has to tell.
  if (IsDds(preview.bytes)) {
    shared = DecodeDds(preview.bytes);
  } else if (IsTgaName(preview.name)) {
    shared = DecodeTga(preview.bytes);
  }
  if (shared) {
    // QImage only wraps the decoded pixels, which go when this function returns; copy() gives the
    // result its own. A row is width * 4 bytes, so 400 for a width of 100.
    return QImage(shared->rgba.data(), shared->width, shared->height, shared->width * 4,
                  QImage::Format_RGBA8888)
        .copy();
  }
  QByteArray bytes = QByteArray::fromStdString(preview.bytes);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  QImage image = reader.read();
  if (!image.isNull()) return image;
  // Backslashes become slashes so that the suffix comes from the last part alone.
  // "art\icons.v2\logo" has none; left as it is on POSIX, it would yield "v2\logo".
  const QByteArray suffix = QFileInfo(QString::fromStdString(preview.name).replace('\\', '/'))
                                .suffix()
                                .toLower()
                                .toLatin1();
  // The first reader may have moved the position, so the second starts again from the front. If it
  // fails too, the image is null and Show turns to hex.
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
  // Made without a parent because setWidget below hands it to the scroll area, which then owns it.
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
      // At its own size, shrunk to the pane where it is larger.
      const QSize room = scroll_->viewport()->size();
      // Shrinking keeps the proportions: 800 by 600 in a pane of 400 by 400 becomes 400 by 300,
      // while 100 by 50 stays as it is. An empty pane has no size to fit, so the picture keeps its
      // own.
      const bool larger = image.width() > room.width() || image.height() > room.height();
      picture_->setPixmap(
          QPixmap::fromImage(larger && !room.isEmpty()
                                 ? image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                 : image));
      // The name gives the picture's own size, not the shrunk one.
      picture_->setAccessibleName(
          QString::fromStdString(PicturePaneName(image.width(), image.height(), preview.bytes)));
      setCurrentWidget(scroll_);
      shown_ = QStringLiteral("image");
      return;
    }
    preview = session.HexOf(row);
  }
  // Worked out after the picture branch, which may have replaced the preview with the hex one;
  // whatever is not text counts as hex.
  const bool hex = preview.kind != PreviewKind::kText;
  // The pane's name says what the bytes were read as.
  text_->setAccessibleName(hex ? QStringLiteral("Preview")
                               : QStringLiteral("Preview: %1")
                                     .arg(QString::fromStdString(TextPaneName(preview.encoding))));
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The length is passed along, so a zero byte in the text does not cut it short.
  text_->setPlainText(
      QString::fromUtf8(preview.text.data(), static_cast<qsizetype>(preview.text.size())));
  setCurrentWidget(text_);
  shown_ = hex ? QStringLiteral("hex") : QStringLiteral("text");
}

void PreviewPane::Clear() {
  text_->clear();
  picture_->clear();
  // The text page comes up, now blank, whichever page was showing.
  setCurrentWidget(text_);
  shown_.clear();
}

QString PreviewPane::Text() const { return text_->toPlainText(); }

}  // namespace quarnel
