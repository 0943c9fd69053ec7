// The Windows calls the disk layer and its batch share: names opened relative to a held
// folder's handle, a file renamed or marked through its handle, the errors they give. Private
// to the disk layer.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <string>

#include "quarnel/file_system.h"

namespace quarnel::nt {

inline constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034);
inline constexpr NTSTATUS kPathNotFound = static_cast<NTSTATUS>(0xC000003A);
inline constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);
inline constexpr NTSTATUS kNotSupported = static_cast<NTSTATUS>(0xC00000BB);
inline constexpr NTSTATUS kInvalidDeviceRequest = static_cast<NTSTATUS>(0xC0000010);
inline constexpr NTSTATUS kFileIsAFolder = static_cast<NTSTATUS>(0xC00000BA);
inline constexpr NTSTATUS kDeletePending = static_cast<NTSTATUS>(0xC0000056);
inline constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022);
inline constexpr NTSTATUS kSharingViolation = static_cast<NTSTATUS>(0xC0000043);
inline constexpr DWORD kStoppedOnLink = 681;  // ERROR_STOPPED_ON_SYMLINK, which older headers lack
inline constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
inline constexpr int kInternalInformation = 6;
inline constexpr int kRenameInformation = 10;
inline constexpr int kLinkInformation = 11;
inline constexpr int kDispositionInformation = 13;

// Win32 calls take at most MAX_PATH characters unless the path says it is already final.
std::wstring Win32Path(const std::string& path);

inline HANDLE H(const Handle& handle) { return reinterpret_cast<HANDLE>(handle.Native()); }
inline NativeHandle N(HANDLE handle) { return reinterpret_cast<NativeHandle>(handle); }

// The error code is read first: building the message may run code that changes it.
[[noreturn]] void FailWin32(const char* operation, const std::string& path);
[[noreturn]] void FailNt(NTSTATUS status, const char* operation, const std::string& path);

std::string Inside(const Handle& folder, const std::string& name);
void RequirePlainName(const std::string& name, const std::string& where);

NTSTATUS OpenRelative(HANDLE root, const std::string& name, ACCESS_MASK access, ULONG disposition,
                      ULONG options, ULONG attributes, HANDLE* out);
inline bool IsMissing(NTSTATUS status) {
  return status == kNameNotFound || status == kPathNotFound;
}

BY_HANDLE_FILE_INFORMATION InfoOf(HANDLE handle, const std::string& path);
// The attributes alone: a call Wine answers at once, where InfoOf also asks for the volume.
DWORD AttributesOf(HANDLE handle, const std::string& path);
inline bool IsReparsePoint(const BY_HANDLE_FILE_INFORMATION& info) {
  return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Renames or links the file behind `file` to `name` in `folder`, through the handle.
NTSTATUS SetName(HANDLE file, HANDLE folder, const std::string& name, bool replace, int kind);
NTSTATUS SetDeleteOnClose(HANDLE file, bool remove);

// Only files on a disk: "NUL", "CON" or a pipe would block a run or stream without end.
File RequireDiskFile(HANDLE handle, const std::string& path);

// Where a positioned read or write starts, and how much one call takes.
OVERLAPPED At(std::int64_t offset, std::size_t done);
inline DWORD Chunk(std::size_t left) {
  return static_cast<DWORD>(left < (std::size_t{1} << 30) ? left : (std::size_t{1} << 30));
}

}  // namespace quarnel::nt
