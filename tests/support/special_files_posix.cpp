/*
 * Makes special files through POSIX calls, answering false where the system refuses, and reads
 * exit codes from wait statuses.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "archive_builder.h"

namespace quarnel::testing {

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

bool MakeSocket(const std::string& path) {
  sockaddr_un address{};
  // The terminating null must fit too: where sun_path has 108 bytes, 107 is the longest path.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);  // the name stays in the folder
  return bound;
}

bool MakeDevice(const std::string& path) {
  return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
}

int ExitCodeOf(int systemResult) {
  // A program ended by a signal has no exit code; -1 cannot be mistaken for one, as those run from
  // 0 to 255.
  return WIFEXITED(systemResult) ? WEXITSTATUS(systemResult) : -1;
}

std::string HostPath(const std::string& path) { return path; }

}  // namespace quarnel::testing
