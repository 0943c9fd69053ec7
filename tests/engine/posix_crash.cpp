// The child is a fork, killed with SIGKILL.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "crash.h"

namespace quarnel::testing {

// Returns false if the fork or the wait fails, or if the operation ends before the kill: the child
// then leaves through _exit(0), which is no death by signal.
bool KilledAtCall(int k, bool withoutLinks, const std::string& operation, const std::string& path) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    RunUntilKilled(k, withoutLinks, operation, path, [] { ::raise(SIGKILL); });
    ::_exit(0);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
         WTERMSIG(status) == SIGKILL;
}

}  // namespace quarnel::testing
