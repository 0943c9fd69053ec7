// The disk layer on Windows. Names inside a held folder are opened relative to the folder's
// handle (NtCreateFile with a root directory), so no path is resolved a second time; a
// reparse point (symbolic link, junction) is opened as itself and refused wherever the POSIX
// layer refuses a link. Paths are UTF-8 in the engine and UTF-16 only here.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "quarnel/file_system.h"
#include "copy_windows.h"
#include "file_batch_windows.h"
#include "naming_windows.h"
#include "nt_windows.h"
#include "native_disk.h"
#include "disk_helpers.h"
#include "quarnel/paths.h"
#include "quarnel/system.h"

namespace quarnel {
namespace {

using namespace nt;

// The byte a run holds an archive by: past any length the archive's 32-bit fields allow.
constexpr std::int64_t kHoldByte = std::int64_t{1} << 62;
constexpr int kReplaceAttempts = 200;
// How long a rename waits for another's over the same file: renames are quick.
constexpr DWORD kNamingWait = 10000;

class WindowsFileSystem final : public FileSystem {
 public:
  explicit WindowsFileSystem(const NativeFeatures& features) : features_(features) {}

  Folder OpenFolder(const std::string& path) override {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all. A link at `path`
    // is followed here, unlike in OpenSubfolder, because the reparse point flag is not given.
    const HANDLE handle =
        ::CreateFileW(Win32Path(path).c_str(),
                      FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                      kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) FailWin32("cannot open the folder", path);
    Folder folder(N(handle), path);
    // The call above opens plain files too, so the attributes have to decide. `folder` already
    // holds the handle, so a throw here does not lose it.
    if ((InfoOf(handle, path).dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      throw FileError("cannot open the folder", path, ErrorKind::NotFolder);
    }
    return folder;
  }

  Folder OpenSubfolder(const Folder& parent, const std::vector<std::string>& parts) override {
    Folder current;
    std::string path = parent.Path();
    for (const std::string& part : parts) {
      const std::string next = Inside(current.IsOpen() ? current : parent, part);
      RequirePlainName(part, next);
      HANDLE handle;
      const NTSTATUS status = OpenRelative(
          current.IsOpen() ? H(current) : H(parent), part,
          FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES, FILE_OPEN,
          FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, 0, &handle);
      if (!NT_SUCCESS(status)) FailNt(status, "cannot open the folder", next);
      current = Folder(N(handle), next);
      if ((AttributesOf(handle, next) & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        throw FileError("cannot open the folder", next, ErrorKind::Link);
      }
    }
    if (current.IsOpen()) return current;
    HANDLE copy;
    if (!::DuplicateHandle(::GetCurrentProcess(), H(parent), ::GetCurrentProcess(), &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
      FailWin32("cannot open the folder", path);
    }
    return Folder(N(copy), path);
  }

  // FILE_CREATE makes the test for an existing name and the creation one step, so two callers
  // cannot both get true for the same name. False means that the name is taken, which may be by a
  // file and not a folder.
  bool MakeFolder(const Folder& parent, const std::string& name) override {
    RequirePlainName(name, Inside(parent, name));
    HANDLE handle;
    const NTSTATUS status = OpenRelative(H(parent), name, FILE_LIST_DIRECTORY, FILE_CREATE,
                                         FILE_DIRECTORY_FILE, FILE_ATTRIBUTE_NORMAL, &handle);
    if (status == kNameCollision) return false;
    if (!NT_SUCCESS(status)) FailNt(status, "cannot make the folder", Inside(parent, name));
    ::CloseHandle(handle);
    return true;
  }

  // With `followLink` the target is judged, without it the link itself. A link whose target is
  // gone therefore gives None when followed and Link when not.
  PathKind Probe(const Folder& folder, const std::string& name, bool followLink) override {
    HANDLE handle;
    const NTSTATUS status = OpenRelative(
        H(folder), name, FILE_READ_ATTRIBUTES, FILE_OPEN,
        FILE_OPEN_FOR_BACKUP_INTENT | (followLink ? 0 : FILE_OPEN_REPARSE_POINT), 0, &handle);
    if (IsMissing(status)) return PathKind::None;
    if (!NT_SUCCESS(status)) {
      // Something has the name but its target cannot be opened, for instance because access is
      // denied. A followed probe reports that as Other and does not throw.
      if (followLink) return PathKind::Other;
      FailNt(status, "cannot inspect", Inside(folder, name));
    }
    const File held(N(handle), Inside(folder, name));
    const BY_HANDLE_FILE_INFORMATION info = InfoOf(handle, held.Path());
    // Must come before the folder test: a junction carries the folder attribute as well and would
    // otherwise be reported as a plain folder.
    if (IsReparsePoint(info) && !followLink) return PathKind::Link;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Folder;
    return ::GetFileType(handle) == FILE_TYPE_DISK ? PathKind::File : PathKind::Other;
  }

  void List(const Folder& folder, const std::function<void(const ListedEntry&)>& visit) override {
    // A handle of its own for each listing: a scan restarted on a handle listed before may give
    // the names of that earlier listing (so Wine does), and miss a file named since.
    HANDLE fresh;
    const NTSTATUS opened =
        OpenRelative(H(folder), "", FILE_LIST_DIRECTORY, FILE_OPEN, FILE_DIRECTORY_FILE, 0, &fresh);
    if (!NT_SUCCESS(opened)) FailNt(opened, "cannot list", folder.Path());
    const Folder listing(N(fresh), folder.Path());
    // Each call fills up to 64 KiB with as many entries as fit, so a large folder takes several
    // rounds. The first round uses the restart class, and later ones continue where the handle's
    // scan stopped.
    std::vector<char> buffer(std::size_t{64} << 10);
    ListedEntry listed;
    for (bool first = true;; first = false) {
      if (!::GetFileInformationByHandleEx(
              H(listing), first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
              buffer.data(), static_cast<DWORD>(buffer.size()))) {
        // The end of the listing arrives as a failed call with this code, which makes it the
        // normal way out of the outer loop.
        if (::GetLastError() == ERROR_NO_MORE_FILES) return;
        FailWin32("cannot list", folder.Path());
      }
      for (std::size_t at = 0;;) {
        const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
        // FileNameLength counts bytes and the name has no terminating zero, so a length of 10
        // means 5 UTF-16 units.
        listed.name = Narrow(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
        if (listed.name != "." && listed.name != "..") {
          const DWORD attributes = entry->FileAttributes;
          // Tested first because a link to a folder has both attributes set, and a visitor that
          // saw Folder might descend into it.
          if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            listed.kind = PathKind::Link;
          } else {
            listed.kind =
                (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
          }
          // `listed` is reused for the next entry, so a visitor that wants to keep the name has to
          // copy it.
          visit(listed);
        }
        if (entry->NextEntryOffset == 0) break;
        // The offset is relative to the current entry, not to the start of the buffer; zero marks
        // the last entry of this round.
        at += entry->NextEntryOffset;
      }
    }
  }

  // Follows links, as the path comes whole from the caller. RequireDiskFile takes over the handle
  // and turns away devices and pipes.
  File OpenRead(const std::string& path) override {
    const HANDLE handle = ::CreateFileW(Win32Path(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      // Windows refuses to open a folder as a file with "Access denied", which is not why.
      const DWORD code = ::GetLastError();
      // This call may overwrite the last error, so the code of the failed open is saved before it
      // and put back for FailWin32, which reads it again.
      const DWORD attributes = ::GetFileAttributesW(Win32Path(path).c_str());
      if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw FileError("cannot open", path, ErrorKind::NotRegular);
      }
      ::SetLastError(code);
      FailWin32("cannot open", path);
    }
    return RequireDiskFile(handle, path);
  }

  File OpenRead(const Folder& folder, const std::string& name) override {
    const std::string path = Inside(folder, name);
    HANDLE handle;
    const NTSTATUS status =
        OpenRelative(H(folder), name, GENERIC_READ, FILE_OPEN,
                     FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, 0, &handle);
    if (IsMissing(status) || status == kFileIsAFolder) return File();
    if (!NT_SUCCESS(status)) FailNt(status, "cannot open", path);
    File file(N(handle), path);
    if (::GetFileType(handle) != FILE_TYPE_DISK ||
        (AttributesOf(handle, path) & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      return File();
    return file;
  }

  // Creation fails if the name exists in any form, so an existing file is neither opened nor cut.
  // The empty File reports that collision, and the caller chooses what comes next.
  File CreateExclusive(const Folder& folder, const std::string& name) override {
    const std::string path = Inside(folder, name);
    RequirePlainName(name, path);
    HANDLE handle;
    const NTSTATUS status = OpenRelative(H(folder), name, GENERIC_READ | GENERIC_WRITE, FILE_CREATE,
                                         FILE_NON_DIRECTORY_FILE, FILE_ATTRIBUTE_NORMAL, &handle);
    if (status == kNameCollision) return File();
    if (!NT_SUCCESS(status)) FailNt(status, "cannot create", path);
    return File(N(handle), path);
  }

  // A hidden file marked to go when closed: a crash or a failure leaves nothing. Naming it
  // clears the mark.
  File CreateUnnamed(const Folder& folder) override {
    if (!features_.unnamedFiles) return File();
    for (int attempt = 0; attempt < 64; ++attempt) {
      const std::string name = FreshStagingName();
      HANDLE handle;
      const NTSTATUS status =
          OpenRelative(H(folder), name, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_CREATE,
                       FILE_NON_DIRECTORY_FILE, FILE_ATTRIBUTE_HIDDEN, &handle);
      if (status == kNameCollision) continue;
      if (!NT_SUCCESS(status)) FailNt(status, "cannot create a file in", folder.Path());
      File file(N(handle), Inside(folder, name));
      MarksKept(file);  // a handle of that number closed since holds no marks for this one
      const NTSTATUS marked = SetDeleteOnClose(handle, true);
      if (!NT_SUCCESS(marked)) FailNt(marked, "cannot mark", file.Path());
      return file;
    }
    throw FileError("cannot find a free name in", folder.Path(), ErrorKind::Exists);
  }

  LinkResult NameUnnamed(const File& file, const Folder& folder, const std::string& name) override {
    const std::string path = Inside(folder, name);
    RequirePlainName(name, path);
    NTSTATUS status = SetDeleteOnClose(H(file), false);
    if (!NT_SUCCESS(status)) FailNt(status, "cannot keep", file.Path());
    status = SetName(H(file), H(folder), name, false, kRenameInformation);
    if (!NT_SUCCESS(status)) {
      SetDeleteOnClose(H(file), true);
      if (status == kNameCollision) return LinkResult::Exists;
      FailNt(status, "cannot name", path);
    }
    // Shown, unless it was given another file's marks to keep (a hidden archive's).
    if (!MarksKept(file)) {
      FILE_BASIC_INFO basic{};
      basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      if (!::SetFileInformationByHandle(H(file), FileBasicInfo, &basic, sizeof basic)) {
        FailWin32("cannot show", path);
      }
    }
    return LinkResult::Done;
  }

  std::int64_t SizeOf(const File& file) override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(H(file), &size)) FailWin32("cannot inspect", file.Path());
    return size.QuadPart;
  }

  // One call: the last write time moves with every write, so the change time adds nothing a
  // run needs.
  FileStamp StampOf(const Handle& handle) override {
    const BY_HANDLE_FILE_INFORMATION info = InfoOf(H(handle), handle.Path());
    const auto wide = [](DWORD high, DWORD low) {
      // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
      // High 1 and low 2 give 4294967298.
      return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
    };
    return {
        .device = info.dwVolumeSerialNumber,
        .object = static_cast<std::uint64_t>(wide(info.nFileIndexHigh, info.nFileIndexLow)),
        .size = wide(info.nFileSizeHigh, info.nFileSizeLow),
        .modified = wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime),
        .changed = 0};
  }

  // Three calls that Wine answers from the file itself; StampOf's volume is a call to its mount
  // manager, which costs more than the copy of a small member.
  FileStamp ContentStampOf(const Handle& handle) override {
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    struct {
      LARGE_INTEGER IndexNumber;
    } internal{};
    IO_STATUS_BLOCK io{};
    if (!::GetFileInformationByHandleEx(H(handle), FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(H(handle), FileStandardInfo, &standard, sizeof standard))
      FailWin32("cannot inspect", handle.Path());
    const NTSTATUS status =
        ::NtQueryInformationFile(H(handle), &io, &internal, sizeof internal,
                                 static_cast<FILE_INFORMATION_CLASS>(kInternalInformation));
    if (!NT_SUCCESS(status)) FailNt(status, "cannot inspect", handle.Path());
    return {.device = 0,
            .object = static_cast<std::uint64_t>(internal.IndexNumber.QuadPart),
            .size = standard.EndOfFile.QuadPart,
            .modified = basic.LastWriteTime.QuadPart,
            .changed = 0};
  }

  // Returns fewer bytes than `length` only when the file ends first. Each call names its own
  // position, so reads do not depend on where an earlier one stopped.
  std::size_t ReadAt(const File& file, std::int64_t offset, char* buffer,
                     std::size_t length) override {
    std::size_t done = 0;
    while (done < length) {
      OVERLAPPED at = At(offset, done);
      DWORD got = 0;
      if (!::ReadFile(H(file), buffer + done, Chunk(length - done), &got, &at)) {
        // A read that starts at or past the end can fail with this code instead of succeeding with
        // zero bytes; both mean the end.
        if (::GetLastError() == ERROR_HANDLE_EOF) break;
        FailWin32("cannot read", file.Path());
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  // Returns after the last byte is handed over, in steps of at most 1 GiB: 2.5 GiB takes at least
  // three calls. If one fails, what the earlier calls wrote stays in the file.
  void WriteAt(const File& file, std::int64_t offset, const char* data,
               std::size_t length) override {
    std::size_t done = 0;
    while (done < length) {
      OVERLAPPED at = At(offset, done);
      DWORD written = 0;
      if (!::WriteFile(H(file), data + done, Chunk(length - done), &written, &at)) {
        FailWin32("cannot write", file.Path());
      }
      done += written;
    }
  }

  void CopyRange(const File& from, std::int64_t fromOffset, const File& to, std::int64_t toOffset,
                 std::int64_t length) override {
    CopyLarge(*this, from, fromOffset, to, toOffset, length);
  }

  // Sets the end through the handle without moving a file pointer. A `length` beyond the present
  // end makes the file longer.
  void Truncate(const File& file, std::int64_t length) override {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    if (!::SetFileInformationByHandle(H(file), FileEndOfFileInfo, &end, sizeof end)) {
      FailWin32("cannot cut", file.Path());
    }
  }

  void Flush(const File& file) override {
    if (!::FlushFileBuffers(H(file))) FailWin32("cannot flush", file.Path());
  }

  // The hold is a lock on the file; for the rename, which Windows refuses while any handle
  // holds the file open, a named mutex of the file's final path stands in for it.
  Naming BeginNaming(const File& held) override {
    Naming naming{.letGo = true, .guard = N(NamingMutex(held))};
    if (GuardOf(naming) != nullptr) {
      const DWORD waited = ::WaitForSingleObject(GuardOf(naming), kNamingWait);
      if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        ::CloseHandle(GuardOf(naming));
        naming.guard = kNoHandle;
      }
    }
    return naming;
  }

  void EndNaming(const Naming& naming) override {
    if (GuardOf(naming) == nullptr) return;
    ::ReleaseMutex(GuardOf(naming));
    ::CloseHandle(GuardOf(naming));
  }

  bool TryHold(const File& file) override {
    // One byte far past any archive's end: an exclusive range keeps other handles from
    // reading it, and this one must keep no reader of the archive's own bytes out.
    OVERLAPPED at = At(kHoldByte, 0);
    if (::LockFileEx(H(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      // Not while another run renames over it, having let go of its own hold for that.
      const HANDLE naming = NamingMutex(file);
      if (naming == nullptr) return true;
      const DWORD waited = ::WaitForSingleObject(naming, 0);
      const bool free = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
      if (free) ::ReleaseMutex(naming);
      ::CloseHandle(naming);
      if (free) return true;
      ::UnlockFileEx(H(file), 0, 1, 0, &at);
      return false;
    }
    const DWORD code = ::GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return false;
    if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION) return true;
    FailWin32("cannot hold", file.Path());
  }

  void KeepModeOf(const File& from, const File& to) override {
    constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const BY_HANDLE_FILE_INFORMATION source = InfoOf(H(from), from.Path());
    const BY_HANDLE_FILE_INFORMATION target = InfoOf(H(to), to.Path());
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = (target.dwFileAttributes & ~kKept) | (source.dwFileAttributes & kKept);
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(H(to), FileBasicInfo, &basic, sizeof basic)) {
      FailWin32("cannot give the marks to", to.Path());
    }
    if (basic.FileAttributes != FILE_ATTRIBUTE_NORMAL) {
      const std::lock_guard<std::mutex> lock(keptMutex_);
      kept_.insert(to.Native());
    }
  }

  void FlushFolder(const Folder& folder) override {
    // A folder is flushed through a handle opened for writing. Where that is refused (a
    // share, a file system that does not allow it), nothing is done: the renames are in the
    // file system's own journal on NTFS.
    const HANDLE handle =
        ::CreateFileW(Win32Path(folder.Path()).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    const File held(N(handle), folder.Path());
    if (!::FlushFileBuffers(handle)) {
      // These two codes mean that the folder cannot be flushed here, and are treated like the
      // refused open above. Others, such as a device error, are thrown.
      const DWORD code = ::GetLastError();
      if (code == ERROR_ACCESS_DENIED || code == ERROR_INVALID_FUNCTION) return;
      throw FileError("cannot flush", folder.Path(), KindOfSystemError(static_cast<int>(code)),
                      static_cast<int>(code));
    }
  }

  std::vector<LinkResult> WriteNewFiles(const File& source, const FileStamp& unchanged,
                                        const Folder& folder, const std::vector<NewFile>& files,
                                        std::optional<FileError>& failure) override {
    std::vector<LinkResult> results;
    // The batch needs both features. Without them `results` is still empty when FinishCallByCall
    // receives it, along with the whole list of files.
    if (features_.unnamedFiles && features_.renameNoReplace)
      results = WriteNewFilesAtOnce(*this, source, unchanged, folder, files);
    FinishCallByCall(*this, source, unchanged, folder, files, results, failure);
    return results;
  }

  LinkResult Link(const Folder& folder, const std::string& existing,
                  const std::string& newName) override {
    const std::string path = Inside(folder, newName);
    // Checked before the feature switch, so a bad name throws even where links are turned off.
    RequirePlainName(newName, path);
    if (!features_.links) return LinkResult::Unsupported;
    const File source = OpenForNaming(folder, existing, FILE_READ_ATTRIBUTES);
    const NTSTATUS status = SetName(H(source), H(folder), newName, false, kLinkInformation);
    if (NT_SUCCESS(status)) return LinkResult::Done;
    if (status == kNameCollision) return LinkResult::Exists;
    // File systems without hard links answer with one of these two codes, and the caller gets
    // Unsupported as if the feature were off.
    if (status == kNotSupported || status == kInvalidDeviceRequest) return LinkResult::Unsupported;
    FailNt(status, "cannot link", path);
  }

  LinkResult RenameNoReplace(const Folder& folder, const std::string& from,
                             const std::string& to) override {
    RequirePlainName(to, Inside(folder, to));
    // Without a rename that refuses to replace, the best left is to look first.
    if (!features_.renameNoReplace && Probe(folder, to, false) != PathKind::None) {
      return LinkResult::Exists;
    }
    const File source = OpenForNaming(folder, from, DELETE);
    // The source is opened as itself, so renaming a link moves the link and leaves its target
    // alone. `replace` is false, which makes a taken name come back as a collision.
    const NTSTATUS status = SetName(H(source), H(folder), to, false, kRenameInformation);
    if (NT_SUCCESS(status)) return LinkResult::Done;
    if (status == kNameCollision) return LinkResult::Exists;
    FailNt(status, "cannot rename", Inside(folder, from));
  }

  void RenameReplace(const Folder& folder, const std::string& from,
                     const std::string& to) override {
    RequirePlainName(to, Inside(folder, to));
    const File source = OpenForNaming(folder, from, DELETE);
    // A file another program has open for a moment (a run that waits to hold the archive, a
    // virus scanner) cannot be replaced meanwhile: tried again for a while, as Windows
    // programs do.
    NTSTATUS status = 0;
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
      status = SetName(H(source), H(folder), to, true, kRenameInformation);
      if (status == kAccessDenied) status = ReplaceReadOnly(folder, source, to);
      if (status != kAccessDenied && status != kSharingViolation) break;
      ::Sleep(10);
    }
    if (!NT_SUCCESS(status)) FailNt(status, "cannot rename", Inside(folder, from));
  }

  // The name goes when the last handle to the file closes, normally `held` at the end of this
  // method. Folders are refused by OpenForNaming, and a link is removed without touching its
  // target.
  void Remove(const Folder& folder, const std::string& name) override {
    const File held = OpenForNaming(folder, name, DELETE);
    const NTSTATUS status = SetDeleteOnClose(H(held), true);
    if (!NT_SUCCESS(status)) FailNt(status, "cannot remove", held.Path());
  }

 private:
  static HANDLE GuardOf(const Naming& naming) {
    return naming.guard == kNoHandle ? nullptr : reinterpret_cast<HANDLE>(naming.guard);
  }

  // Whether the file was given marks of its own since it was made; asked once, as it is named.
  bool MarksKept(const File& file) {
    const std::lock_guard<std::mutex> lock(keptMutex_);
    return kept_.erase(file.Native()) != 0;
  }

  // The file or link at `name` itself, never what a link leads to.
  File OpenForNaming(const Folder& folder, const std::string& name, ACCESS_MASK access) {
    const std::string path = Inside(folder, name);
    HANDLE handle;
    const NTSTATUS status =
        OpenRelative(H(folder), name, access, FILE_OPEN,
                     FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, 0, &handle);
    if (!NT_SUCCESS(status)) FailNt(status, "cannot open", path);
    return File(N(handle), path);
  }

  NativeFeatures features_;
  std::mutex keptMutex_;
  std::set<NativeHandle> kept_;
};

}  // namespace

std::string SystemErrorText(int code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence the
  // cast and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 in place, as there are no
  // arguments to fill them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? Narrow(text, length) : "error " + std::to_string(code);
  if (text != nullptr) ::LocalFree(text);
  // System messages end in a full stop and a line break, which would break up the sentence they
  // are put into: "Access is denied.\r\n" becomes "Access is denied".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

// Valid UTF-8 comes back unchanged; other bytes are read in Wide's fallback code page and returned
// as UTF-8.
std::string SystemName(std::string_view bytes) { return Narrow(Wide(std::string(bytes))); }

// A root already ends in a separator: "C:\" and "a" give "C:\a", while "C:\out" and "a" give
// "C:\out\a".
std::string PathInside(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + "\\" + name;
}

// Expects Win32 codes, so an NTSTATUS has to be translated first, as FailNt does. Codes not listed
// become Other.
ErrorKind KindOfSystemError(int code) {
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ErrorKind::NotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY: return ErrorKind::Exists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
    case ERROR_NOT_ENOUGH_QUOTA: return ErrorKind::NoSpace;
    case ERROR_WRITE_PROTECT: return ErrorKind::ReadOnly;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return ErrorKind::Permission;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return ErrorKind::TooLong;
    case ERROR_DIRECTORY: return ErrorKind::NotFolder;
    case kStoppedOnLink: return ErrorKind::Link;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY: return ErrorKind::Busy;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return ErrorKind::BadName;
    case ERROR_HANDLE_EOF: return ErrorKind::CutShort;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE: return ErrorKind::IO;
    default: return ErrorKind::Other;
  }
}

void CloseNativeHandle(NativeHandle handle) noexcept {
  ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

FileSystem& NativeFileSystem() {
  // Built on the first call with every feature on; the language makes that first call safe from
  // several threads.
  static WindowsFileSystem instance{NativeFeatures{}};
  return instance;
}

std::unique_ptr<FileSystem> MakeNativeFileSystem(const NativeFeatures& features,
                                                 BatchHooks /*hooks*/) {
  return std::make_unique<WindowsFileSystem>(features);
}

}  // namespace quarnel
