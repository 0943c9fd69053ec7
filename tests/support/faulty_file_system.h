// The real disk, except that the Nth call (and, if sticky, every later one) fails.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "quarnel/file_system.h"

namespace quarnel::testing {

class FaultyFileSystem final : public FileSystem {
 public:
  // failAt 0 fails nothing; calls are counted from 1.
  explicit FaultyFileSystem(int failAt = 0, bool sticky = false,
                            FileSystem& real = NativeFileSystem())
      : failAt_(failAt), sticky_(sticky), real_(real) {}

  // Fail only calls of this name ("Link", "RenameReplace", ...), counted among themselves.
  void OnlyCalls(std::string name) { only_ = std::move(name); }
  // Behave like FAT: no links and no unnamed files.
  void WithoutLinks() { withoutLinks_ = true; }
  // List every folder in another order than the disk's (its entries reversed), as another
  // machine's disk may.
  void ScrambleListings() { scramble_ = true; }
  // Every listing begins with `count` names of files that are not there ("padding0000001",
  // ...), as a folder of that many names would, without making them.
  void PadListings(std::size_t count) { padding_ = count; }
  // Files opened for reading at `path` report `size` and copy as a hole of that length, so
  // the 32-bit limits can be met without writing gigabytes.
  void PretendSize(const std::string& path, std::int64_t size) { pretend_[path] = size; }
  // Runs before every counted call, with its name: a test's way in while an operation runs.
  std::function<void(const char*)> onCall;
  // Runs before every read of a file ("ReadAt", or "CopyRange" from it), with its path.
  std::function<void(const char* call, const std::string& path)> onRead;
  int Calls() const { return calls_; }
  bool Failed() const { return failed_; }
  const std::vector<std::string>& CallNames() const { return names_; }

  Folder OpenFolder(const std::string& path) override;
  Folder OpenSubfolder(const Folder& parent, const std::vector<std::string>& parts) override;
  bool MakeFolder(const Folder& parent, const std::string& name) override;
  PathKind Probe(const Folder& folder, const std::string& name, bool followLink) override;
  void List(const Folder& folder, const std::function<void(const ListedEntry&)>& visit) override;
  File OpenRead(const std::string& path) override;
  File OpenRead(const Folder& folder, const std::string& name) override;
  File CreateExclusive(const Folder& folder, const std::string& name) override;
  File CreateUnnamed(const Folder& folder) override;
  LinkResult NameUnnamed(const File& file, const Folder& folder, const std::string& name) override;
  std::int64_t SizeOf(const File& file) override;
  FileStamp StampOf(const Handle& handle) override;
  std::size_t ReadAt(const File& file, std::int64_t offset, char* buffer,
                     std::size_t length) override;
  void WriteAt(const File& file, std::int64_t offset, const char* data,
               std::size_t length) override;
  void Truncate(const File& file, std::int64_t length) override;
  void CopyRange(const File& from, std::int64_t fromOffset, const File& to, std::int64_t toOffset,
                 std::int64_t length) override;
  void Flush(const File& file) override;
  void FlushFolder(const Folder& folder) override;
  bool TryHold(const File& file) override;
  Naming BeginNaming(const File& held) override { return real_.BeginNaming(held); }
  void EndNaming(const Naming& naming) override { real_.EndNaming(naming); }
  void KeepModeOf(const File& from, const File& to) override;
  LinkResult Link(const Folder& folder, const std::string& existing,
                  const std::string& newName) override;
  LinkResult RenameNoReplace(const Folder& folder, const std::string& from,
                             const std::string& to) override;
  void RenameReplace(const Folder& folder, const std::string& from, const std::string& to) override;
  void Remove(const Folder& folder, const std::string& name) override;

 private:
  // An injected failure names the file the call was to write, as a real one would.
  void Hit(const char* name, const std::string& path = "a test");

  int failAt_;
  bool sticky_;
  std::string only_;
  int calls_ = 0;
  bool failed_ = false;
  bool withoutLinks_ = false;
  bool scramble_ = false;
  std::size_t padding_ = 0;
  std::map<std::string, std::int64_t> pretend_;
  std::map<NativeHandle, std::int64_t> pretendOpen_;
  std::vector<std::string> names_;
  FileSystem& real_;
};

}  // namespace quarnel::testing
