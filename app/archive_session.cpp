#include "archive_session.h"

#include <algorithm>

#include "quarnel/desktop_file.h"

namespace quarnel {

std::string ArchiveSession::Open(const std::string& path) {
  try {
    auto opened = std::make_unique<Archive>(path, fs_);
    table_.Show(&opened->Members());
    archive_ = std::move(opened);
    return {};
  } catch (const FileError& error) {
    return error.what();
  } catch (const FormatError& error) {
    return path + ": " + error.what();
  }
}

void ArchiveSession::Close() {
  table_.Show(nullptr);
  archive_.reset();
}

const std::string& ArchiveSession::Path() const {
  static const std::string none;
  return archive_ == nullptr ? none : archive_->Path();
}

std::string ArchiveSession::ReadUpTo(std::size_t member, std::size_t length) {
  const ArchiveMember& m = archive_->Members()[member];
  std::string bytes(static_cast<std::size_t>(std::min<std::int64_t>(m.size, length)), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t got = archive_->Read(member, done, bytes.data() + done, bytes.size() - done);
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

MemberPreview ArchiveSession::PreviewOf(std::size_t row) {
  const std::size_t member = table_.MemberAt(row);
  const ArchiveMember& m = archive_->Members()[member];
  MemberPreview preview;
  preview.name = m.name;
  try {
    const std::string first = ReadUpTo(member, kSniffBytes);
    preview.kind = PreviewKindOf(m.name, first, m.size);
    switch (preview.kind) {
      case PreviewKind::kText:
        preview.text = Windows1252ToUtf8(ReadUpTo(member, kTextPreviewBytes));
        break;
      case PreviewKind::kImage:
        preview.bytes = ReadUpTo(member, static_cast<std::size_t>(m.size));
        break;
      case PreviewKind::kHex: preview.text = HexLines(ReadUpTo(member, kHexPreviewBytes)); break;
    }
  } catch (const std::exception& error) {
    preview.kind = PreviewKind::kText;
    preview.bytes.clear();
    preview.text = error.what();
  }
  return preview;
}

MemberPreview ArchiveSession::HexOf(std::size_t row) {
  const std::size_t member = table_.MemberAt(row);
  MemberPreview preview;
  preview.name = archive_->Members()[member].name;
  try {
    preview.text = HexLines(ReadUpTo(member, kHexPreviewBytes));
  } catch (const std::exception& error) {
    preview.kind = PreviewKind::kText;
    preview.text = error.what();
  }
  return preview;
}

std::optional<std::string> ArchiveToBrowse(FileSystem& fs, const std::vector<std::string>& files) {
  if (files.size() != 1 || ClassifyDesktopFile(fs, files[0]) != DesktopFile::Archive)
    return std::nullopt;
  return files[0];
}

}  // namespace quarnel
