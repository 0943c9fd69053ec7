#include "archive_builder.h"

namespace quarnel::testing {

// Windows has no FIFOs in its folders; named pipes live apart from the file system.
bool MakeFifo(const std::string&) { return false; }

}  // namespace quarnel::testing
