// The pack's one run, shared by the pack of an index's folder and the making of a new archive
// from a folder tree. Private to the operations.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <string>
#include <vector>

#include "pack_directory.h"
#include "pack_index.h"
#include "pack_report.h"
#include "quarnel/file_system.h"
#include "quarnel/operation_log.h"
#include "quarnel/operations.h"
#include "quarnel/paths.h"
#include "quarnel/viv_reader.h"
#include "refpack.h"

namespace quarnel {

struct EarlierArchive;

// The last lines of a pack that fails or is cancelled, and of a new archive's run alike.
inline constexpr char kPackFatal[] = "Fatal Error occured in generating viv-file process ...";
inline constexpr char kPackCancelled[] =
    "*** CANCELLED: stopped by the user; the earlier Viv-file is left as it is.";

// A new archive made from a folder tree rather than packed back from an index: every folder
// taken, each name checked as an edit checks it, the variant and the layout as given.
struct Creation {
  ArchiveVariant variant;
  ArchiveLayout layout;
  std::string like;  // the archive whose mark goes after the directory, if one was named
  std::int64_t markStart = 0;
  std::int64_t markLength = 0;
};

class Packer {
 public:
  // `creation`: a new archive of a folder tree (`path` the folder) rather than a pack of an
  // index's folder.
  Packer(const std::string& path, PackPaths names, const PackOptions& options, OperationLog& log,
         LoggedFiles& files, FileSystem& fs, std::optional<Creation> creation = std::nullopt)
      : log_(log),
        files_(files),
        fs_(fs),
        path_(path),
        names_(std::move(names)),
        options_(options),
        index_(fs, creation ? std::string() : path),
        report_(index_),
        creation_(std::move(creation)) {
    if (creation_) index_.TakeEveryFolder();
  }

  Outcome Run();

 private:
  [[noreturn]] void Refuse(const std::string& file, const char* why);
  void TakeFamilyArchive(const Folder& output);
  void ChooseVariant(const Folder& output, const EarlierArchive& earlier);
  void BuildDirectory(const Folder& import, const Folder& output, SpooledDirectory& directory);
  void InIndexOrder(std::vector<std::string>& names) const;
  void LogFolders();
  bool AskAboutMissing(const std::string& missing);
  const Folder& MemberFolder(const Folder& import, const std::vector<std::string>& parts);
  void CopyMembers(const Folder& import, const File& file, SpooledDirectory& directory);
  void WritePending(const File& temp);
  void CopyMember(std::int32_t number, const Folder& import, const File& temp,
                  SpooledDirectory& directory);
  void KnowEarlierMembers(const Folder& output, const std::string& name);
  std::optional<RefPackForm> CompressedBefore(const std::string& name, std::int64_t size);

  OperationLog& log_;
  LoggedFiles& files_;
  FileSystem& fs_;
  std::string path_;
  PackPaths names_;
  PackOptions options_;
  ArchiveVariant variant_;
  ArchiveLayout layout_;
  std::int64_t position_ = 0;  // the temporary file's length
  std::int64_t totalFill_ = 0;
  // Small members' bytes with their fill, from pendingAt_ in the temporary archive on.
  static constexpr std::size_t kPendingMost = std::size_t{1} << 20;
  std::vector<char> pending_;
  std::int64_t pendingAt_ = 0;
  PackIndex index_;
  PackReport report_;
  Folder held_;  // the subfolder the last member came from
  std::vector<std::string> heldParts_;
  std::optional<Creation> creation_;
  // The archive the pack replaces, and where each of its members lies by its name folded: a
  // member it held compressed goes back compressed where its file was decoded.
  OpenedArchive earlier_;
  std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> earlierMembers_;
};

}  // namespace quarnel
