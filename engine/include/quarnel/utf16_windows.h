// UTF-8 in the engine, UTF-16 at every Windows call: the one conversion both the disk layer
// and the Win32 window use. Windows only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel {

// Valid UTF-8 as such; any other bytes (an old archive's 8-bit names) in the code page
// `otherwise`, by default the ANSI one, as the games' own tools read them.
std::wstring Wide(std::string_view text, unsigned int otherwise = 0);
// UTF-16 as UTF-8.
std::string Narrow(const wchar_t* text, std::size_t length);
std::string Narrow(const std::wstring& text);
std::string Narrow(const wchar_t* text);

}  // namespace quarnel
