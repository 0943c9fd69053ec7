// The driver's looks across archives beside the plain programs of the same reading: diff of
// two large archives beside cmp of identical copies, grep beside grep -rF of the files.
#pragma once

#include "harness.h"

namespace quarnel::bench {

std::vector<Row> CompareTable(const Options& o);

}  // namespace quarnel::bench
