// The small unpack at its limit: wall and processor time beside tar, and beside a plain writer
// of the same files with four threads, on five cores and on two.
#pragma once

#include "harness.h"

namespace quarnel::bench {

std::vector<Row> SmallUnpackTable(const Options& o);
// quarnel-bench --write-files ARCHIVE FOLDER: the reference writer.
int WriteFilesWithThreads(const char* archive, const char* folder);

}  // namespace quarnel::bench
