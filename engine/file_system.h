// The engine's only door to the disk. Tests put a layer of their own in its place to make any
// call fail, so every failure path can be tried without root tricks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarnel {

class FileError : public std::runtime_error {
 public:
  FileError(const std::string& what, int code);
  int Code() const { return code_; }

 private:
  int code_;
};

// An open file; closes itself.
class File {
 public:
  File() = default;
  explicit File(int descriptor) : descriptor_(descriptor) {}
  File(File&& other) noexcept : descriptor_(other.Release()) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  bool IsOpen() const { return descriptor_ >= 0; }
  int Descriptor() const { return descriptor_; }
  int Release();
  void Close();

 private:
  int descriptor_ = -1;
};

enum class PathKind { None, File, Folder, Link, Other };

struct ListedEntry {
  std::string name;
  PathKind kind;  // after following a link: File, Folder or Other (a dangling link is Other)
};

enum class LinkResult { Done, Exists, Unsupported };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // What stands at the path; a link is reported as Link unless followLink.
  virtual PathKind Probe(const std::string& path, bool followLink) = 0;
  // One level; false when it could not be made.
  virtual bool MakeFolder(const std::string& path) = 0;
  // The folder's entries in the order the file system returns them, "." and ".." left out.
  virtual std::vector<ListedEntry> List(const std::string& folder) = 0;

  // Regular files only, following links.
  virtual File OpenRead(const std::string& path) = 0;
  // Creates the file or empties the one there; never writes through a link.
  virtual File CreateOrReplace(const std::string& path) = 0;
  // Not open when anything, a dangling link included, already stands at the path.
  virtual File CreateExclusive(const std::string& path) = 0;
  // A file with no name yet in `folder`; not open when the file system offers none.
  virtual File CreateUnnamed(const std::string& folder) = 0;
  // Gives an unnamed file its name; Exists when something stands there already.
  virtual LinkResult NameUnnamed(const File& file, const std::string& path) = 0;
  // Opens or creates the file and holds it for this writer alone, then empties it. Not open
  // when another writer holds it. Never follows a link at the path.
  virtual File CreateLocked(const std::string& path) = 0;

  virtual std::int64_t SizeOf(const File& file) = 0;
  // Up to `length` bytes; fewer only at the end of the file.
  virtual std::size_t ReadAt(const File& file, std::int64_t offset, char* buffer,
                             std::size_t length) = 0;
  virtual void WriteAt(const File& file, std::int64_t offset, const char* data,
                       std::size_t length) = 0;
  // Exactly `length` bytes, in the kernel where it can; fails when the source ends early.
  virtual void CopyRange(const File& from, std::int64_t fromOffset, const File& to,
                         std::int64_t toOffset, std::int64_t length) = 0;
  virtual void Flush(const File& file) = 0;
  virtual void FlushFolder(const std::string& folder) = 0;

  // A second name for a file; Unsupported where the file system has no links.
  virtual LinkResult Link(const std::string& existing, const std::string& newName) = 0;
  // Fails with Exists rather than replace what stands at `to`.
  virtual LinkResult RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // Replaces `to` in one step.
  virtual void RenameReplace(const std::string& from, const std::string& to) = 0;
  virtual void Remove(const std::string& path) = 0;
};

// The real disk.
FileSystem& NativeFileSystem();

}  // namespace quarnel
