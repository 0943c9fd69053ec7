#include "archive_builder.h"

namespace quarnel::testing {

// Windows has no FIFOs in its folders; named pipes live apart from the file system.
bool MakeFifo(const std::string&) { return false; }
bool MakeSocket(const std::string&) { return false; }
bool MakeDevice(const std::string&) { return false; }

int ExitCodeOf(int systemResult) { return systemResult; }

// A path the build gave in the build machine's form: under Wine, the Linux file system is
// drive Z:.
std::string HostPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

}  // namespace quarnel::testing
