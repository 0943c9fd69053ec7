/*
 * Gives one view of members, whether they lie in an archive or as files in a folder tree. The
 * constructor settles which it is and fills the entry list, from the archive's directory or from
 * the listing a pack uses. Read then takes bytes from the archive at the entry's offset or from
 * the entry's own file, and the header check and the decoding both go through it.
 */
#include "member_sources.h"

#include <algorithm>

#include "pack_index.h"
#include "pack_listing.h"
#include "packed_member.h"
#include "quarnel/paths.h"

namespace quarnel {
namespace {

// A log nobody reads: a look at a folder says nothing.
class Silent final : public OperationLog {
 public:
  void AppendLine(std::string_view, std::int32_t, bool) override {}
};

}  // namespace

MemberSource::MemberSource(FileSystem& fs, const std::string& path) : fs_(fs) {
  // A path without a folder part is opened itself; one ending in a separator has no file name and
  // counts as a folder.
  const Folder root = fs.OpenFolder(FolderOf(path).empty() ? path : FolderOf(path));
  folder_ = fs.Probe(root, FileNameOf(path), true) == PathKind::Folder || FileNameOf(path).empty();
  if (!folder_) {
    if (ReadArchiveHead(fs, path, archive_) == HeadStatus::NotAnArchive) {
      throw NotAnArchiveError(path + ": not a VIV file: " + archive_.notAnArchive);
    }
    DirectoryWalk walk(fs, archive_);
    VivEntry entry;
    while (walk.Next(entry)) {
      CheckMemberRange(archive_, entry);
      entries_.push_back({std::move(entry.Name), entry.Offset, entry.Size, {}});
    }
    return;
  }
  PackIndex index(fs, "");
  index.TakeEveryFolder();
  PackPaths names;
  // The listing joins names straight onto this path, so it must end with a separator.
  names.listingFolder = names.importDirectory = WithTrailingSeparator(path);
  const Folder tree = fs.OpenFolder(path);
  Silent log;
  PackListing listing(
      fs, log, index, names, tree,
      [&](const std::string& name, const std::string&, const std::string& shown) {
        // The size is fixed here: Read never goes past it, even if the file grows later.
        entries_.push_back({name, 0, fs.SizeOf(fs.OpenRead(shown)), shown});
      },
      [](const std::string&) {});
  // Must come before List, which would otherwise remove leftover staging files from the folder.
  listing.OnlyLook();
  listing.List(tree);
}

std::size_t MemberSource::Read(const Entry& entry, std::int64_t from, char* buffer,
                               std::size_t length) {
  if (from >= entry.size) return 0;
  // With 10 bytes in the entry, a read of 4 from 8 wants only 2.
  const auto wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(length), entry.size - from));
  if (!folder_) {
    const std::size_t got = fs_.ReadAt(archive_.file, entry.offset + from, buffer, wanted);
    if (got < wanted)
      throw FileError("cannot read all of", archive_.file.Path(), ErrorKind::CutShort);
    return got;
  }
  // The path is set only after the open succeeds, so a throw leaves both members matching.
  if (openPath_ != entry.path) {
    open_ = fs_.OpenRead(entry.path);
    openPath_ = entry.path;
  }
  return fs_.ReadAt(open_, from, buffer, wanted);
}

bool MemberSource::LooksCompressed(const Entry& entry) {
  char head[kLongestRefPackHead];
  const std::size_t got = Read(entry, 0, head, sizeof head);
  return ReadRefPackHead(std::string_view(head, got), static_cast<std::uint64_t>(entry.size))
      .has_value();
}

std::string MemberSource::ReadDecoded(const Entry& entry, bool* compressed) {
  std::string bytes(static_cast<std::size_t>(entry.size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t got =
        Read(entry, static_cast<std::int64_t>(done), bytes.data() + done, bytes.size() - done);
    // A folder's file that shrank since the listing ends here, and the unread tail is cut off
    // below.
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  std::string decoded;
  // Where decoding fails, the stored bytes are returned and the entry is reported as not
  // compressed.
  const bool packed = ReadRefPackHead(bytes, bytes.size()) && DecodeRefPack(bytes, decoded);
  if (compressed != nullptr) *compressed = packed;
  return packed ? decoded : bytes;
}

// Upper-casing decides where "_" falls: "aZ" comes before "a_", as "Z" is the lower byte, and so
// does "az".
std::vector<std::string> ArchivesInFolder(FileSystem& fs, const std::string& folder) {
  const Folder held = fs.OpenFolder(folder);
  std::vector<std::string> names;
  fs.List(held, [&](const ListedEntry& entry) {
    if (entry.kind == PathKind::File) names.push_back(entry.name);
  });
  // As Windows lists a folder: upper-cased from a to z, byte by byte.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return UpperCase(a) < UpperCase(b); });
  std::vector<std::string> archives;
  for (const std::string& name : names) {
    const std::string path = PathInside(folder, name);
    if (ClassifyDesktopFile(fs, path) == DesktopFile::Archive) archives.push_back(path);
  }
  return archives;
}

}  // namespace quarnel
