/*
 * Opens, renames and deletes through held handles with the native calls, which take counted UTF-16
 * names and a root folder's handle in place of a full path. Those functions hand their NTSTATUS
 * back for the caller to judge, while the inspecting and checking ones throw. Either kind of
 * failure can end as a FileError, an NTSTATUS by way of its Win32 code.
 */
#include "nt_windows.h"

#include <algorithm>
#include <vector>

#include "disk_helpers.h"
#include "quarnel/paths.h"
#include "quarnel/system.h"

namespace quarnel::nt {

std::wstring Win32Path(const std::string& path) {
  std::wstring wide = Wide(path);
  // Short paths and those already prefixed pass through untouched.
  if (wide.size() < 240 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  // A path that says it is final is taken as it is written: "/" is no separator in it.
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  // "C:/a/b", if long enough, becomes "\\?\C:\a\b". A relative path matches neither this nor the
  // next case and gets no prefix, which is valid only before a full path.
  if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') return L"\\\\?\\" + wide;
  // The two leading backslashes give way to the prefix: "\\server\share" becomes
  // "\\?\UNC\server\share".
  if (wide.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + wide.substr(2);
  return wide;
}

// Call it straight after the failed call, before anything else can set the thread's last error.
[[noreturn]] void FailWin32(const char* operation, const std::string& path) {
  const DWORD code = ::GetLastError();
  throw FileError(operation, path, KindOfSystemError(static_cast<int>(code)),
                  static_cast<int>(code));
}

[[noreturn]] void FailNt(NTSTATUS status, const char* operation, const std::string& path) {
  // A folder removed while it was held waits for its last handle to go, and refuses new names.
  if (status == kDeletePending) throw FileError(operation, path, ErrorKind::Removed);
  const auto code = static_cast<int>(::RtlNtStatusToDosError(status));
  throw FileError(operation, path, KindOfSystemError(code), code);
}

std::string Inside(const Handle& folder, const std::string& name) {
  return PathInside(folder.Path(), name);
}

void RequirePlainName(const std::string& name, const std::string& where) {
  if (!IsPlainName(name)) throw FileError("cannot use the name", where, ErrorKind::BadName);
}

NTSTATUS OpenRelative(HANDLE root, const std::string& name, ACCESS_MASK access, ULONG disposition,
                      ULONG options, ULONG attributes, HANDLE* out) {
  std::wstring wide = Wide(name);
  UNICODE_STRING text;
  text.Buffer = wide.data();
  // Lengths are in bytes, not characters: "a.viv" gives 10. `wide` must outlive the call, as
  // `text` only points into it.
  text.Length = text.MaximumLength = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, root, nullptr);
  IO_STATUS_BLOCK io{};
  *out = INVALID_HANDLE_VALUE;
  // Synchronous handles need SYNCHRONIZE access, so it is added to whatever the caller asks for.
  const NTSTATUS status =
      ::NtCreateFile(out, access | SYNCHRONIZE, &object, &io, nullptr, attributes, kShareAll,
                     disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!NT_SUCCESS(status)) *out = INVALID_HANDLE_VALUE;
  return status;
}

BY_HANDLE_FILE_INFORMATION InfoOf(HANDLE handle, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) FailWin32("cannot inspect", path);
  return info;
}

DWORD AttributesOf(HANDLE handle, const std::string& path) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
    FailWin32("cannot inspect", path);
  return tag.FileAttributes;
}

NTSTATUS SetName(HANDLE file, HANDLE folder, const std::string& name, bool replace, int kind) {
  const std::wstring wide = Wide(name);
  // Rename and link requests share this layout, so `kind` alone picks between them.
  struct Header {
    BOOLEAN ReplaceIfExists;
    HANDLE RootDirectory;
    ULONG FileNameLength;
  };
  std::vector<char> buffer(sizeof(Header) + (wide.size() + 1) * sizeof(wchar_t), 0);
  auto* header = reinterpret_cast<Header*>(buffer.data());
  header->ReplaceIfExists = replace ? TRUE : FALSE;
  header->RootDirectory = folder;
  header->FileNameLength = static_cast<ULONG>(wide.size() * sizeof(wchar_t));
  // The name starts right behind the length field, not at the struct's padded end: on 64-bit at
  // byte 20, where sizeof(Header) is 24.
  std::copy(
      wide.begin(), wide.end(),
      reinterpret_cast<wchar_t*>(buffer.data() + offsetof(Header, FileNameLength) + sizeof(ULONG)));
  IO_STATUS_BLOCK io{};
  return ::NtSetInformationFile(file, &io, buffer.data(), static_cast<ULONG>(buffer.size()),
                                static_cast<FILE_INFORMATION_CLASS>(kind));
}

NTSTATUS SetDeleteOnClose(HANDLE file, bool remove) {
  BOOLEAN disposition = remove ? TRUE : FALSE;
  IO_STATUS_BLOCK io{};
  return ::NtSetInformationFile(file, &io, &disposition, sizeof disposition,
                                static_cast<FILE_INFORMATION_CLASS>(kDispositionInformation));
}

File RequireDiskFile(HANDLE handle, const std::string& path) {
  // Wrapped first, so the handle has an owner when a check below throws.
  File file(N(handle), path);
  if (::GetFileType(handle) != FILE_TYPE_DISK)
    throw FileError("cannot open", path, ErrorKind::NotRegular);
  // A folder also counts as FILE_TYPE_DISK, so it needs its own test.
  if ((AttributesOf(handle, path) & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw FileError("cannot open", path, ErrorKind::NotRegular);
  }
  return file;
}

OVERLAPPED At(std::int64_t offset, std::size_t done) {
  OVERLAPPED at{};
  // Added in 64 bits so the carry reaches the high half: offset 0xFFFFFFFF with 1 done gives
  // Offset 0, OffsetHigh 1.
  const auto position = static_cast<std::uint64_t>(offset) + done;
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  return at;
}

}  // namespace quarnel::nt
