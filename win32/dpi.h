// Sizes at a window's DPI: the layout's pixels are given at 96 DPI and scaled from there.
#pragma once

#include <windows.h>

namespace quarnel::win32 {

// The window's DPI: GetDpiForWindow where the system has it (Windows 10 on), else the screen's.
inline UINT DpiOf(HWND window) {
  using GetDpi = UINT(WINAPI*)(HWND);
  static const auto get = reinterpret_cast<GetDpi>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get != nullptr && window != nullptr) {
    const UINT dpi = get(window);
    if (dpi != 0) return dpi;
  }
  HDC dc = ::GetDC(window);
  const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
  ::ReleaseDC(window, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

inline int Scaled(int pixels, UINT dpi) { return ::MulDiv(pixels, static_cast<int>(dpi), 96); }

inline RECT Scaled(const RECT& rect, UINT dpi) {
  return {Scaled(rect.left, dpi), Scaled(rect.top, dpi), Scaled(rect.right, dpi),
          Scaled(rect.bottom, dpi)};
}

}  // namespace quarnel::win32
