/*
 * Converts text between bytes and UTF-16, calling the system twice each time: once for the length,
 * once to fill a string of that size.
 */
#include "quarnel/system.h"

#include <windows.h>

#include <cwchar>

namespace quarnel {

std::wstring Wide(std::string_view text, unsigned int otherwise) {
  // The system call treats a length of zero as an error.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  UINT page = CP_UTF8;
  DWORD flags = MB_ERR_INVALID_CHARS;
  int length = ::MultiByteToWideChar(page, flags, text.data(), size, nullptr, 0);
  // One invalid UTF-8 sequence sends the whole text, not just that part, through the `otherwise`
  // code page.
  if (length == 0) {
    page = otherwise;
    flags = 0;
    length = ::MultiByteToWideChar(page, flags, text.data(), size, nullptr, 0);
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(page, flags, text.data(), size, wide.data(), length);
  return wide;
}

// The length is explicit, so `text` needs no terminator and embedded nulls are kept.
std::string Narrow(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  const int size = static_cast<int>(length);
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, size, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

std::string Narrow(const std::wstring& text) { return Narrow(text.data(), text.size()); }
std::string Narrow(const wchar_t* text) { return Narrow(text, std::wcslen(text)); }

}  // namespace quarnel
