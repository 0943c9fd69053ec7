// "Look inside a folder": the member names several archives of a game folder hold, which copy
// a game reads and where the others are, in a box whose table sorts by a header's click.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "overlay_table.h"

namespace quarnel::win32 {

void ShowOverlayDialog(HWND owner, const std::string& summary, const std::vector<OverlayRow>& rows);

}  // namespace quarnel::win32
