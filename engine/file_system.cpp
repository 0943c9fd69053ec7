/*
 * Keeps each native handle with a single owner and builds copying and file creation on the virtual
 * FileSystem calls. WriteNewFiles takes one file at a time: it stages it, fills it through
 * CopyRange and only then names it, so a failed copy never gets the name. CopyThroughBuffer needs
 * nothing but ReadAt and WriteAt. Failures travel as FileError, which WriteNewFiles hands back as
 * a value.
 */
#include "file_system.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>

#include "staged_file.h"

namespace quarnel {

FileError::FileError(const std::string& operation, const std::string& path, int code)
    : std::runtime_error(operation + " " + path + ": " + SystemErrorText(code)),
      path_(path),
      code_(code) {}

Handle& Handle::operator=(Handle&& other) noexcept {
  // Moving onto itself would close the handle it is meant to keep.
  if (this != &other) {
    Close();
    handle_ = other.Release();
    path_ = std::move(other.path_);
  }
  return *this;
}

NativeHandle Handle::Release() {
  const NativeHandle handle = handle_;
  handle_ = kNoHandle;
  return handle;
}

void Handle::Close() {
  if (handle_ != kNoHandle) CloseNativeHandle(handle_);
  handle_ = kNoHandle;
}

std::string FreshStagingName() {
  static std::atomic<unsigned> counter{0};
  static const unsigned long long seed =
      std::random_device{}() ^
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The seed is fixed for the process; the atomic counter sets calls apart, across threads too.
  const unsigned long long value = seed * 0x9E3779B97F4A7C15ull + counter.fetch_add(1);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name = ".quarnel-";
  for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(value >> shift) & 0xF];
  return name + ".part";
}

void CopyThroughBuffer(FileSystem& fs, const File& from, std::int64_t fromOffset, const File& to,
                       std::int64_t toOffset, std::int64_t length) {
  constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;
  // Allocated once for each thread and reused by its later copies.
  thread_local std::unique_ptr<char[]> buffer(new char[kCopyBuffer]);
  while (length > 0) {
    const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(length, kCopyBuffer));
    const std::size_t got = fs.ReadAt(from, fromOffset, buffer.get(), chunk);
    // Without this a source that ends early would loop forever, as length would stop shrinking.
    if (got == 0) throw FileError("cannot read all of", from.Path(), ENODATA);
    fs.WriteAt(to, toOffset, buffer.get(), got);
    fromOffset += static_cast<std::int64_t>(got);
    toOffset += static_cast<std::int64_t>(got);
    length -= static_cast<std::int64_t>(got);
  }
}

std::vector<LinkResult> FileSystem::WriteNewFiles(const File& source, const Folder& folder,
                                                  const std::vector<NewFile>& files,
                                                  std::optional<FileError>& failure) {
  std::vector<LinkResult> results;
  results.reserve(files.size());
  for (const NewFile& file : files) {
    try {
      StagedFile staged(*this, folder);
      CopyRange(source, file.offset, staged.Get(), 0, file.size);
      results.push_back(staged.NameNoReplace(file.name) ? LinkResult::Done : LinkResult::Exists);
    } catch (const FileError& error) {
      // The size of results is then the failed file's index: if the third fails, two results come
      // back.
      failure = error;
      break;
    }
  }
  return results;
}

}  // namespace quarnel
