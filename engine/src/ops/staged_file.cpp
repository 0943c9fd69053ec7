#include "staged_file.h"
#include "disk_helpers.h"

#include <optional>
#include <vector>

namespace quarnel {
namespace {

constexpr int kNameAttempts = 64;

}  // namespace

StagedFile::StagedFile(FileSystem& fs, const Folder& folder) : fs_(fs), folder_(folder) {
  file_ = fs_.CreateUnnamed(folder_);
  if (file_.IsOpen()) return;
  for (int attempt = 0; attempt < kNameAttempts && !file_.IsOpen(); ++attempt) {
    hidden_ = FreshStagingName();
    file_ = fs_.CreateExclusive(folder_, hidden_);
  }
  if (!file_.IsOpen())
    throw FileError("cannot find a free name in", folder_.Path(), ErrorKind::Exists);
}

StagedFile::~StagedFile() {
  if (named_ || hidden_.empty()) return;
  try {
    fs_.Remove(folder_, hidden_);
  } catch (...) {
    // Left behind; the next run in this folder clears it, and a destructor must not throw.
  }
}

void StagedFile::NameHidden() {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    hidden_ = FreshStagingName();
    if (fs_.NameUnnamed(file_, folder_, hidden_) == LinkResult::Done) return;
  }
  hidden_.clear();
  throw FileError("cannot find a free name in", folder_.Path(), ErrorKind::Exists);
}

bool StagedFile::NameNoReplace(const std::string& name) {
  if (hidden_.empty()) {
    named_ = fs_.NameUnnamed(file_, folder_, name) == LinkResult::Done;
    return named_;
  }
  LinkResult result = fs_.Link(folder_, hidden_, name);
  if (result == LinkResult::Unsupported) {
    result = fs_.RenameNoReplace(folder_, hidden_, name);
    named_ = result == LinkResult::Done;
    return named_;
  }
  if (result != LinkResult::Done) return false;
  // The file has its real name; the hidden one goes, and the destructor has nothing to do.
  named_ = true;
  fs_.Remove(folder_, hidden_);
  return true;
}

void StagedFile::NameReplace(const std::string& name) {
  if (hidden_.empty()) NameHidden();
  fs_.RenameReplace(folder_, hidden_, name);
  named_ = true;
}

std::string StagedFile::KeepHidden() {
  if (hidden_.empty()) NameHidden();
  named_ = true;
  return hidden_;
}

// Call by call, each file staged and named once whole: what a platform that batches nothing
// does, and where a batch leaves off.
std::vector<LinkResult> FileSystem::WriteNewFiles(const File& source, const FileStamp& unchanged,
                                                  const Folder& folder,
                                                  const std::vector<NewFile>& files,
                                                  std::optional<FileError>& failure) {
  std::vector<LinkResult> results;
  results.reserve(files.size());
  for (const NewFile& file : files) {
    try {
      StagedFile staged(*this, folder);
      staged.Fill(file.name, [&] {
        CopyRange(source, file.offset, staged.Get(), 0, file.size);
        CheckUnchanged(*this, source, unchanged);
      });
      results.push_back(staged.NameNoReplace(file.name) ? LinkResult::Done : LinkResult::Exists);
    } catch (const FileError& error) {
      failure = error;
      break;
    }
  }
  return results;
}

}  // namespace quarnel
