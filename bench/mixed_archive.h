// Archives as the games ship them: a few large members, some of a few MiB and many small ones,
// shuffled, unpacked beside cp -r of the same files, on five cores and on two.
#pragma once

#include <vector>

#include "harness.h"

namespace quarnel::bench {

std::vector<Row> MixedTable(const Options& o);

}  // namespace quarnel::bench
