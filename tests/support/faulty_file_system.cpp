#include "faulty_file_system.h"

#include <cerrno>

namespace quarnel::testing {

void FaultyFileSystem::Hit(const char* name) {
  if (!only_.empty() && only_ != name) return;
  ++calls_;
  names_.emplace_back(name);
  if (onCall) onCall(name);
  if (failAt_ > 0 && (calls_ == failAt_ || (sticky_ && calls_ > failAt_))) {
    failed_ = true;
    throw FileError(std::string("injected failure of ") + name, EIO);
  }
}

PathKind FaultyFileSystem::Probe(const std::string& path, bool followLink) {
  Hit("Probe");
  return real_.Probe(path, followLink);
}
bool FaultyFileSystem::MakeFolder(const std::string& path) {
  Hit("MakeFolder");
  return real_.MakeFolder(path);
}
std::vector<ListedEntry> FaultyFileSystem::List(const std::string& folder) {
  Hit("List");
  return real_.List(folder);
}
File FaultyFileSystem::OpenRead(const std::string& path) {
  Hit("OpenRead");
  File file = real_.OpenRead(path);
  pretendOpen_.erase(file.Descriptor());  // numbers are reused once closed
  const auto pretend = pretend_.find(path);
  if (pretend != pretend_.end()) pretendOpen_[file.Descriptor()] = pretend->second;
  return file;
}
File FaultyFileSystem::CreateOrReplace(const std::string& path) {
  Hit("CreateOrReplace");
  return real_.CreateOrReplace(path);
}
File FaultyFileSystem::CreateExclusive(const std::string& path) {
  Hit("CreateExclusive");
  return real_.CreateExclusive(path);
}
File FaultyFileSystem::CreateUnnamed(const std::string& folder) {
  Hit("CreateUnnamed");
  if (withoutLinks_) return File();
  return real_.CreateUnnamed(folder);
}
LinkResult FaultyFileSystem::NameUnnamed(const File& file, const std::string& path) {
  Hit("NameUnnamed");
  return real_.NameUnnamed(file, path);
}
File FaultyFileSystem::CreateLocked(const std::string& path) {
  Hit("CreateLocked");
  return real_.CreateLocked(path);
}
std::int64_t FaultyFileSystem::SizeOf(const File& file) {
  Hit("SizeOf");
  const auto pretend = pretendOpen_.find(file.Descriptor());
  return pretend != pretendOpen_.end() ? pretend->second : real_.SizeOf(file);
}
std::size_t FaultyFileSystem::ReadAt(const File& file, std::int64_t offset, char* buffer,
                                     std::size_t length) {
  Hit("ReadAt");
  return real_.ReadAt(file, offset, buffer, length);
}
void FaultyFileSystem::WriteAt(const File& file, std::int64_t offset, const char* data,
                               std::size_t length) {
  Hit("WriteAt");
  real_.WriteAt(file, offset, data, length);
}
void FaultyFileSystem::CopyRange(const File& from, std::int64_t fromOffset, const File& to,
                                 std::int64_t toOffset, std::int64_t length) {
  Hit("CopyRange");
  if (pretendOpen_.count(from.Descriptor()) != 0) {
    if (length > 0) real_.WriteAt(to, toOffset + length - 1, "", 1);
    return;
  }
  real_.CopyRange(from, fromOffset, to, toOffset, length);
}
void FaultyFileSystem::Flush(const File& file) {
  Hit("Flush");
  real_.Flush(file);
}
void FaultyFileSystem::FlushFolder(const std::string& folder) {
  Hit("FlushFolder");
  real_.FlushFolder(folder);
}
LinkResult FaultyFileSystem::Link(const std::string& existing, const std::string& newName) {
  Hit("Link");
  if (withoutLinks_) return LinkResult::Unsupported;
  return real_.Link(existing, newName);
}
LinkResult FaultyFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  Hit("RenameNoReplace");
  return real_.RenameNoReplace(from, to);
}
void FaultyFileSystem::RenameReplace(const std::string& from, const std::string& to) {
  Hit("RenameReplace");
  real_.RenameReplace(from, to);
}
void FaultyFileSystem::Remove(const std::string& path) {
  Hit("Remove");
  real_.Remove(path);
}

}  // namespace quarnel::testing
