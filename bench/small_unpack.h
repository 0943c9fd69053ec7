// The small unpack at its limit: wall and processor time beside tar, and beside a plain writer
// of the same files with four threads, on five cores and on two.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace quarnel::bench {

std::vector<Row> SmallUnpackTable(const Options& o);
// "0-4" where the machine has five cores or more (for `wanted` 5); all of them otherwise.
std::string CoresUpTo(int wanted);
// The command pinned to those cores.
std::vector<std::string> On(const std::string& cores, std::vector<std::string> command);
// quarnel-bench --write-files ARCHIVE FOLDER: the reference writer.
int WriteFilesWithThreads(const char* archive, const char* folder);

}  // namespace quarnel::bench
