#include <csignal>

#include "cli.h"

int main(int argc, char** argv) {
  // A closed pipe shows as a failed write, which sets the exit status, rather than a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Past the file size limit a write fails with its reason, rather than the process ending
  // without a word and the buffered log lines lost.
  std::signal(SIGXFSZ, SIG_IGN);
  return quarnel::RunCli(argc, argv, stdout, stderr);
}
