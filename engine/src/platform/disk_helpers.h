// Helpers on the disk interface that the engine's layers share, and its tests: the engine's own
// staging names, the check that a file read is as it was, and the copy through one buffer. The
// one private header of the disk layer the operations include.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "quarnel/file_system.h"

namespace quarnel {

// For the platform layers and the staging of files: a fresh name, hidden on POSIX by its
// leading dot, unlikely to meet another process's choice.
std::string FreshStagingName();
// Sixteen hex digits no earlier call of this run gave, and unlikely in any other run.
std::string FreshDigits();
// The staging name an edit of the archive `archiveName` leaves its new archive under where it
// could not put it in place: always the same for one archive (in any case), so the next save
// of it finds and removes it.
std::string LeftoverName(std::string_view archiveName);
// Whether `name` has exactly the form FreshStagingName gives: one of the engine's own files
// (unless an archive names a member so).
bool IsStagingName(std::string_view name);
// Fails unless `file` still has the stamp `unchanged`: with CutShort where it shrank, else with
// Changed. A read that races a write or a truncation can copy bytes of either, and the stamp
// moves before the bytes do: asked after the copy, this tells whether what was copied is what
// was there.
void CheckUnchanged(FileSystem& fs, const File& file, const FileStamp& unchanged);
// The same for a stamp ContentStampOf gave.
void CheckContentUnchanged(FileSystem& fs, const File& file, const FileStamp& unchanged);
// Where a platform's batch stopped short of `files`, the rest call by call from the first file
// it did not write: that says why, if it fails.
void FinishCallByCall(FileSystem& fs, const File& source, const FileStamp& unchanged,
                      const Folder& folder, const std::vector<NewFile>& files,
                      std::vector<LinkResult>& results, std::optional<FileError>& failure);
// Exactly `length` bytes through one buffer; fails when the source ends early.
void CopyThroughBuffer(FileSystem& fs, const File& from, std::int64_t fromOffset, const File& to,
                       std::int64_t toOffset, std::int64_t length);

}  // namespace quarnel
