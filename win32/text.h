// Texts between the shared logic (UTF-8) and the Win32 calls (UTF-16).
#pragma once

#include <windows.h>

#include <string>

#include "quarnel/utf16_windows.h"

namespace quarnel::win32 {

using quarnel::Narrow;
using quarnel::Wide;

// A hint's parts: the tooltip before the first "|", the status-bar text after it (the whole
// hint where it has no "|").
inline std::wstring HintTip(const std::string& hint) {
  return Wide(hint.substr(0, hint.find('|')));
}
inline std::wstring HintStatus(const std::string& hint) {
  const std::size_t bar = hint.find('|');
  return Wide(bar == std::string::npos ? hint : hint.substr(bar + 1));
}

}  // namespace quarnel::win32
