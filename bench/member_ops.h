// One member at a time in a large archive: a replace and an extract beside cp of the archive,
// and opening and listing a large directory beside reading its bytes.
#pragma once

#include "harness.h"

namespace quarnel::bench {

std::vector<Row> MemberTable(const Options& o);

}  // namespace quarnel::bench
