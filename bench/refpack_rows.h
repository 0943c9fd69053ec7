// The games' compression beside gzip on the same text, one core each.
#pragma once

#include "harness.h"

namespace quarnel::bench {

std::vector<Row> RefPackTable(const Options& o);
// quarnel-bench --refpack encode|decode FILE: the file compressed or decoded in memory.
int RefPackMode(const std::string& what, const std::string& file);

}  // namespace quarnel::bench
