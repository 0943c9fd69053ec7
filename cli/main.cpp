#include <signal.h>

#include <csignal>

#include "cli.h"

namespace {

// The first Ctrl+C (or SIGTERM) stops the run as Cancel does; a second ends the program at once.
// Either way, every file under a member's name is whole: the rest has no name yet.
extern "C" void OnStop(int signal) {
  if (quarnel::CancelRequestedBy() != 0) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  quarnel::RequestCancel(signal);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe shows as a failed write, which sets the exit status, rather than a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Past the file size limit a write fails with its reason, rather than the process ending
  // without a word and the buffered log lines lost.
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction stop = {};
  stop.sa_handler = OnStop;
  stop.sa_flags = SA_RESTART;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  return quarnel::RunCli(argc, argv, stdout, stderr);
}
