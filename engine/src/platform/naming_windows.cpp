// What Windows asks of a save that replaces an archive: the mutex that stands in for the
// hold while the rename runs, and the read-only mark taken off for it and given back.
#include "naming_windows.h"

#include <cstdint>
#include <cwchar>

namespace quarnel::nt {

// Folds the path, one UTF-16 unit at a time, into a 64-bit hash, so a path of any length gives a
// short name without the path's backslashes, which an object name may not hold. A mutex that
// already has the name is opened, and it is not yet owned when returned.
HANDLE NamingMutex(const File& file) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        ::GetFinalPathNameByHandleW(H(file), path.data(), static_cast<DWORD>(path.size()), 0);
    if (n == 0) return nullptr;
    // A path that fits is counted without its terminator, a buffer too small gets the needed size
    // with it, so only success is below the size.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(n + 1);
  }
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const wchar_t c : path) {
    // CharUpperW takes a lone character in the pointer's low word and returns it there.
    const auto upper = static_cast<std::uint16_t>(
        reinterpret_cast<std::uintptr_t>(::CharUpperW(reinterpret_cast<LPWSTR>(c))));
    hash = (hash ^ upper) * 0x100000001b3u;
  }
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\quarnel-naming-%016llx", static_cast<unsigned long long>(hash));
  return ::CreateMutexW(nullptr, FALSE, name);
}

NTSTATUS ReplaceReadOnly(const Folder& folder, const File& source, const std::string& to) {
  HANDLE handle;
  NTSTATUS status =
      OpenRelative(H(folder), to, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_OPEN,
                   FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, 0, &handle);
  if (!NT_SUCCESS(status)) return kAccessDenied;
  const File target(N(handle), Inside(folder, to));
  const BY_HANDLE_FILE_INFORMATION info = InfoOf(handle, target.Path());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return kAccessDenied;
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY;
  // Zero would mean "leave unchanged": a file marked only read-only (0x1) would keep its mark.
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
    return kAccessDenied;
  }
  status = SetName(H(source), H(folder), to, true, kRenameInformation);
  // Runs whether or not the rename worked; the times in `basic`, still zero, are left alone.
  basic.FileAttributes = info.dwFileAttributes;
  ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
  return status;
}

}  // namespace quarnel::nt
