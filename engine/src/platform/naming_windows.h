// What Windows asks of a save that replaces an archive. Private to the disk layer.
#pragma once

#include <string>

#include "nt_windows.h"

namespace quarnel::nt {

// A mutex for each file, named after its final path in capitals, in the user's session: one
// whose owner died is handed on as abandoned, never left taken. Null where it cannot be had,
// and the rename is then not guarded. Owned and released by one thread.
HANDLE NamingMutex(const File& file);
// Windows replaces no read-only file: its mark is taken off for the rename of `source` over
// `to` and given back to it after, where it lives on under another name (a backup's link).
NTSTATUS ReplaceReadOnly(const Folder& folder, const File& source, const std::string& to);

}  // namespace quarnel::nt
