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
// Pixels at `dpi` as 96-DPI units.
inline int Unscaled(int pixels, UINT dpi) { return ::MulDiv(pixels, 96, static_cast<int>(dpi)); }

// The DPI of the monitor a point lies on: GetDpiForMonitor where the system has it (Windows
// 8.1 on), else `fallback`.
inline UINT DpiAt(POINT point, UINT fallback) {
  using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const HMODULE shcore = ::LoadLibraryW(L"shcore.dll");
  static const auto get = shcore == nullptr ? nullptr
                                            : reinterpret_cast<GetDpi>(reinterpret_cast<void*>(
                                                  ::GetProcAddress(shcore, "GetDpiForMonitor")));
  const HMONITOR monitor = ::MonitorFromPoint(point, MONITOR_DEFAULTTONULL);
  UINT x = 0, y = 0;
  if (get != nullptr && monitor != nullptr && get(monitor, 0, &x, &y) == S_OK && y != 0) return y;
  return fallback;
}

// A child moved and sized anew, its old pixels never copied to its new place: what it shows
// there is painted afresh (an owner-drawn list would otherwise keep what lay there before).
inline void Place(HWND child, int x, int y, int width, int height) {
  ::SetWindowPos(child, nullptr, x, y, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

inline RECT Scaled(const RECT& rect, UINT dpi) {
  return {Scaled(rect.left, dpi), Scaled(rect.top, dpi), Scaled(rect.right, dpi),
          Scaled(rect.bottom, dpi)};
}

}  // namespace quarnel::win32
