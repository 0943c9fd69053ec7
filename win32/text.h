// Texts between the shared logic (UTF-8) and the Win32 calls (UTF-16).
#pragma once

#include <windows.h>

#include <string>

#include "quarnel/system.h"
#include "window_logic.h"

namespace quarnel::win32 {

using quarnel::Narrow;
using quarnel::Wide;

// A hint's parts (see SplitHint), as Win32 calls take them.
inline std::wstring HintTip(const std::string& hint) { return Wide(SplitHint(hint).tip); }
inline std::wstring HintStatus(const std::string& hint) { return Wide(SplitHint(hint).status); }

}  // namespace quarnel::win32
