// The real disk, except that the Nth call (and, if sticky, every later one) fails.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "file_system.h"

namespace quarnel::testing {

class FaultyFileSystem final : public FileSystem {
 public:
  // failAt 0 fails nothing; calls are counted from 1.
  explicit FaultyFileSystem(int failAt = 0, bool sticky = false)
      : failAt_(failAt), sticky_(sticky) {}

  // Fail only calls of this name ("Link", "RenameReplace", ...), counted among themselves.
  void OnlyCalls(std::string name) { only_ = std::move(name); }
  // Behave like FAT: no links and no unnamed files.
  void WithoutLinks() { withoutLinks_ = true; }
  // Files opened for reading at `path` report `size` and copy as a hole of that length, so
  // the 32-bit limits can be met without writing gigabytes.
  void PretendSize(const std::string& path, std::int64_t size) { pretend_[path] = size; }
  // Runs before every counted call, with its name: a test's way in while an operation runs.
  std::function<void(const char*)> onCall;
  int Calls() const { return calls_; }
  bool Failed() const { return failed_; }
  const std::vector<std::string>& CallNames() const { return names_; }

  PathKind Probe(const std::string& path, bool followLink) override;
  bool MakeFolder(const std::string& path) override;
  std::vector<ListedEntry> List(const std::string& folder) override;
  File OpenRead(const std::string& path) override;
  File CreateOrReplace(const std::string& path) override;
  File CreateExclusive(const std::string& path) override;
  File CreateUnnamed(const std::string& folder) override;
  LinkResult NameUnnamed(const File& file, const std::string& path) override;
  File CreateLocked(const std::string& path) override;
  std::int64_t SizeOf(const File& file) override;
  std::size_t ReadAt(const File& file, std::int64_t offset, char* buffer,
                     std::size_t length) override;
  void WriteAt(const File& file, std::int64_t offset, const char* data,
               std::size_t length) override;
  void CopyRange(const File& from, std::int64_t fromOffset, const File& to,
                 std::int64_t toOffset, std::int64_t length) override;
  void Flush(const File& file) override;
  void FlushFolder(const std::string& folder) override;
  LinkResult Link(const std::string& existing, const std::string& newName) override;
  LinkResult RenameNoReplace(const std::string& from, const std::string& to) override;
  void RenameReplace(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;

 private:
  void Hit(const char* name);

  int failAt_;
  bool sticky_;
  std::string only_;
  int calls_ = 0;
  bool failed_ = false;
  bool withoutLinks_ = false;
  std::map<std::string, std::int64_t> pretend_;
  std::map<int, std::int64_t> pretendOpen_;  // by descriptor
  std::vector<std::string> names_;
  FileSystem& real_ = NativeFileSystem();
};

}  // namespace quarnel::testing
