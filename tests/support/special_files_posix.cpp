#include <sys/stat.h>

#include "archive_builder.h"

namespace quarnel::testing {

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

}  // namespace quarnel::testing
