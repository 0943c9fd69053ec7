// UTF-8 in the engine and the shared logic, UTF-16 at every Win32 call.
#pragma once

#include <windows.h>

#include <string>

namespace quarnel::win32 {

// Valid UTF-8 as such; other bytes (an old archive's 8-bit names) in the ANSI code page.
inline std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  UINT page = CP_UTF8;
  DWORD flags = MB_ERR_INVALID_CHARS;
  int length = ::MultiByteToWideChar(page, flags, text.data(), size, nullptr, 0);
  if (length == 0) {
    page = CP_ACP;
    flags = 0;
    length = ::MultiByteToWideChar(page, flags, text.data(), size, nullptr, 0);
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(page, flags, text.data(), size, wide.data(), length);
  return wide;
}

inline std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), bytes, nullptr,
                        nullptr);
  return narrow;
}

// A hint's parts: the tooltip before the first "|", the status-bar text after it (the whole
// hint where it has no "|").
inline std::wstring HintTip(const std::string& hint) { return Wide(hint.substr(0, hint.find('|'))); }
inline std::wstring HintStatus(const std::string& hint) {
  const std::size_t bar = hint.find('|');
  return Wide(bar == std::string::npos ? hint : hint.substr(bar + 1));
}

}  // namespace quarnel::win32
