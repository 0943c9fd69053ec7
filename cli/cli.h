// The command-line driver: unpack, pack and list, with the log on standard output.
#pragma once

#include <cstdio>

namespace quarnel {

// Exit status: 0 when every run completed, 1 when any did not, 2 for a usage error, and 128
// plus the signal's number when the user stopped it.
int RunCli(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// Ctrl+C or a request to end from the system, taken as the window takes Cancel: the run under
// way stops after the member being written, and no later run starts. Safe in a signal handler.
void RequestCancel(int signal) noexcept;
// The signal that asked, or 0.
int CancelRequestedBy() noexcept;

}  // namespace quarnel
