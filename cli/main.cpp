#include <csignal>

#include "cli.h"

int main(int argc, char** argv) {
  // A closed pipe shows as a failed write, which sets the exit status, rather than a signal.
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
  return quarnel::RunCli(argc, argv, stdout, stderr);
}
