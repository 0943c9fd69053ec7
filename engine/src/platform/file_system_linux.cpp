// The disk layer on Linux: every name is resolved from a held folder's descriptor with the *at
// calls (openat2 where the kernel has it), and never through a link.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

#include "file_batch_linux.h"
#include "quarnel/file_system.h"
#include "native_disk.h"
#include "disk_helpers.h"
#include "quarnel/paths.h"

namespace quarnel {

std::string SystemErrorText(int code) { return std::strerror(code); }

std::string SystemName(std::string_view bytes) { return std::string(bytes); }

std::string PathInside(const std::string& folder, const std::string& name) {
  // Keeps the root from doubling its slash: "/" and "a" give "/a", while "/x" and "a" give "/x/a".
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Callers act on the kind and not on the code, so a code moved to another case changes what they
// do. A quota used up and a file grown past the size limit both count as NoSpace.
ErrorKind KindOfSystemError(int code) {
  switch (code) {
    case ENOENT: return ErrorKind::NotFound;
    case EEXIST:
    case ENOTEMPTY: return ErrorKind::Exists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrorKind::NoSpace;
    case EROFS: return ErrorKind::ReadOnly;
    case EACCES:
    case EPERM: return ErrorKind::Permission;
    case ENAMETOOLONG: return ErrorKind::TooLong;
    case EISDIR: return ErrorKind::NotRegular;
    case ENOTDIR: return ErrorKind::NotFolder;
    case ELOOP:
    case EXDEV: return ErrorKind::Link;  // a link met on a lookup that follows none
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: return ErrorKind::Busy;
    case EIO: return ErrorKind::IO;
    default: return ErrorKind::Other;
  }
}

void CloseNativeHandle(NativeHandle handle) noexcept { ::close(static_cast<int>(handle)); }

namespace {

constexpr std::int64_t kKernelCopyChunk = std::int64_t{1} << 30;
// Below this a member is copied through one buffer: two calls, where a pipe takes more.
constexpr std::int64_t kSpliceAtLeast = std::int64_t{256} << 10;
constexpr std::int64_t kPipeSize = std::int64_t{1} << 20;

// errno is read first: building the message may run code that changes it.
[[noreturn]] void Fail(const char* operation, const std::string& path) {
  const int code = errno;
  throw FileError(operation, path, KindOfSystemError(code), code);
}

int Fd(const Handle& handle) { return static_cast<int>(handle.Native()); }

// A lookup that follows no link met one: said in the engine's words, not as a loop of links.
[[noreturn]] void FailNoFollow(const char* operation, const std::string& path) {
  if (errno == ELOOP || errno == EXDEV) throw FileError(operation, path, ErrorKind::Link);
  Fail(operation, path);
}

// A name made inside a held folder that is gone: the kernel says only that the name or the
// operation is not allowed there.
[[noreturn]] void FailInside(const char* operation, const std::string& path, int folder) {
  const int code = errno;
  struct stat info;
  // A folder still held open after its removal has a link count of 0, which tells this case from a
  // name that is merely missing or forbidden.
  if ((code == ENOENT || code == EPERM) && ::fstat(folder, &info) == 0 && info.st_nlink == 0) {
    throw FileError(operation, path, ErrorKind::Removed);
  }
  // The fstat above may have changed errno, and Fail reads it.
  errno = code;
  Fail(operation, path);
}

std::string Inside(const Folder& folder, const std::string& name) {
  return PathInside(folder.Path(), name);
}

PathKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::File;
  if (S_ISDIR(mode)) return PathKind::Folder;
  if (S_ISLNK(mode)) return PathKind::Link;
  return PathKind::Other;
}

// The type in the directory entry saves a stat for each name. Some file systems leave it unknown,
// and then the entry itself is inspected, without following a link. An entry gone by then counts
// as Other and does not end the listing.
PathKind KindOfEntry(int folder, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG: return PathKind::File;
    case DT_DIR: return PathKind::Folder;
    case DT_LNK: return PathKind::Link;
    case DT_UNKNOWN: break;
    default: return PathKind::Other;
  }
  struct stat info;
  if (::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return PathKind::Other;
  return KindOf(info.st_mode);
}

// Opening a FIFO or device for reading or writing could block or never end; only regular
// files are taken, checked on the open descriptor.
File RequireRegular(int descriptor, const std::string& path) {
  if (descriptor < 0) Fail("cannot open", path);
  // The File takes the descriptor before the checks, so the throws below need not close it by
  // hand.
  File file(descriptor, path);
  struct stat info;
  if (::fstat(descriptor, &info) != 0) Fail("cannot inspect", path);
  if (!S_ISREG(info.st_mode)) throw FileError("cannot open", path, ErrorKind::NotRegular);
  return file;
}

void RequirePlainName(const std::string& name, const std::string& where) {
  if (!IsPlainName(name)) throw FileError("cannot use the name", where, ErrorKind::BadName);
}

// Errors after which CopyRange goes on through a buffer instead of failing. Some, such as EBADF or
// EPERM, can also mean a real fault; the plain reads and writes then meet it and report it
// themselves.
bool KernelCopyUnavailable(int code) {
  return code == EXDEV || code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == EPERM ||
         code == ETXTBSY || code == EBADF;
}

std::int64_t PageSize() {
  static const std::int64_t size = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
  return size;
}

// Asked once and kept for the life of the process. CreateUnnamed depends on it because NameUnnamed
// may have to go through /proc, and a file made without that way open might never get its name.
bool ProcFdAvailable() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

// The calls work on descriptors held by the caller, and most keep no state here. What is kept is
// which kernel features turned out to be refused, in atomic flags, and one FileBatch behind a
// mutex, so one instance can serve several threads. Pipes for splicing belong to the thread and
// not to the instance.
class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(const NativeFeatures& features, BatchHooks hooks = {})
      : features_(features), hooks_(std::move(hooks)) {
    // Both flags start from the features asked for, so switching one off there forces the fallback
    // from the first call.
    beneath_ = features.beneathLookup;
    emptyPathLinks_ = features.linkByDescriptor;
  }

  Folder OpenFolder(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open the folder", path);
    return Folder(fd, path);
  }

  // Each part is checked as a plain name before anything is opened. With openat2 the joined path,
  // "a/b" for the parts "a" and "b", is resolved in one call; otherwise each part is opened from
  // the one before it. No parts at all gives a second descriptor of the parent.
  Folder OpenSubfolder(const Folder& parent, const std::vector<std::string>& parts) override {
    std::string joined;
    for (const std::string& part : parts) {
      RequirePlainName(part, Inside(parent, part));
      if (!joined.empty()) joined += '/';
      joined += part;
    }
    const std::string path = joined.empty() ? parent.Path() : Inside(parent, joined);
    if (joined.empty()) {
      const int fd = ::fcntl(Fd(parent), F_DUPFD_CLOEXEC, 0);
      if (fd < 0) Fail("cannot open the folder", path);
      return Folder(fd, path);
    }
    if (beneath_.load(std::memory_order_relaxed)) {
      // Zeroed throughout, because openat2 refuses a mode given without a flag that creates, and
      // fields it does not know unless they are 0.
      open_how how{};
      how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
      // O_NOFOLLOW would guard only the last part of the joined path; these flags refuse a link in
      // any part and any step out of the parent.
      how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
      const long fd = ::syscall(SYS_openat2, Fd(parent), joined.c_str(), &how, sizeof how);
      if (fd >= 0) return Folder(static_cast<int>(fd), path);
      // Kernels before 5.6, or a sandbox that filters the call: walk the parts instead.
      if (errno != ENOSYS && errno != EPERM && errno != E2BIG)
        FailNoFollow("cannot open the folder", path);
      // Relaxed order is enough: the flag guards no other data, and a thread that still sees true
      // only repeats the refused call and falls back as well.
      beneath_.store(false, std::memory_order_relaxed);
    }
    // The walk starts from a duplicate, since each step's assignment closes the folder it
    // replaces, and the parent's own descriptor must stay open for the caller.
    Folder current(::fcntl(Fd(parent), F_DUPFD_CLOEXEC, 0), parent.Path());
    if (!current.IsOpen()) Fail("cannot open the folder", parent.Path());
    for (const std::string& part : parts) {
      const int fd =
          ::openat(Fd(current), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) FailNoFollow("cannot open the folder", Inside(current, part));
      current = Folder(fd, Inside(current, part));
    }
    return current;
  }

  bool MakeFolder(const Folder& parent, const std::string& name) override {
    RequirePlainName(name, Inside(parent, name));
    if (::mkdirat(Fd(parent), name.c_str(), 0777) == 0) return true;
    // False says only that the name is taken, by a folder or by anything else; the caller has to
    // probe if it matters which.
    if (errno == EEXIST) return false;
    FailInside("cannot make the folder", Inside(parent, name), Fd(parent));
  }

  PathKind Probe(const Folder& folder, const std::string& name, bool followLink) override {
    struct stat info;
    if (::fstatat(Fd(folder), name.c_str(), &info, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
      // ENOTDIR counts as absent too: something on the way to the name is not a folder, so nothing
      // can be there.
      if (errno == ENOENT || errno == ENOTDIR) return PathKind::None;
      // A dangling or looping link followed: nothing to read or write there.
      if (followLink && errno == ELOOP) return PathKind::Other;
      Fail("cannot inspect", Inside(folder, name));
    }
    return KindOf(info.st_mode);
  }

  void List(const Folder& folder, const std::function<void(const ListedEntry&)>& visit) override {
    // Opened afresh and not duplicated: a duplicate shares its reading position with the caller's
    // descriptor, so a second listing would start where the first one ended.
    const int fd = ::openat(Fd(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail("cannot list", folder.Path());
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      // Saved before the close, which may change errno. The descriptor is still ours to close
      // here, as fdopendir takes it over only when it succeeds.
      const int code = errno;
      ::close(fd);
      throw FileError("cannot list", folder.Path(), KindOfSystemError(code), code);
    }
    // Closes the directory also when `visit` throws.
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    ListedEntry listed;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") {
        listed.name.assign(name);
        listed.kind = KindOfEntry(::dirfd(dir), *entry);
        visit(listed);
      }
      // readdir returns null both at the end and on an error, and only errno tells them apart. It
      // is cleared before each call because `visit` or the inspection of an entry may have left a
      // value in it.
      errno = 0;
    }
    if (errno != 0) Fail("cannot list", folder.Path());
  }

  File OpenRead(const std::string& path) override {
    // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer, so that
    // RequireRegular gets to refuse it. Unlike the overload below, this one follows links in the
    // path.
    return RequireRegular(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), path);
  }

  // A name that is missing, a link or not a regular file gives an empty File and no error, so the
  // caller must test the result before reading. Other failures throw.
  File OpenRead(const Folder& folder, const std::string& name) override {
    const int fd =
        ::openat(Fd(folder), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return File();
      Fail("cannot open", Inside(folder, name));
    }
    File file(fd, Inside(folder, name));
    struct stat info;
    if (::fstat(fd, &info) != 0) Fail("cannot inspect", file.Path());
    return S_ISREG(info.st_mode) ? std::move(file) : File();
  }

  File CreateExclusive(const Folder& folder, const std::string& name) override {
    RequirePlainName(name, Inside(folder, name));
    // O_EXCL makes the test for the name and the creation one step, so of two callers after the
    // same name one gets the file and the other an empty File.
    const int fd = ::openat(Fd(folder), name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      if (errno == EEXIST) return File();
      FailInside("cannot create", Inside(folder, name), Fd(folder));
    }
    return File(fd, Inside(folder, name));
  }

  File CreateUnnamed(const Folder& folder) override {
    if (!features_.unnamedFiles || !ProcFdAvailable()) return File();
    // O_EXCL is left out on purpose here: with O_TMPFILE it would forbid giving the file a name
    // later, which is what NameUnnamed does.
    const int fd = ::openat(Fd(folder), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
      // The file system or the kernel has no unnamed files. EISDIR comes from kernels that do not
      // know the flag and see only a folder opened for writing. The empty File tells the caller to
      // take another way.
      if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return File();
      FailInside("cannot create a file in", folder.Path(), Fd(folder));
    }
    return File(fd, folder.Path());
  }

  // Neither way replaces an existing name: linkat fails with EEXIST, which is returned as Exists,
  // and the file stays unnamed. The descriptor is tried first; once the kernel refuses that for
  // its own reasons, this instance goes through /proc from then on.
  LinkResult NameUnnamed(const File& file, const Folder& folder, const std::string& name) override {
    RequirePlainName(name, Inside(folder, name));
    // The descriptor itself where the kernel allows it (Linux 6.10 on, or with the right
    // capability): no walk through /proc for every member.
    if (emptyPathLinks_.load(std::memory_order_relaxed)) {
      if (::linkat(Fd(file), "", Fd(folder), name.c_str(), AT_EMPTY_PATH) == 0)
        return LinkResult::Done;
      if (errno == EEXIST) return LinkResult::Exists;
      if (errno != ENOENT && errno != EPERM && errno != EINVAL)
        Fail("cannot name", Inside(folder, name));
      // A folder removed meanwhile fails the same way: it is not the kernel's lack.
      struct stat info;
      if (::fstat(Fd(folder), &info) == 0 && info.st_nlink == 0) {
        throw FileError("cannot name", Inside(folder, name), ErrorKind::Removed);
      }
      // Batchable reads this flag too, so clearing it also ends the use of the ring for later
      // lists.
      emptyPathLinks_.store(false, std::memory_order_relaxed);
    }
    const std::string proc = "/proc/self/fd/" + std::to_string(Fd(file));
    // The entry in /proc is itself a link. AT_SYMLINK_FOLLOW makes linkat name the open file
    // behind it and not the entry, which lies on another file system.
    if (::linkat(AT_FDCWD, proc.c_str(), Fd(folder), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return LinkResult::Done;
    }
    if (errno == EEXIST) return LinkResult::Exists;
    FailInside("cannot name", Inside(folder, name), Fd(folder));
  }

  std::int64_t SizeOf(const File& file) override {
    struct stat info;
    if (::fstat(Fd(file), &info) != 0) Fail("cannot inspect", file.Path());
    return info.st_size;
  }

  FileStamp StampOf(const Handle& handle) override {
    struct stat info;
    if (::fstat(Fd(handle), &info) != 0) Fail("cannot inspect", handle.Path());
    constexpr std::int64_t kBillion = 1000000000;
    // Times are kept in nanoseconds: 5 seconds and 7 nanoseconds become 5000000007. The time of
    // change is included because a program can set the time of modification back after writing,
    // while the time of change then moves on.
    return {.device = info.st_dev,
            .object = info.st_ino,
            .size = info.st_size,
            .modified = info.st_mtim.tv_sec * kBillion + info.st_mtim.tv_nsec,
            .changed = info.st_ctim.tv_sec * kBillion + info.st_ctim.tv_nsec};
  }

  // Goes on after short reads and interruptions, so a result below `length` means the end of the
  // file was reached. Callers rely on this to recognise a source cut short.
  std::size_t ReadAt(const File& file, std::int64_t offset, char* buffer,
                     std::size_t length) override {
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pread(Fd(file), buffer + done, length - done,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("cannot read", file.Path());
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  void WriteAt(const File& file, std::int64_t offset, const char* data,
               std::size_t length) override {
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pwrite(Fd(file), data + done, length - done,
                                 static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("cannot write", file.Path());
      }
      done += static_cast<std::size_t>(n);
    }
  }

  void CopyRange(const File& from, std::int64_t fromOffset, const File& to, std::int64_t toOffset,
                 std::int64_t length) override {
    // The kernel's copy moves or shares whole pages only where both ends line up on a page;
    // otherwise it shifts every byte, and costs more than a copy through a pipe, which moves
    // the source's pages in and copies each byte once on the way out.
    if ((fromOffset - toOffset) % PageSize() != 0) {
      // The pipe gives false only before anything was written, so the buffer can start from the
      // original offsets with the full length.
      if (length < kSpliceAtLeast || !CopyThroughPipe(from, fromOffset, to, toOffset, length)) {
        CopyThroughBuffer(*this, from, fromOffset, to, toOffset, length);
      }
      return;
    }
    // The kernel moves these two on by what it copied and leaves the files' own positions alone.
    // Together with `left` they say at any moment where a fallback has to go on.
    loff_t in = fromOffset;
    loff_t out = toOffset;
    std::int64_t left = length;
    while (left > 0) {
      const ssize_t n =
          ::copy_file_range(Fd(from), &in, Fd(to), &out,
                            static_cast<std::size_t>(std::min(left, kKernelCopyChunk)), 0);
      if (n > 0) {
        left -= n;
        continue;
      }
      if (n == 0) throw FileError("cannot read all of", from.Path(), ErrorKind::CutShort);
      if (errno == EINTR) continue;
      if (!KernelCopyUnavailable(errno)) Fail("cannot copy into", to.Path());
      // Goes on from the point reached and not from the start, as the kernel may have copied some
      // chunks before it refused one.
      CopyThroughBuffer(*this, from, in, to, out, left);
      return;
    }
  }

  void Truncate(const File& file, std::int64_t length) override {
    if (::ftruncate(Fd(file), static_cast<off_t>(length)) != 0) Fail("cannot cut", file.Path());
  }

  void Flush(const File& file) override {
    if (::fsync(Fd(file)) != 0) Fail("cannot flush", file.Path());
  }

  bool TryHold(const File& file) override {
    // flock, not a byte-range lock: it holds for the open file alone, as an OFD lock does,
    // but needs no descriptor open for writing, which a read-only archive does not give.
    while (::flock(Fd(file), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return false;
      // The file system has no locks to give. That counts as held, so the work goes ahead there
      // without one; false is kept for a file that another open holds.
      if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) return true;
      if (errno != EINTR) Fail("cannot hold", file.Path());
    }
    return true;
  }

  void KeepModeOf(const File& from, const File& to) override {
    struct stat info;
    if (::fstat(Fd(from), &info) != 0) Fail("cannot inspect", from.Path());
    // The owner first: changing it clears the set-id bits that the mode then gives back.
    if (::fchown(Fd(to), info.st_uid, info.st_gid) != 0 && errno != EPERM) {
      Fail("cannot give the owner to", to.Path());
    }
    if (::fchmod(Fd(to), info.st_mode & 07777) != 0) {
      Fail("cannot give the mode to", to.Path());
    }
  }

  void FlushFolder(const Folder& folder) override {
    if (::fsync(Fd(folder)) != 0) Fail("cannot flush", folder.Path());
  }

  void StartWriteBack(const File& file, std::int64_t offset, std::int64_t length) override {
    // Only a head start: whatever fails here fails again, and is reported, at the Flush.
    ::sync_file_range(Fd(file), static_cast<off_t>(offset), static_cast<off_t>(length),
                      SYNC_FILE_RANGE_WRITE);
  }

  // Tries the ring first and leaves to FinishCallByCall whatever the ring did not finish, which is
  // the whole list where no batch was made. The results always answer the files from the first one
  // on, without gaps, since the rest is found by counting them.
  std::vector<LinkResult> WriteNewFiles(const File& source, const FileStamp& unchanged,
                                        const Folder& folder, const std::vector<NewFile>& files,
                                        std::optional<FileError>& failure) override {
    std::vector<LinkResult> results;
    // One ring serves the instance, and one thread at a time may drive it. A thread that finds it
    // in use does not wait but writes its files call by call.
    std::unique_lock<std::mutex> lock(batchMutex_, std::try_to_lock);
    FileBatch* batch = lock.owns_lock() && Batchable(files) ? Batch() : nullptr;
    if (batch != nullptr) {
      // Where it fails, the call-by-call way after the batch says why.
      const auto sourceUnchanged = [&] {
        try {
          return StampOf(source) == unchanged;
        } catch (const FileError&) {
          return false;
        }
      };
      const std::span<const NewFile> all(files);
      // Lists longer than the batch takes are cut up: 1200 files go as 512, 512 and 176.
      for (std::size_t from = 0; from < files.size(); from += FileBatch::kMostFiles) {
        const auto chunk = all.subspan(from, std::min(FileBatch::kMostFiles, files.size() - from));
        const std::vector<LinkResult> got =
            batch->Write(Fd(source), Fd(folder), chunk, sourceUnchanged);
        results.insert(results.end(), got.begin(), got.end());
        // A short answer means a file went wrong. Going on with the next chunk would put its
        // results in the places of the files skipped here.
        if (got.size() < chunk.size()) break;
      }
    }
    FinishCallByCall(*this, source, unchanged, folder, files, results, failure);
    return results;
  }

  LinkResult Link(const Folder& folder, const std::string& existing,
                  const std::string& newName) override {
    RequirePlainName(newName, Inside(folder, newName));
    if (!features_.links) return LinkResult::Unsupported;
    if (::linkat(Fd(folder), existing.c_str(), Fd(folder), newName.c_str(), 0) == 0) {
      return LinkResult::Done;
    }
    if (errno == EEXIST) return LinkResult::Exists;
    // The file system has no hard links, or the file can take no more of them. The caller gets
    // Unsupported and no error, so that it can choose another way.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) return LinkResult::Unsupported;
    Fail("cannot link", Inside(folder, newName));
  }

  LinkResult RenameNoReplace(const Folder& folder, const std::string& from,
                             const std::string& to) override {
    RequirePlainName(to, Inside(folder, to));
    if (features_.renameNoReplace) {
      if (::renameat2(Fd(folder), from.c_str(), Fd(folder), to.c_str(), RENAME_NOREPLACE) == 0) {
        return LinkResult::Done;
      }
      if (errno == EEXIST) return LinkResult::Exists;
      // EINVAL means the file system does not know the flag and ENOSYS that the kernel lacks the
      // call; both lead to the way below. Other errors are real failures of the rename.
      if (errno != EINVAL && errno != ENOSYS) Fail("cannot rename", Inside(folder, from));
    }
    // No such flag on this file system: the best left is to look first.
    struct stat info;
    if (::fstatat(Fd(folder), to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
      return LinkResult::Exists;
    if (::renameat(Fd(folder), from.c_str(), Fd(folder), to.c_str()) != 0) {
      Fail("cannot rename", Inside(folder, from));
    }
    return LinkResult::Done;
  }

  void RenameReplace(const Folder& folder, const std::string& from,
                     const std::string& to) override {
    RequirePlainName(to, Inside(folder, to));
    if (::renameat(Fd(folder), from.c_str(), Fd(folder), to.c_str()) != 0) {
      Fail("cannot rename", Inside(folder, from));
    }
  }

  void Remove(const Folder& folder, const std::string& name) override {
    // With flags of 0 this removes files and links but not folders, and a link is removed itself,
    // not what it points to.
    if (::unlinkat(Fd(folder), name.c_str(), 0) != 0) Fail("cannot remove", Inside(folder, name));
  }

 private:
  // The batch names unnamed files through their descriptors, so it needs both.
  bool Batchable(const std::vector<NewFile>& files) const {
    // The last flag starts true where the feature is on, so a batch may be tried before it is
    // known whether the kernel names files by descriptor.
    return features_.batchedCalls && features_.unnamedFiles && files.size() >= 2 &&
           emptyPathLinks_.load(std::memory_order_relaxed) &&
           std::all_of(files.begin(), files.end(), [](const NewFile& file) {
             // One file that does not fit keeps the whole list off the ring. A bad name is not
             // reported here; that is left to the call-by-call way. The limit of 1 GiB is itself
             // allowed.
             return IsPlainName(file.name) && file.size >= 0 && file.size <= std::int64_t{1} << 30;
           });
  }

  // The ring, made on first use (and again in a child after fork); null where there is none.
  FileBatch* Batch() {
    // Callers hold batchMutex_. In a child after fork the copy inherited from the parent is
    // dropped and a ring of its own is made.
    if (batch_ && !batch_->MadeByThisProcess()) batch_.reset();
    if (!batch_) {
      batch_.emplace();
      batch_->onStep = hooks_.step;
      batch_->ringCallWorks = hooks_.ringCallWorks;
      batch_->crewSize = hooks_.crewSize;
    }
    // A batch whose ring is missing or failed stays in batch_, so later calls get null at once and
    // do not try to set up another.
    return batch_->Available() ? &*batch_ : nullptr;
  }

  // False, having copied nothing, where the files cannot be spliced.
  bool CopyThroughPipe(const File& from, std::int64_t fromOffset, const File& to,
                       std::int64_t toOffset, std::int64_t length) {
    // Each round moves up to 1 MiB from the source into the pipe and then empties the pipe into
    // the target before the next. The pipe is therefore empty at the top of the loop, and `left`
    // counts only bytes that have arrived.
    Pipe& pipe = ThreadPipe();
    if (!pipe.Open()) return false;
    loff_t in = fromOffset;
    loff_t out = toOffset;
    std::int64_t left = length;
    while (left > 0) {
      const ssize_t got = ::splice(
          Fd(from), &in, pipe.write, nullptr,
          static_cast<std::size_t>(std::min<std::int64_t>(left, kPipeSize)), SPLICE_F_MOVE);
      if (got < 0) {
        if (errno == EINTR) continue;
        // Kept before Reset, whose closes may change errno.
        const int code = errno;
        pipe.Reset();  // nothing is left in it that the next copy would take
        // `left` still equals `length` only while no round has finished, so nothing was written
        // and the caller may start over another way. After that, the same error has to be thrown.
        if (left == length && (code == EINVAL || code == ENOSYS)) return false;
        throw FileError("cannot read", from.Path(), KindOfSystemError(code), code);
      }
      if (got == 0) {
        // Thrown away with whatever it holds. The pipe outlives this call, and bytes left in it
        // would end up in the next file copied on this thread.
        pipe.Reset();
        throw FileError("cannot read all of", from.Path(), ErrorKind::CutShort);
      }
      for (ssize_t moved = 0; moved < got;) {
        const ssize_t put = ::splice(pipe.read, nullptr, Fd(to), &out,
                                     static_cast<std::size_t>(got - moved), SPLICE_F_MOVE);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
          // A result of 0 sets no errno, so an input/output error stands in for it.
          const int code = put < 0 ? errno : EIO;
          pipe.Reset();
          throw FileError("cannot write", to.Path(), KindOfSystemError(code), code);
        }
        moved += put;
      }
      left -= got;
    }
    return true;
  }

  // Both ends are open or both are -1. An open pipe is kept for the thread's next copy, so it must
  // be left empty or be Reset.
  struct Pipe {
    int read = -1;
    int write = -1;
    bool Open() {
      if (read >= 0) return true;
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) return false;
      read = ends[0];
      write = ends[1];
      ::fcntl(write, F_SETPIPE_SZ, static_cast<int>(kPipeSize));
      // The larger size is only asked for. If the system refuses it, the pipe keeps its own size,
      // and each splice moves less and the loop runs more often.
      return true;
    }
    void Reset() {
      if (read >= 0) ::close(read);
      if (write >= 0) ::close(write);
      read = write = -1;
    }
    ~Pipe() { Reset(); }
  };
  static Pipe& ThreadPipe() {
    // One for each thread, so copies running side by side need no lock and cannot mix their bytes.
    // It is closed when the thread ends.
    thread_local Pipe pipe;
    return pipe;
  }

  NativeFeatures features_;
  BatchHooks hooks_;
  // This flag and the next only ever go from true to false, so a refusal by the kernel is met once
  // or a few times and not on every call.
  std::atomic<bool> beneath_{true};
  std::atomic<bool> emptyPathLinks_{true};
  // Guards batch_, both its making and its use. It is only ever tried, never waited for.
  std::mutex batchMutex_;
  std::optional<FileBatch> batch_;  // made on first use
};

}  // namespace

FileSystem& NativeFileSystem() {
  // Made on the first call, which the language keeps to one thread, and shared by the whole
  // process from then on.
  static PosixFileSystem instance{NativeFeatures{}};
  return instance;
}

// Each instance has its own flags and ring, so features switched off here leave the shared one as
// it is.
std::unique_ptr<FileSystem> MakeNativeFileSystem(const NativeFeatures& features, BatchHooks hooks) {
  return std::make_unique<PosixFileSystem>(features, std::move(hooks));
}

}  // namespace quarnel
