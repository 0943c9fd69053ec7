// A member's picture as a bitmap the window can draw: the system's imaging component (WIC)
// for the kinds it reads (DDS among them, from Windows 8.1), the reader both windows share for
// the games' TGA, which WIC lacks.
#pragma once

#include <windows.h>

#include <string>

namespace quarnel::win32 {

struct Picture {
  HBITMAP bitmap = nullptr;  // 32-bit, top-down; the caller deletes it
  int width = 0;             // as decoded, before it was fitted
  int height = 0;
  std::string why;  // where there is no bitmap and the system could say why
};

// The picture in `bytes`, shrunk (never grown) to fit `fitWidth` by `fitHeight`; no bitmap
// where neither decoder reads it.
Picture DecodePicture(const std::string& name, const std::string& bytes, int fitWidth,
                      int fitHeight);

}  // namespace quarnel::win32
