#include "file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace quarnel {

FileError::FileError(const std::string& what, int code)
    : std::runtime_error(what + ": " + std::strerror(code)), code_(code) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor_ = other.Release();
  }
  return *this;
}

int File::Release() {
  const int descriptor = descriptor_;
  descriptor_ = -1;
  return descriptor;
}

void File::Close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

namespace {

constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;
constexpr std::int64_t kKernelCopyChunk = std::int64_t{1} << 30;

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw FileError(what + " " + path, errno);
}

PathKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::File;
  if (S_ISDIR(mode)) return PathKind::Folder;
  if (S_ISLNK(mode)) return PathKind::Link;
  return PathKind::Other;
}

PathKind KindOfEntry(int folder, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG: return PathKind::File;
    case DT_DIR: return PathKind::Folder;
    case DT_LNK:
    case DT_UNKNOWN: break;
    default: return PathKind::Other;
  }
  struct stat info;
  if (::fstatat(folder, entry.d_name, &info, 0) != 0) return PathKind::Other;
  const PathKind kind = KindOf(info.st_mode);
  return kind == PathKind::Link ? PathKind::Other : kind;
}

// Opening a FIFO or device for reading or writing could block or never end; only regular
// files are taken, checked on the open descriptor.
File RequireRegular(int descriptor, const std::string& path) {
  if (descriptor < 0) Fail("cannot open", path);
  File file(descriptor);
  struct stat info;
  if (::fstat(descriptor, &info) != 0) Fail("cannot inspect", path);
  if (!S_ISREG(info.st_mode)) throw FileError("not a regular file " + path, EINVAL);
  return file;
}

char* CopyBuffer() {
  thread_local std::unique_ptr<char[]> buffer(new char[kCopyBuffer]);
  return buffer.get();
}

bool KernelCopyUnavailable(int code) {
  return code == EXDEV || code == EINVAL || code == ENOSYS || code == EOPNOTSUPP ||
         code == EPERM || code == ETXTBSY || code == EBADF;
}

std::string ProcPathOf(const File& file) {
  return "/proc/self/fd/" + std::to_string(file.Descriptor());
}

std::int64_t PageSize() {
  static const std::int64_t size = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
  return size;
}

bool ProcFdAvailable() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

class PosixFileSystem final : public FileSystem {
 public:
  PathKind Probe(const std::string& path, bool followLink) override {
    struct stat info;
    const int rc = followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (rc != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return PathKind::None;
      // A dangling link followed: nothing to read or write there.
      if (followLink && errno == ELOOP) return PathKind::Other;
      Fail("cannot inspect", path);
    }
    return KindOf(info.st_mode);
  }

  bool MakeFolder(const std::string& path) override {
    return ::mkdir(path.c_str(), 0777) == 0;
  }

  std::vector<ListedEntry> List(const std::string& folder) override {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) Fail("cannot list", folder);
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    std::vector<ListedEntry> entries;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") {
        entries.push_back({std::string(name), KindOfEntry(::dirfd(dir), *entry)});
      }
      errno = 0;
    }
    if (errno != 0) Fail("cannot list", folder);
    return entries;
  }

  File OpenRead(const std::string& path) override {
    return RequireRegular(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), path);
  }

  File CreateOrReplace(const std::string& path) override {
    File file = RequireRegular(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666),
        path);
    if (::ftruncate(file.Descriptor(), 0) != 0) Fail("cannot empty", path);
    return file;
  }

  File CreateExclusive(const std::string& path) override {
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor < 0) {
      if (errno == EEXIST) return File();
      Fail("cannot create", path);
    }
    return File(descriptor);
  }

  File CreateUnnamed(const std::string& folder) override {
    if (!ProcFdAvailable()) return File();
    const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return File();
      Fail("cannot create a file in", folder);
    }
    return File(descriptor);
  }

  LinkResult NameUnnamed(const File& file, const std::string& path) override {
    if (::linkat(AT_FDCWD, ProcPathOf(file).c_str(), AT_FDCWD, path.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
      return LinkResult::Done;
    }
    if (errno == EEXIST) return LinkResult::Exists;
    Fail("cannot name", path);
  }

  File CreateLocked(const std::string& path) override {
    // Lock, then make sure the name still leads to the locked file: another writer may have
    // renamed it into place between our open and our lock.
    for (int attempt = 0; attempt < 8; ++attempt) {
      int descriptor =
          ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
      if (descriptor < 0 && errno == ELOOP) {
        // A link at our temporary name is replaced, never followed.
        if (::unlink(path.c_str()) != 0) Fail("cannot remove", path);
        continue;
      }
      File file = RequireRegular(descriptor, path);
      if (::flock(file.Descriptor(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return File();
        Fail("cannot lock", path);
      }
      struct stat opened, named;
      if (::fstat(file.Descriptor(), &opened) != 0) Fail("cannot inspect", path);
      if (::lstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) continue;
        Fail("cannot inspect", path);
      }
      if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) continue;
      if (::ftruncate(file.Descriptor(), 0) != 0) Fail("cannot empty", path);
      return file;
    }
    throw FileError("cannot hold " + path, EBUSY);
  }

  std::int64_t SizeOf(const File& file) override {
    struct stat info;
    if (::fstat(file.Descriptor(), &info) != 0) Fail("cannot inspect", "a file");
    return info.st_size;
  }

  std::size_t ReadAt(const File& file, std::int64_t offset, char* buffer,
                     std::size_t length) override {
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pread(file.Descriptor(), buffer + done, length - done,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("cannot read", "a file");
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
      const ssize_t n = ::pwrite(file.Descriptor(), data + done, length - done,
                                 static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("cannot write", "a file");
      }
      done += static_cast<std::size_t>(n);
    }
  }

  void CopyRange(const File& from, std::int64_t fromOffset, const File& to,
                 std::int64_t toOffset, std::int64_t length) override {
    // The kernel's copy moves or shares whole pages only where both ends line up on a page;
    // otherwise it shifts every byte, and costs more than a copy through one buffer.
    if ((fromOffset - toOffset) % PageSize() != 0) {
      CopyThroughBuffer(from, fromOffset, to, toOffset, length);
      return;
    }
    loff_t in = fromOffset;
    loff_t out = toOffset;
    std::int64_t left = length;
    while (left > 0) {
      const ssize_t n = ::copy_file_range(from.Descriptor(), &in, to.Descriptor(), &out,
                                          static_cast<std::size_t>(std::min(left, kKernelCopyChunk)), 0);
      if (n > 0) {
        left -= n;
        continue;
      }
      if (n == 0) throw FileError("source ended early", ENODATA);
      if (errno == EINTR) continue;
      if (!KernelCopyUnavailable(errno)) Fail("cannot copy", "a file");
      CopyThroughBuffer(from, in, to, out, left);
      return;
    }
  }

  void Flush(const File& file) override {
    if (::fsync(file.Descriptor()) != 0) Fail("cannot flush", "a file");
  }

  void FlushFolder(const std::string& folder) override {
    File dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen()) Fail("cannot open", folder);
    if (::fsync(dir.Descriptor()) != 0) Fail("cannot flush", folder);
  }

  LinkResult Link(const std::string& existing, const std::string& newName) override {
    if (::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, newName.c_str(), 0) == 0) {
      return LinkResult::Done;
    }
    if (errno == EEXIST) return LinkResult::Exists;
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) return LinkResult::Unsupported;
    Fail("cannot link", newName);
  }

  LinkResult RenameNoReplace(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return LinkResult::Done;
    }
    if (errno == EEXIST) return LinkResult::Exists;
    if (errno != EINVAL && errno != ENOSYS) Fail("cannot rename", from);
    // No such flag on this file system: the best left is to look first.
    struct stat info;
    if (::lstat(to.c_str(), &info) == 0) return LinkResult::Exists;
    if (::rename(from.c_str(), to.c_str()) != 0) Fail("cannot rename", from);
    return LinkResult::Done;
  }

  void RenameReplace(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) Fail("cannot rename", from);
  }

  void Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) Fail("cannot remove", path);
  }

 private:
  void CopyThroughBuffer(const File& from, std::int64_t fromOffset, const File& to,
                         std::int64_t toOffset, std::int64_t length) {
    char* buffer = CopyBuffer();
    while (length > 0) {
      const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(length, kCopyBuffer));
      const std::size_t got = ReadAt(from, fromOffset, buffer, chunk);
      if (got == 0) throw FileError("source ended early", ENODATA);
      WriteAt(to, toOffset, buffer, got);
      fromOffset += static_cast<std::int64_t>(got);
      toOffset += static_cast<std::int64_t>(got);
      length -= static_cast<std::int64_t>(got);
    }
  }
};

}  // namespace

FileSystem& NativeFileSystem() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace quarnel
