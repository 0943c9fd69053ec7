#include <csignal>

#include "cli.h"

int main(int argc, char** argv) {
  // A closed pipe shows as a failed write, which sets the exit status, rather than a signal.
  std::signal(SIGPIPE, SIG_IGN);
  return quarnel::RunCli(argc, argv, stdout, stderr);
}
