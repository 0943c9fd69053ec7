// The driver's help text.
#pragma once

#include <string>
#include <string_view>

namespace quarnel {

// Every command, the options and the exit status.
std::string UsageText();
// A command's words ("replace ARCHIVE MEMBER FILE"); empty for a word that is no command.
std::string_view CommandUsage(std::string_view command);
// One command's usage and text; every command's where `command` is none.
std::string CommandHelp(std::string_view command);

}  // namespace quarnel
