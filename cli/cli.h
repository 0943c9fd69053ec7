// The command-line driver: unpack, pack and list, with the log on standard output.
#pragma once

#include <cstdio>

namespace quarnel {

// Exit status: 0 when every run completed, 1 when any did not, 2 for a usage error.
int RunCli(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace quarnel
