/*
 * Shows one member at a time as text, hex or a picture, in two overlapping child windows under a
 * label. `ShowMember` asks the session for a preview, tries to decode a picture and falls back to
 * a reason or to hex. `shown_` records the outcome, and `Show` uses it to decide which window is
 * visible, so `shown_` is set before `Show` is called. The bytes of a picture are kept so that
 * `Layout` can decode it afresh when the pane's size changes.
 */
#include "preview_pane.h"

#include "dpi.h"
#include "picture.h"
#include "picture_decode.h"
#include "text.h"

namespace quarnel::win32 {
namespace {

// The box breaks lines at CRLF only: a lone LF or CR is shown as the break it stands for.
std::wstring ForTheBox(const std::string& utf8) {
  const std::wstring text = Wide(utf8);
  std::wstring shown;
  shown.reserve(text.size() + text.size() / 16);
  // "a\nb\r\nc" becomes "a\r\nb\r\nc": a CRLF pair is taken whole, so it is not doubled into two
  // breaks.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
      shown += L"\r\n";
      ++i;
    } else if (c == L'\r' || c == L'\n') {
      shown += L"\r\n";
    } else if (c == L'\0') {
      shown += L' ';  // the box would end there
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

// Only the bitmap is freed here; the child windows go with their parent.
PreviewPane::~PreviewPane() {
  if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
}

// The windows start hidden and with no size; `Layout` places them and `Show` reveals them. The
// label is made just before the text box, because a screen reader takes the box's name from the
// label that precedes it.
void PreviewPane::Create(HWND parent, int labelId, int textId, int pictureId) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  label_ =
      ::CreateWindowExW(0, L"STATIC", L"Preview", WS_CHILD | SS_LEFT, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(labelId)), instance, nullptr);
  text_ = ::CreateWindowExW(
      WS_EX_CLIENTEDGE, L"EDIT", nullptr,
      WS_CHILD | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
          ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_NOHIDESEL,
      0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(textId)), instance, nullptr);
  ::SendMessageW(text_, EM_SETLIMITTEXT, 0, 0);
  picture_ = ::CreateWindowExW(
      WS_EX_CLIENTEDGE, L"STATIC", L"Preview", WS_CHILD | SS_BITMAP | SS_CENTERIMAGE, 0, 0, 0, 0,
      parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(pictureId)), instance, nullptr);
}

void PreviewPane::SetFonts(HFONT label, HFONT text) {
  ::SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(label), TRUE);
  ::SendMessageW(text_, WM_SETFONT, reinterpret_cast<WPARAM>(text), TRUE);
}

void PreviewPane::Layout(const RECT& area, int labelHeight) {
  const RECT before = area_;
  area_ = {area.left, area.top + labelHeight, area.right, area.bottom};
  // A pane that only moves keeps its bitmap; a change in size decodes from the kept bytes, not
  // from the bitmap shown, so growing again brings back detail.
  const bool resized = before.right - before.left != area_.right - area_.left ||
                       before.bottom - before.top != area_.bottom - area_.top;
  if (resized && shown_ == "image") {
    // `win32::` is needed because the member function `Picture()` hides the type's name inside
    // this class.
    const win32::Picture picture = DecodePicture(
        pictureName_, pictureBytes_, area_.right - area_.left - 4, area_.bottom - area_.top - 4);
    // If decoding fails, the earlier bitmap stays up.
    if (picture.bitmap != nullptr) SetBitmap(picture.bitmap);
  }
  Place(label_, area.left, area.top, area.right - area.left, labelHeight);
  for (HWND box : {text_, picture_}) {
    Place(box, area_.left, area_.top, area_.right - area_.left, area_.bottom - area_.top);
  }
}

// The wish is remembered in `visible_`, so a member shown while the pane is hidden does not bring
// it up. With nothing shown, the empty text box takes the place.
void PreviewPane::Show(bool shown) {
  visible_ = shown;
  ::ShowWindow(label_, shown ? SW_SHOW : SW_HIDE);
  ::ShowWindow(text_, shown && shown_ != "image" ? SW_SHOW : SW_HIDE);
  ::ShowWindow(picture_, shown && shown_ == "image" ? SW_SHOW : SW_HIDE);
}

void PreviewPane::ShowMember(ArchiveSession& session, std::size_t row) {
  MemberPreview preview = session.PreviewOf(row);
  if (preview.kind == PreviewKind::kImage) {
    // Before the first `Layout` the area is empty and the fit comes to -4, which `DecodePicture`
    // raises to 1. The tiny bitmap is replaced once `Layout` gives the pane a size.
    const win32::Picture picture = DecodePicture(
        preview.name, preview.bytes, area_.right - area_.left - 4, area_.bottom - area_.top - 4);
    if (picture.bitmap == nullptr && !picture.why.empty()) {
      ShowText(picture.why);
      shown_ = "text";
      Show(visible_);
      return;
    }
    if (picture.bitmap != nullptr) {
      SetBitmap(picture.bitmap);
      // Kept, so the picture is fitted again once the pane has its size or changes it.
      pictureName_ = preview.name;
      // `preview.bytes` is empty after the move, so the description below reads `pictureBytes_`.
      pictureBytes_ = std::move(preview.bytes);
      description_ = PicturePaneName(picture.width, picture.height, pictureBytes_);
      // The label names the pane for a screen reader, and says what it shows.
      ::SetWindowTextW(label_, Wide("Preview: " + description_).c_str());
      shown_ = "image";
      ::SetWindowTextW(text_, L"");
      Show(visible_);
      return;
    }
    // The picture could not be read and gave no reason, so the same row is shown as hex through
    // the path below.
    preview = session.HexOf(row);
  }
  ShowText(preview.text);
  if (preview.kind == PreviewKind::kText) {
    // The label names what the bytes were read as.
    ::SetWindowTextW(label_, Wide("Preview: " + TextPaneName(preview.encoding)).c_str());
  }
  shown_ = preview.kind == PreviewKind::kText ? "text" : "hex";
  Show(visible_);
}

void PreviewPane::Clear() {
  ShowText({});
  SetBitmap(nullptr);
  shown_.clear();
  Show(visible_);
}

// Drops the picture and its kept bytes and puts the label back to plain "Preview". Callers
// therefore set a more telling label, and `shown_`, afterwards.
void PreviewPane::ShowText(const std::string& utf8) {
  SetBitmap(nullptr);
  pictureBytes_.clear();
  description_.clear();
  ::SetWindowTextW(label_, L"Preview");
  ::SetWindowTextW(text_, ForTheBox(utf8).c_str());
}

// Takes ownership of `bitmap`; null leaves the pane without one. The control gets the new handle
// before the old one is deleted, so it is not left drawing a deleted bitmap.
void PreviewPane::SetBitmap(HBITMAP bitmap) {
  ::SendMessageW(picture_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
  bitmap_ = bitmap;
}

}  // namespace quarnel::win32
