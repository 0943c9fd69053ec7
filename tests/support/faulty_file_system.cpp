/*
 * Passes file-system calls on to a real FileSystem once Hit has counted and recorded them, run the
 * test's hook and perhaps thrown instead. Hit comes first in each method here, so an injected
 * failure leaves the disk as it was before that call. A pretended size is set by path, tied to the
 * native handle in OpenRead, and looked up by handle in SizeOf, StampOf and CopyRange, so it must
 * be set before the file is opened.
 */
#include "faulty_file_system.h"

#include <cerrno>

namespace quarnel::testing {

void FaultyFileSystem::Hit(const char* name, const std::string& path) {
  // Calls of other names leave before the count, so they are not recorded and do not reach onCall
  // either.
  if (!only_.empty() && only_ != name) return;
  ++calls_;
  names_.emplace_back(name);
  if (onCall) onCall(name);
  // With failAt_ 3, calls 1 and 2 pass and 3 throws; 4 passes again unless sticky_. The test for
  // zero matters with sticky_, where every count would be greater than 0.
  if (failAt_ > 0 && (calls_ == failAt_ || (sticky_ && calls_ > failAt_))) {
    failed_ = true;
    throw FileError(std::string("injected failure of ") + name, path, ErrorKind::IO);
  }
}

Folder FaultyFileSystem::OpenFolder(const std::string& path) {
  Hit("OpenFolder");
  return real_.OpenFolder(path);
}
Folder FaultyFileSystem::OpenSubfolder(const Folder& parent,
                                       const std::vector<std::string>& parts) {
  Hit("OpenSubfolder");
  return real_.OpenSubfolder(parent, parts);
}
bool FaultyFileSystem::MakeFolder(const Folder& parent, const std::string& name) {
  Hit("MakeFolder");
  return real_.MakeFolder(parent, name);
}
PathKind FaultyFileSystem::Probe(const Folder& folder, const std::string& name, bool followLink) {
  Hit("Probe");
  return real_.Probe(folder, name, followLink);
}
void FaultyFileSystem::List(const Folder& folder,
                            const std::function<void(const ListedEntry&)>& visit) {
  Hit("List");
  ListedEntry padded{"padding0000000", PathKind::File};
  for (std::size_t i = 1; i <= padding_; ++i) {
    // Digits go in from the right over the zeros: 42 gives "padding0000042". One buffer serves all
    // the names because i only grows, so a number covers every digit of the one before. Seven
    // digits hold counts up to 9999999.
    for (std::size_t at = padded.name.size(), n = i; n != 0; n /= 10)
      padded.name[--at] = static_cast<char>('0' + n % 10);
    visit(padded);
  }
  if (!scramble_) {
    real_.List(folder, visit);
  } else {
    std::vector<ListedEntry> entries;
    // The order can be reversed only once the whole listing is known, so visit runs after the real
    // listing has ended. The padding names still come first, in rising order.
    real_.List(folder, [&](const ListedEntry& entry) { entries.push_back(entry); });
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) visit(*entry);
  }
}
File FaultyFileSystem::OpenRead(const std::string& path) {
  Hit("OpenRead");
  File file = real_.OpenRead(path);
  // A stale entry would give this file the pretended size of a closed one that had the same
  // number.
  pretendOpen_.erase(file.Native());  // numbers are reused once closed
  return file;
}
File FaultyFileSystem::OpenRead(const Folder& folder, const std::string& name) {
  Hit("OpenRead");
  File file = real_.OpenRead(folder, name);
  // A file that did not open has no handle to tie a size to.
  if (!file.IsOpen()) return file;
  pretendOpen_.erase(file.Native());
  // The key is the path the opened file reports, so PretendSize must be given that same spelling.
  const auto pretend = pretend_.find(file.Path());
  if (pretend != pretend_.end()) pretendOpen_[file.Native()] = pretend->second;
  return file;
}
File FaultyFileSystem::CreateExclusive(const Folder& folder, const std::string& name) {
  Hit("CreateExclusive");
  return real_.CreateExclusive(folder, name);
}
File FaultyFileSystem::CreateUnnamed(const Folder& folder) {
  Hit("CreateUnnamed");
  // Still counted and open to injected failure, since Hit has already run.
  if (withoutLinks_) return File();
  return real_.CreateUnnamed(folder);
}
LinkResult FaultyFileSystem::NameUnnamed(const File& file, const Folder& folder,
                                         const std::string& name) {
  Hit("NameUnnamed");
  return real_.NameUnnamed(file, folder, name);
}
std::int64_t FaultyFileSystem::SizeOf(const File& file) {
  Hit("SizeOf");
  const auto pretend = pretendOpen_.find(file.Native());
  return pretend != pretendOpen_.end() ? pretend->second : real_.SizeOf(file);
}
FileStamp FaultyFileSystem::StampOf(const Handle& handle) {
  Hit("StampOf");
  FileStamp stamp = real_.StampOf(handle);
  const auto pretend = pretendOpen_.find(handle.Native());
  // Only the size is replaced, to agree with SizeOf; the rest of the stamp is the real file's.
  if (pretend != pretendOpen_.end()) stamp.size = pretend->second;
  return stamp;
}
std::size_t FaultyFileSystem::ReadAt(const File& file, std::int64_t offset, char* buffer,
                                     std::size_t length) {
  Hit("ReadAt");
  // A read that Hit makes fail does not reach onRead.
  if (onRead) onRead("ReadAt", file.Path());
  return real_.ReadAt(file, offset, buffer, length);
}
void FaultyFileSystem::WriteAt(const File& file, std::int64_t offset, const char* data,
                               std::size_t length) {
  Hit("WriteAt", file.Path());
  real_.WriteAt(file, offset, data, length);
}
void FaultyFileSystem::Truncate(const File& file, std::int64_t length) {
  Hit("Truncate", file.Path());
  real_.Truncate(file, length);
}
void FaultyFileSystem::CopyRange(const File& from, std::int64_t fromOffset, const File& to,
                                 std::int64_t toOffset, std::int64_t length) {
  Hit("CopyRange", to.Path());
  if (onRead) onRead("CopyRange", from.Path());
  if (pretendOpen_.count(from.Native()) != 0) {
    // One zero byte, the literal's terminator, goes to the last place of the range: toOffset 100
    // and length 50 write at 149, so the target reaches at least 150 bytes. Length 0 must write
    // nothing, as the place would fall before toOffset. Going to real_ directly keeps this write
    // out of the call count.
    if (length > 0) real_.WriteAt(to, toOffset + length - 1, "", 1);
    return;
  }
  real_.CopyRange(from, fromOffset, to, toOffset, length);
}
void FaultyFileSystem::Flush(const File& file) {
  Hit("Flush", file.Path());
  real_.Flush(file);
}
bool FaultyFileSystem::TryHold(const File& file) {
  Hit("TryHold", file.Path());
  return real_.TryHold(file);
}
void FaultyFileSystem::KeepModeOf(const File& from, const File& to) {
  Hit("KeepModeOf", to.Path());
  real_.KeepModeOf(from, to);
}
void FaultyFileSystem::FlushFolder(const Folder& folder) {
  Hit("FlushFolder");
  real_.FlushFolder(folder);
}
LinkResult FaultyFileSystem::Link(const Folder& folder, const std::string& existing,
                                  const std::string& newName) {
  Hit("Link");
  if (withoutLinks_) return LinkResult::Unsupported;
  return real_.Link(folder, existing, newName);
}
LinkResult FaultyFileSystem::RenameNoReplace(const Folder& folder, const std::string& from,
                                             const std::string& to) {
  Hit("RenameNoReplace");
  return real_.RenameNoReplace(folder, from, to);
}
void FaultyFileSystem::RenameReplace(const Folder& folder, const std::string& from,
                                     const std::string& to) {
  Hit("RenameReplace");
  real_.RenameReplace(folder, from, to);
}
void FaultyFileSystem::Remove(const Folder& folder, const std::string& name) {
  Hit("Remove");
  real_.Remove(folder, name);
}

}  // namespace quarnel::testing
