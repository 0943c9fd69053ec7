// The folders an unpack writes members into: made as needed inside the output folder it holds,
// part by part, never through a link and never outside it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <string_view>
#include <vector>

#include "quarnel/file_system.h"
#include "quarnel/paths.h"

namespace quarnel {

class MemberFolders {
 public:
  MemberFolders(FileSystem& fs, const Folder& output, bool outputMadeByThisRun)
      : fs_(fs), output_(output), outputMade_(outputMadeByThisRun) {}

  // An output folder that was there before: the names it held when the run began, read once
  // in place of a lookup before each member. Each is kept as a hash of its letters upper-cased
  // (as a disk that ignores case compares names), eight bytes a name: a member whose hash is
  // not among them was not there, and one whose hash is, is looked up. Past kMostKnown names
  // (8 MiB) none are kept, and members are looked up one by one.
  void KnowOutput(std::vector<std::uint64_t> hashes);
  static std::uint64_t NameHash(std::string_view name);
  static constexpr std::size_t kMostKnown = std::size_t{1} << 20;
  // A regular file the listing held, with its NameHash, kept by its exact name (up to
  // kMostKeptBytes of names, in the order listed): a member of that name was there, and is
  // skipped without a lookup. Any other name whose hash is known is still looked up, so a name
  // that differs only in case, or only shares a hash, is decided by the disk.
  void KeepListedFile(std::string_view name, std::uint64_t hash);
  bool ListedAsFile(const MemberName& member) const;
  static constexpr std::size_t kMostKeptBytes = std::size_t{1} << 20;
  // Whether a member can be written without looking its name up first: its folder is one this
  // run made, or the output folder's listing did not hold its name. Naming never replaces, so
  // a file that appeared since is still only skipped.
  bool NeedsNoLookup(const MemberName& member) const;

  // The folder the member goes into, made where it is missing. Throws FormatError where a
  // file stands in the way, FileError where a link does.
  const Folder& For(const MemberName& member, std::string_view name);
  // Whether the member's own name is a folder this run made for earlier members.
  bool IsMadeFolder(const MemberName& member) const;

 private:
  FileSystem& fs_;
  const Folder& output_;
  bool outputMade_;
  // Members of one folder mostly follow one another, so the last one reached is kept.
  Folder held_;
  std::vector<std::string> heldParts_;
  static constexpr std::size_t kMostMade = std::size_t{1} << 16;
  std::unordered_set<std::string> made_;  // the folders this run made, parts joined by a 0 byte
  bool outputKnown_ = false;
  std::vector<std::uint64_t> outputHashes_;  // sorted
  std::string keptNames_;                    // each ended by a 0 byte, which no name holds
  // Each kept name as the high half of its hash above where it begins, sorted: sorted by their
  // letters, a folder's 70,000 names took a third of the run's time before its first member.
  std::vector<std::uint64_t> kept_;
  std::string_view KeptName(std::uint64_t kept) const {
    return keptNames_.c_str() + static_cast<std::uint32_t>(kept);
  }
};

}  // namespace quarnel
