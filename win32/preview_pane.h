// The archive view's preview in the Win32 window: a member's text, or its first bytes in hex,
// in a read-only box a screen reader reads and a person selects from; or its picture. Named
// "Preview" by the label before it.
#pragma once

#include <windows.h>

#include <string>

#include "archive_session.h"

namespace quarnel::win32 {

class PreviewPane {
 public:
  PreviewPane() = default;
  ~PreviewPane();
  PreviewPane(const PreviewPane&) = delete;
  PreviewPane& operator=(const PreviewPane&) = delete;

  void Create(HWND parent, int labelId, int textId, int pictureId);
  void SetFonts(HFONT label, HFONT text);
  void Layout(const RECT& area, int labelHeight);
  void Show(bool shown);
  void ShowMember(ArchiveSession& session, std::size_t row);
  void Clear();
  // "text", "hex", "image", or empty: what shows.
  const std::string& Shown() const { return shown_; }
  // What the picture shown is, in words: "Picture, 3 by 2 pixels".
  const std::string& Description() const { return description_; }
  HWND Text() const { return text_; }
  HWND Picture() const { return picture_; }

 private:
  void ShowText(const std::string& utf8);
  void SetBitmap(HBITMAP bitmap);

  HWND label_ = nullptr;
  HWND text_ = nullptr;
  HWND picture_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  RECT area_{};
  bool visible_ = false;
  std::string shown_;
  std::string description_;
  std::string pictureName_;   // the member whose picture shows
  std::string pictureBytes_;  // its bytes, to fit it again to a pane that changed its size
};

}  // namespace quarnel::win32
