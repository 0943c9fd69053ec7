// The span of the archive the files come from is read in one call; each file is created under a
// fresh name in a hidden staging folder, marked to go when closed, and written; the archive is
// checked once; then each is named into its folder through its own handle and closed. No file
// gets its name before the check, a crash leaves at most the staging folder (which a pack
// passes over), and no call asks the system for what the run already knows.
#include "file_batch_windows.h"

#include <algorithm>

#include "disk_helpers.h"
#include "nt_windows.h"
#include "quarnel/paths.h"
#include "small_member.h"

namespace quarnel {
namespace {

using namespace nt;

// More at once only costs memory: the calls a file are the same.
constexpr std::int64_t kMostSpan = std::int64_t{16} << 20;

struct Created {
  std::vector<HANDLE> handles;
  ~Created() {
    for (HANDLE handle : handles) ::CloseHandle(handle);
  }
};

bool WriteWhole(HANDLE file, const char* data, std::int64_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(file, data, Chunk(static_cast<std::size_t>(size)), &written, nullptr) ||
        written == 0)
      return false;
    data += written;
    size -= written;
  }
  return true;
}

// A file created marked to go and holding its bytes, or nothing.
HANDLE CreateFilled(HANDLE folder, const char* data, std::int64_t size) {
  HANDLE file;
  if (!NT_SUCCESS(OpenRelative(folder, FreshStagingName(), GENERIC_WRITE | DELETE, FILE_CREATE,
                               FILE_NON_DIRECTORY_FILE, FILE_ATTRIBUTE_NORMAL, &file)))
    return nullptr;
  if (NT_SUCCESS(SetDeleteOnClose(file, true)) && WriteWhole(file, data, size)) return file;
  ::CloseHandle(file);
  return nullptr;
}

}  // namespace

std::vector<LinkResult> WriteNewFilesAtOnce(FileSystem& fs, const File& source,
                                            const FileStamp& unchanged, const Folder& folder,
                                            std::span<const NewFile> files) {
  std::vector<LinkResult> results;
  if (files.empty()) return results;
  std::int64_t low = files.front().offset, high = low;
  for (const NewFile& file : files) {
    if (file.size > kSmallMember) return results;
    low = std::min(low, file.offset);
    high = std::max(high, file.offset + file.size);
  }
  if (high - low > kMostSpan) return results;
  thread_local std::vector<char> span;
  span.resize(static_cast<std::size_t>(high - low));
  // Staged in a small folder of their own, which goes when closed empty: a system that looks
  // a new name up by reading its folder reads this one, not the member's.
  HANDLE staging = nullptr;
  if (!NT_SUCCESS(OpenRelative(
          H(folder), FreshStagingName(), FILE_LIST_DIRECTORY | DELETE | SYNCHRONIZE, FILE_CREATE,
          FILE_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE, FILE_ATTRIBUTE_HIDDEN, &staging)))
    return results;
  Created held{{staging}};  // closed last, once the files have left it or gone
  Created created;
  try {
    if (fs.ReadAt(source, low, span.data(), span.size()) != span.size()) return results;
    for (const NewFile& file : files) {
      if (!IsPlainName(file.name)) break;
      const HANDLE handle = CreateFilled(staging, span.data() + (file.offset - low), file.size);
      if (handle == nullptr) break;
      created.handles.push_back(handle);
    }
    if (!(fs.StampOf(source) == unchanged)) return results;
  } catch (const FileError&) {
    return results;
  }
  for (std::size_t i = 0; i < created.handles.size(); ++i) {
    const HANDLE handle = created.handles[i];
    if (!NT_SUCCESS(SetDeleteOnClose(handle, false))) break;
    const NTSTATUS status = SetName(handle, H(folder), files[i].name, false, kRenameInformation);
    if (!NT_SUCCESS(status)) {
      SetDeleteOnClose(handle, true);
      if (status != kNameCollision) break;
      results.push_back(LinkResult::Exists);
      continue;
    }
    results.push_back(LinkResult::Done);
  }
  return results;
}

}  // namespace quarnel
