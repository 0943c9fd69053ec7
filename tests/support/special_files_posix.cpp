#include <sys/stat.h>
#include <sys/wait.h>

#include "archive_builder.h"

namespace quarnel::testing {

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

int ExitCodeOf(int systemResult) {
  return WIFEXITED(systemResult) ? WEXITSTATUS(systemResult) : -1;
}

std::string HostPath(const std::string& path) { return path; }

}  // namespace quarnel::testing
