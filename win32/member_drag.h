// Members dragged out of the view as the shell's virtual files: the drop target learns their
// names and sizes, and reads each one's bytes from the archive only as it asks for them, so
// nothing is written until the drop, and only where the person drops.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <string>
#include <vector>

#include "archive_session.h"

namespace quarnel::win32 {

// The data a drag carries (one reference, the caller's), or nothing with the reason said in
// `why`: a member whose name is no plain file name.
IDataObject* MemberData(ArchiveSession& session, const std::vector<std::size_t>& rows,
                        std::string& why);
// The drag, until the drop or Escape; the reason where it could not start.
std::string DragMembers(ArchiveSession& session, const std::vector<std::size_t>& rows);

}  // namespace quarnel::win32
