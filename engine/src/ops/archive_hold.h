// Two runs that save one archive take turns: each holds the archive it replaces from reading it
// to placing the new one, so neither writes over the other's change.
#pragma once

#include <functional>
#include <string>

#include "quarnel/file_system.h"
#include "quarnel/operation_log.h"

namespace quarnel {

// The file `open` gives, held against every other run's save. Waits while another run holds it,
// saying so once a second has passed; where the name leads to another file once it is held
// (the run before put its new archive there), holds that one instead. Not open where `open`
// gives nothing, or where the user stopped the run while it waited (`stopped` then true).
File HoldArchive(FileSystem& fs, OperationLog& log, const std::string& shown,
                 const std::function<File()>& open, bool& stopped);

// The same for the archive the user named at `path` (links on its way followed).
File HoldArchive(FileSystem& fs, OperationLog& log, const std::string& path, bool& stopped);

}  // namespace quarnel
