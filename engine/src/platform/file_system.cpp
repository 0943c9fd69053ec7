/*
 * Holds the parts of the disk layer that are the same on each system: the wording of errors, the
 * ownership of native handles, staging names, and the checking and copying of a source. Failures
 * leave as FileError, whose text is fixed when it is built. The checks compare a stamp taken
 * earlier with one taken now, so the earlier one must date from before the reading it vouches for.
 * FinishCallByCall goes on after a platform's batch, with the number of results as its starting
 * point.
 */
#include "quarnel/file_system.h"
#include "disk_helpers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>

namespace quarnel {

namespace {

// The thrower's own words win, then the system's text for a native code; the kind's text serves
// where that code is 0.
std::string Message(const std::string& operation, const std::string& path, ErrorKind kind,
                    int nativeCode, const std::string& words) {
  if (!words.empty()) return operation + " " + path + ": " + words;
  return operation + " " + path + ": " +
         (nativeCode != 0 ? SystemErrorText(nativeCode) : KindText(kind));
}

}  // namespace

const char* KindText(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotFound: return "No such file or folder";
    case ErrorKind::Exists: return "Something of that name is already there";
    case ErrorKind::NoSpace: return "No space left on the disk";
    case ErrorKind::ReadOnly: return "The disk is read-only";
    case ErrorKind::Permission: return "Permission denied";
    case ErrorKind::TooLong: return "The name is too long";
    case ErrorKind::NotRegular: return "not a regular file";
    case ErrorKind::NotFolder: return "not a folder";
    case ErrorKind::Link: return "a link, which is not followed";
    case ErrorKind::CutShort: return "the file was cut short while it was read";
    case ErrorKind::Changed: return "the file changed while it was read";
    case ErrorKind::Removed: return "the folder was removed";
    case ErrorKind::Busy: return "in use by another program";
    case ErrorKind::BadName: return "not a plain name inside the folder";
    case ErrorKind::IO: return "Input/output error";
    case ErrorKind::Other: break;
  }
  return "unknown failure";
}

// The base class is initialised before the members, so Message reads the strings before they are
// moved from.
FileError::FileError(std::string operation, std::string path, ErrorKind kind, int nativeCode,
                     std::string words)
    : std::runtime_error(Message(operation, path, kind, nativeCode, words)),
      operation_(std::move(operation)),
      path_(std::move(path)),
      kind_(kind),
      nativeCode_(nativeCode),
      words_(std::move(words)) {}

FileError FileError::Concerning(std::string path) const {
  return FileError(operation_, std::move(path), kind_, nativeCode_, words_);
}

// The handle held so far is closed before the other's is taken; without the self check, a move
// onto itself would close the handle it should keep.
Handle& Handle::operator=(Handle&& other) noexcept {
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

namespace {

constexpr std::string_view kStagingPrefix = ".quarnel-";
constexpr std::string_view kStagingSuffix = ".part";
constexpr std::size_t kStagingDigits = 16;

}  // namespace

// A prefix of 9 characters, 16 digits and a suffix of 5 make 30 in all. The length is tested
// first, so the substr below cuts out exactly the digits. Capital digits are refused; the makers
// of these names write small ones.
bool IsStagingName(std::string_view name) {
  if (name.size() != kStagingPrefix.size() + kStagingDigits + kStagingSuffix.size() ||
      !name.starts_with(kStagingPrefix) || !name.ends_with(kStagingSuffix)) {
    return false;
  }
  const std::string_view digits = name.substr(kStagingPrefix.size(), kStagingDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string FreshDigits() {
  static std::atomic<unsigned> counter{0};
  static const unsigned long long seed =
      std::random_device{}() ^
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The seed stays fixed for the process while the counter moves on by one, so successive calls
  // differ. The disk is not consulted: a name already taken shows only when the file is created.
  const unsigned long long value = seed * 0x9E3779B97F4A7C15ull + counter.fetch_add(1);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  for (int shift = 60; shift >= 0; shift -= 4) digits += kDigits[(value >> shift) & 0xF];
  return digits;
}

std::string FreshStagingName() {
  return std::string(kStagingPrefix).append(FreshDigits()).append(kStagingSuffix);
}

// The result depends on the archive's name alone, so a later run arrives at the same one. Small
// ASCII letters are raised first, so "Data" and "DATA" share a name. Its shape is one
// IsStagingName accepts.
std::string LeftoverName(std::string_view archiveName) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (char c : archiveName) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name(kStagingPrefix);
  for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 0xF];
  return name.append(kStagingSuffix);
}

namespace {

void RequireSame(const File& file, const FileStamp& now, const FileStamp& unchanged) {
  if (now == unchanged) return;
  // Against an earlier size of 1000, a size of 900 now is CutShort; 1100, or 1000 with another
  // difference in the stamp, is Changed.
  const ErrorKind kind = now.size < unchanged.size ? ErrorKind::CutShort : ErrorKind::Changed;
  throw FileError("cannot read all of", file.Path(), kind);
}

}  // namespace

void CheckUnchanged(FileSystem& fs, const File& file, const FileStamp& unchanged) {
  RequireSame(file, fs.StampOf(file), unchanged);
}

void CheckContentUnchanged(FileSystem& fs, const File& file, const FileStamp& unchanged) {
  RequireSame(file, fs.ContentStampOf(file), unchanged);
}

void FinishCallByCall(FileSystem& fs, const File& source, const FileStamp& unchanged,
                      const Folder& folder, const std::vector<NewFile>& files,
                      std::vector<LinkResult>& results, std::optional<FileError>& failure) {
  if (results.size() >= files.size()) return;
  const std::vector<NewFile> rest(files.begin() + static_cast<std::ptrdiff_t>(results.size()),
                                  files.end());
  // The qualified call runs the base class's version even where fs overrides it. An override that
  // ends by calling this function would otherwise call itself without end.
  const std::vector<LinkResult> more =
      fs.FileSystem::WriteNewFiles(source, unchanged, folder, rest, failure);
  results.insert(results.end(), more.begin(), more.end());
}

void CopyThroughBuffer(FileSystem& fs, const File& from, std::int64_t fromOffset, const File& to,
                       std::int64_t toOffset, std::int64_t length) {
  constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;
  thread_local std::unique_ptr<char[]> buffer(new char[kCopyBuffer]);
  while (length > 0) {
    const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(length, kCopyBuffer));
    const std::size_t got = fs.ReadAt(from, fromOffset, buffer.get(), chunk);
    if (got == 0) throw FileError("cannot read all of", from.Path(), ErrorKind::CutShort);
    // Only what was read is written, and both offsets move by that much, so a short read just
    // means another round. With full reads, 2.5 MiB takes rounds of 1, 1 and 0.5 MiB.
    fs.WriteAt(to, toOffset, buffer.get(), got);
    fromOffset += static_cast<std::int64_t>(got);
    toOffset += static_cast<std::int64_t>(got);
    length -= static_cast<std::int64_t>(got);
  }
}

}  // namespace quarnel
