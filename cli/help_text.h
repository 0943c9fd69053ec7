// The driver's help text.
#pragma once

#include <string>
#include <string_view>

namespace quarnel {

// Every command, the options and the exit status.
std::string UsageText();
// One command's usage and text; every command's where `command` is none.
std::string CommandHelp(std::string_view command);

}  // namespace quarnel
