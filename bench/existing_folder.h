// Unpacks into output folders that were there before: one already holding many of the user's
// names, and the rerun of an unpack that stopped halfway, beside tar skipping the files there
// (on five cores and on two).
#pragma once

#include <vector>

#include "harness.h"

namespace quarnel::bench {

std::vector<Row> ExistingTable(const Options& o);

}  // namespace quarnel::bench
