// The engine's only door to the disk. Tests put a layer of their own in its place to make any
// call fail, so every failure path can be tried without root tricks.
//
// Everything an operation writes is named relative to a folder it holds open, and no name is
// resolved through a link: once the folder is held, swapping it or anything in it for a link
// cannot send a byte elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/system.h"

namespace quarnel {

// What went wrong, in the same words on every system. Each disk layer maps its own codes to
// one of these at its edge; shared code speaks only the kind.
enum class ErrorKind {
  NotFound,
  Exists,
  NoSpace,
  ReadOnly,
  Permission,
  TooLong,
  NotRegular,  // a folder, FIFO or device where a file was wanted
  NotFolder,
  Link,      // a link where none is followed
  CutShort,  // the file ended before the bytes it should hold
  Changed,   // the file was written while it was read
  Removed,   // the folder held for the run was removed meanwhile
  Busy,
  BadName,
  IO,
  Other,
};

// The words for a kind, for a failure that has no native code of its own.
const char* KindText(ErrorKind kind);

// A failed call: what was done, to which path, the kind, and the platform's own code (0 when
// the failure is the engine's own finding, such as a file cut short). `words`, where given,
// say what happened in place of the kind's or the platform's.
class FileError : public std::runtime_error {
 public:
  FileError(std::string operation, std::string path, ErrorKind kind, int nativeCode = 0,
            std::string words = {});
  ErrorKind Kind() const { return kind_; }
  int NativeCode() const { return nativeCode_; }
  const std::string& Path() const { return path_; }
  // The same failure told of another path: a file written unnamed is known by the name it
  // was meant to get.
  FileError Concerning(std::string path) const;

 private:
  std::string operation_;
  std::string path_;
  ErrorKind kind_;
  int nativeCode_;
  std::string words_;
};

// The platform's words for one of its error codes, and the kind it maps to.
std::string SystemErrorText(int code);
ErrorKind KindOfSystemError(int code);

// A descriptor on POSIX, a HANDLE on Windows.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle kNoHandle = -1;
void CloseNativeHandle(NativeHandle handle) noexcept;

// An open handle with the path it was opened by, for messages; closes itself.
class Handle {
 public:
  Handle() = default;
  Handle(NativeHandle handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  Handle(Handle&& other) noexcept : handle_(other.Release()), path_(std::move(other.path_)) {}
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }

  bool IsOpen() const { return handle_ != kNoHandle; }
  NativeHandle Native() const { return handle_; }
  const std::string& Path() const { return path_; }
  NativeHandle Release();
  void Close();

 private:
  NativeHandle handle_ = kNoHandle;
  std::string path_;
};

class File : public Handle {
 public:
  using Handle::Handle;
};

// A folder held open; names inside it are resolved from the handle, not from its path.
class Folder : public Handle {
 public:
  using Handle::Handle;
};

enum class PathKind { None, File, Folder, Link, Other };

struct ListedEntry {
  std::string name;
  PathKind kind;  // a link is Link, whatever it leads to
};

enum class LinkResult { Done, Exists, Unsupported };

// A new file to write from a source: `size` bytes from `offset`, under `name`.
struct NewFile {
  std::string name;
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // A folder the user named; links on its way are the user's own and are followed.
  virtual Folder OpenFolder(const std::string& path) = 0;
  // The folder reached from `parent` through `parts`, one name each, none of them "." or
  // "..". Fails when any part is missing, not a folder, or a link.
  virtual Folder OpenSubfolder(const Folder& parent, const std::vector<std::string>& parts) = 0;
  // One level; false when something already stands there. Throws for any other failure.
  virtual bool MakeFolder(const Folder& parent, const std::string& name) = 0;
  // What stands at `name`; a link is reported as Link unless followLink.
  virtual PathKind Probe(const Folder& folder, const std::string& name, bool followLink) = 0;
  // The folder's entries in the order the file system returns them, "." and ".." left out.
  virtual void List(const Folder& folder, const std::function<void(const ListedEntry&)>& visit) = 0;

  // Regular files only, following links: an archive the user named.
  virtual File OpenRead(const std::string& path) = 0;
  // A member to pack. Not open when no regular file stands at `name`: nothing, a link (which
  // is never followed), a folder or a device.
  virtual File OpenRead(const Folder& folder, const std::string& name) = 0;
  // Not open when anything, a dangling link included, already stands at `name`.
  virtual File CreateExclusive(const Folder& folder, const std::string& name) = 0;
  // A file with no name yet in `folder`; not open when the file system offers none.
  virtual File CreateUnnamed(const Folder& folder) = 0;
  // Gives an unnamed file its name; Exists when something stands there already.
  virtual LinkResult NameUnnamed(const File& file, const Folder& folder,
                                 const std::string& name) = 0;

  virtual std::int64_t SizeOf(const File& file) = 0;
  // A file's or a folder's stamp, through its handle.
  virtual FileStamp StampOf(const Handle& handle) = 0;
  // What moves when the file's bytes change (its size, last write and object), for comparing
  // one handle with itself over a copy, never with another file: where finding the volume
  // costs a call of its own (Wine asks its mount manager), its device is left 0.
  virtual FileStamp ContentStampOf(const Handle& handle) { return StampOf(handle); }
  // Up to `length` bytes; fewer only at the end of the file.
  virtual std::size_t ReadAt(const File& file, std::int64_t offset, char* buffer,
                             std::size_t length) = 0;
  virtual void WriteAt(const File& file, std::int64_t offset, const char* data,
                       std::size_t length) = 0;
  // Cuts the file to `length` bytes.
  virtual void Truncate(const File& file, std::int64_t length) = 0;
  // Exactly `length` bytes, in the kernel where it can; fails when the source ends early.
  virtual void CopyRange(const File& from, std::int64_t fromOffset, const File& to,
                         std::int64_t toOffset, std::int64_t length) = 0;
  virtual void Flush(const File& file) = 0;
  // Holds `file` for this handle alone against every other run that asks the same, until the
  // handle is closed; false, at once, where another holds it. A file system that keeps no such
  // locks holds nothing and says true.
  virtual bool TryHold(const File& file) = 0;
  // Where a rename cannot replace a file that a handle holds open (Windows), the hold of the
  // file is let go (`letGo`: its handle closed) for the rename that replaces it; from
  // BeginNaming to EndNaming no other run's TryHold of it is granted, so none takes the file
  // in between. Elsewhere the hold is kept through the rename, and these do nothing.
  struct Naming {
    bool letGo = false;
    NativeHandle guard = kNoHandle;
  };
  virtual Naming BeginNaming(const File& /*held*/) { return {}; }
  virtual void EndNaming(const Naming& /*naming*/) {}
  // Gives `to` the permission bits of `from`, and its owner and group where the system lets
  // this user (on Windows: its read-only, hidden and system marks).
  virtual void KeepModeOf(const File& from, const File& to) = 0;
  virtual void FlushFolder(const Folder& folder) = 0;
  // Starts writing these bytes to the disk without waiting for them, so that the Flush at the
  // end has less left to wait for. Nothing where the system has no such call.
  virtual void StartWriteBack(const File& /*file*/, std::int64_t /*offset*/,
                              std::int64_t /*length*/) {}

  // Names inside one held folder. A second name for a file; Unsupported where the file
  // system has no links.
  virtual LinkResult Link(const Folder& folder, const std::string& existing,
                          const std::string& newName) = 0;
  // Fails with Exists rather than replace what stands at `to`.
  virtual LinkResult RenameNoReplace(const Folder& folder, const std::string& from,
                                     const std::string& to) = 0;
  // Replaces `to` in one step.
  virtual void RenameReplace(const Folder& folder, const std::string& from,
                             const std::string& to) = 0;
  virtual void Remove(const Folder& folder, const std::string& name) = 0;

  // Many new files in one folder, each written where nobody sees it and given its name only
  // once whole, never over anything (as StagedFile and NameNoReplace do), and only while the
  // source still has the stamp `unchanged`: no file is named with bytes read after the source
  // changed. Gives the result of each file in order, Done or Exists (nothing written), up to
  // the first that failed; that failure is put in `failure`, and no file after it is written.
  // Here one after another; a platform may batch the calls.
  virtual std::vector<LinkResult> WriteNewFiles(const File& source, const FileStamp& unchanged,
                                                const Folder& folder,
                                                const std::vector<NewFile>& files,
                                                std::optional<FileError>& failure);
};

}  // namespace quarnel
