// The command-line driver: unpack, pack, list, verify and the member commands, with the log on
// standard output.
#pragma once

#include <cstdio>
#include <string_view>

namespace quarnel {

// Exit status: 0 when every run completed, 1 when any did not, 2 for a usage error, and 128
// plus the signal's number when the user stopped it.
int RunCli(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// Whether `word` is one of the driver's commands; and whether the command's words after the
// archive are member names, which a Windows console leaves to the program to expand and which
// are not files.
bool IsCommand(std::string_view word);
bool TakesMemberNames(std::string_view command);

// Ctrl+C or a request to end from the system, taken as the window takes Cancel: the run under
// way stops after the member being written, and no later run starts. Safe in a signal handler.
void RequestCancel(int signal) noexcept;
// The signal that asked, or 0.
int CancelRequestedBy() noexcept;

}  // namespace quarnel
