// Checking an archive without writing anything: whether it is sound, and whether the folder it
// was unpacked into still holds what it holds.
#pragma once

#include <string>

#include "quarnel/file_system.h"
#include "quarnel/operation_log.h"

namespace quarnel {

// Reads the whole archive once and checks its header, every entry's range within the file, the
// names, and names or ranges that two entries share. Each finding is a line of the log: a
// fault (a range outside the file, a header that does not add up, a name an unpack would
// refuse) fails the run; a remark (a name twice, shared bytes, a control character in a name)
// does not.
Outcome VerifyVIV(const std::string& archivePath, OperationLog& log, LoggedFiles& files,
                  FileSystem& fs = NativeFileSystem());

// The same, and every member compared with the file of its name in the index's folder, as a
// pack would find it: a member whose file differs or is missing, and a file a pack would add,
// fail the run too, each named.
Outcome VerifyVIVAgainst(const std::string& archivePath, const std::string& indexPath,
                         OperationLog& log, LoggedFiles& files,
                         FileSystem& fs = NativeFileSystem());

}  // namespace quarnel
