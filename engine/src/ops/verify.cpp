/*
 * Checks a VIV archive, which it only reads, and tells its findings in the log: a fault fails the
 * run, a remark does not. Both entry points meet in Verify, which runs a new Verifier inside the
 * run's one catch. The directory walk fills the member list that the checks for repeats, overlaps
 * and compression go over, so it must come before them. Then the archive is either read from end
 * to end or compared with the folder its index lies in, and a summary follows. Differences from
 * the folder are counted apart from the faults, but fail the run too.
 */
#include "quarnel/operations.h"
#include "disk_helpers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "pack_index.h"
#include "pack_listing.h"
#include "quarnel/paths.h"
#include "quarnel/viv_reader.h"
#include "packed_member.h"
#include "run_guard.h"

namespace quarnel {
namespace {

constexpr char kNotAnArchive[] = "Not a VIV file";
constexpr char kUnreadable[] = "*** ERROR: The file could not be read, verification aborted!";
constexpr char kCancelled[] = "*** CANCELLED: stopped by the user; nothing was written.";
// Large reads: each byte is read once, and the disk streams.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// One directory entry as the archive states it, so offset and size may be negative or point
// outside the file until checked. Both are held in 64 bits, so that the sum of two 32-bit values
// cannot overflow. The number counts from 1 in directory order, one more than the member's place
// in members_.
struct Member {
  std::int64_t offset;
  std::int64_t size;
  std::int32_t number;
  std::string name;
};

std::string Named(const Member& member) {
  return "member " + std::to_string(member.number) + " (" + Printable(member.name) + ")";
}

bool HasControlBytes(std::string_view name) {
  // The cast matters where char is signed: a byte such as 0xE9 would be negative there, fall below
  // 0x20 and pass for a control character.
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// Holds the state of one run. The counters and the member list are never reset, so a second
// archive needs a new object.
class Verifier {
 public:
  Verifier(OperationLog& log, LoggedFiles& files, FileSystem& fs)
      : log_(log), files_(files), fs_(fs), a_(new char[kChunk]), b_(new char[kChunk]) {}

  Outcome Run(const std::string& path, const std::string* indexPath);

 private:
  void Fault(const std::string& text) {
    AppendSelected(log_, "*** FAULT: " + text);
    ++faults_;
  }
  void Remark(const std::string& text) {
    AppendSelected(log_, "*** REMARK: " + text);
    ++remarks_;
  }
  void WalkDirectory();
  void CheckMember(const Member& member);
  void CheckRepeatsAndOverlaps();
  void CheckCompressed();
  void ReadEverything();
  void CompareWithFolder(const std::string& indexPath);
  void CompareMember(const Member& member, const Folder& import,
                     const std::string& importDirectory);
  bool SameBytes(const File& file, const Member& member);
  void ListAdded(const std::string& indexPath, const Folder& import);
  std::string Summary(bool withFolder) const;

  OperationLog& log_;
  LoggedFiles& files_;
  FileSystem& fs_;
  OpenedArchive archive_;
  std::vector<Member> members_;
  // Sum of the member sizes, a negative one counted as 0; with the directory's size it gives the
  // archive's length without fill.
  std::int64_t sizes_ = 0;
  int faults_ = 0;
  int remarks_ = 0;
  // The three folder counts stay 0 in a run without an index, so the outcome can add them up
  // without asking which kind of run it was.
  int differ_ = 0;
  int missing_ = 0;
  int added_ = 0;
  // Two buffers of kChunk bytes: a_ takes the archive's bytes, b_ those of the folder's file
  // beside them.
  std::unique_ptr<char[]> a_;
  std::unique_ptr<char[]> b_;
};

void Verifier::CheckMember(const Member& member) {
  // The negative cases come first, so the later tests work with a real range. Data ending exactly
  // at the archive's length is still inside, and an empty member may lie over the directory since
  // it has no bytes to lose.
  if (member.offset < 0 || member.size < 0 || member.offset + member.size > archive_.length) {
    Fault(Named(member) + ": its data, " + std::to_string(member.size) + " bytes at " +
          std::to_string(member.offset) + ", lies outside the archive of " +
          std::to_string(archive_.length) + " bytes");
  } else if (member.size > 0 && member.offset < archive_.header.DirectorySize) {
    // A save writes the directory there: such a member cannot come back as it is.
    Fault(Named(member) + ": its data lies over the header or the directory");
  }
  if (!SplitMemberName(member.name) || !PartsFit(member.name)) {
    // The Windows rules are asked only about a name that passed here, so one name is not told of
    // twice.
    Fault(Named(member) + ": an unpack refuses this name");
  } else if (!SplitMemberName(member.name, kWindowsRules)) {
    Remark(Named(member) + ": Windows refuses this name, so an unpack there does");
  }
  if (HasControlBytes(member.name)) Remark(Named(member) + ": the name holds control characters");
}

void Verifier::WalkDirectory() {
  DirectoryWalk walk(fs_, archive_);
  VivEntry entry;
  try {
    // A stop asked for in this loop is thrown as RunCancelled, which the catch below does not
    // take, so it ends the whole run.
    for (std::int32_t number = 1; walk.Next(entry); ++number) {
      members_.push_back({entry.Offset, entry.Size, number, entry.Name});
      CheckMember(members_.back());
      sizes_ += std::max(entry.Size, 0);
      StopIfAsked(log_);
    }
  } catch (const FormatError& error) {
    Fault(std::string("the directory does not add up: ") + error.what());
    // The members read so far stay in the list and still go through the later checks. The size
    // field is not tested, since sizes_ would be a partial sum.
    return;
  }
  ArchiveVariant variant;
  char field[4];
  fs_.ReadAt(archive_.file, 4, field, sizeof field);
  // The field is read again as raw bytes because its byte order is still open. With a directory of
  // 200 bytes and members of 1000 in a file of 1500, it may say 1500, or 1200 for the length
  // without fill.
  if (!ReadSizeWay(field, archive_.length, std::int64_t{archive_.header.DirectorySize} + sizes_,
                   variant)) {
    Fault("the header's size field (" + std::to_string(archive_.header.ArchiveSize) +
          " read big-endian) is neither the archive's length (" + std::to_string(archive_.length) +
          ") nor its length without fill (" +
          std::to_string(archive_.header.DirectorySize + sizes_) + "), in either byte order");
  }
}

void Verifier::CheckRepeatsAndOverlaps() {
  // These are views into the names in members_, in the same order: the list must not grow while
  // they are in use, and a pair's positions serve as indexes into it.
  std::vector<std::string_view> names;
  names.reserve(members_.size());
  for (const Member& m : members_) names.push_back(m.name);
  for (const auto& [file, beneath] : FileAndFolderPairs(names)) {
    Fault(Named(members_[beneath]) + " lies in a folder of the name of " + Named(members_[file]) +
          ", a file: an unpack refuses it");
  }
  for (const auto& [later, first] : RepeatedNames(fs_, archive_)) {
    const Member& a = members_[static_cast<std::size_t>(first - 1)];
    const Member& b = members_[static_cast<std::size_t>(later - 1)];
    Remark(Named(b) + " has the name of member " + std::to_string(a.number) +
           "; the games read the later one, an unpack writes the earlier");
  }
  std::vector<const Member*> byOffset;
  for (const Member& m : members_) {
    // Empty members share no bytes, and those outside the archive are faults already, so neither
    // takes part in the overlap check.
    if (m.size > 0 && m.offset >= 0 && m.offset + m.size <= archive_.length) byOffset.push_back(&m);
  }
  std::sort(byOffset.begin(), byOffset.end(), [](const Member* a, const Member* b) {
    // The number settles equal offsets, so the order of the remarks is the same on each run.
    return a->offset != b->offset ? a->offset < b->offset : a->number < b->number;
  });
  const Member* reaching = nullptr;  // of those so far, the one whose data ends last
  for (const Member* m : byOffset) {
    if (reaching != nullptr && m->offset < reaching->offset + reaching->size) {
      Remark(Named(*m) + " shares bytes with member " + std::to_string(reaching->number));
    }
    // Keeping the furthest end, not the previous member, finds overlaps across a short one. Take
    // data at 100 to 150, 110 to 120 and 130 to 135: the third clears the second but still lies
    // within the first, which is the one named.
    if (reaching == nullptr || m->offset + m->size > reaching->offset + reaching->size)
      reaching = m;
  }
}

// A plain file may begin as a compressed one does by chance: a remark, not a fault.
void Verifier::CheckCompressed() {
  for (const Member& m : members_) {
    // A range that does not lie in the archive cannot be read; CheckMember has reported it.
    if (m.offset < 0 || m.size < 0 || m.offset + m.size > archive_.length) continue;
    StopIfAsked(log_);
    if (ReadMemberForm(fs_, archive_, m.offset, m.size).looksCompressed) {
      Remark(Named(m) + ": looks compressed but does not decode");
    }
  }
}

void Verifier::ReadEverything() {
  for (std::int64_t at = 0; at < archive_.length;) {
    const std::size_t got = fs_.ReadAt(archive_.file, at, a_.get(), kChunk);
    // An empty read before the known length means the file got shorter; without the throw the loop
    // would never end.
    if (got == 0) throw FileError("cannot read all of", archive_.file.Path(), ErrorKind::CutShort);
    at += static_cast<std::int64_t>(got);
    StopIfAsked(log_);
  }
  // Checked after the last read, so that a change to the archive while it was being read is
  // covered too.
  CheckUnchanged(fs_, archive_.file, archive_.stamp);
}

// Expects the caller to have found the sizes equal, as it looks no further than the member's size.
// An empty member matches without a read.
bool Verifier::SameBytes(const File& file, const Member& member) {
  for (std::int64_t done = 0; done < member.size;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kChunk, member.size - done));
    const std::size_t got = fs_.ReadAt(archive_.file, member.offset + done, a_.get(), want);
    // The two short reads mean different things: in the archive one ends the run as a failure, in
    // the folder's file it only makes the file differ.
    if (got != want)
      throw FileError("cannot read all of", archive_.file.Path(), ErrorKind::CutShort);
    if (fs_.ReadAt(file, done, b_.get(), want) != want) return false;
    if (std::memcmp(a_.get(), b_.get(), want) != 0) return false;
    done += static_cast<std::int64_t>(want);
  }
  return true;
}

void Verifier::CompareMember(const Member& member, const Folder& import,
                             const std::string& importDirectory) {
  const std::optional<MemberName> name = SplitMemberName(SystemName(member.name));
  if (!name) return;  // a fault already
  const std::string path = MemberPath(importDirectory, *name);
  File file;
  try {
    const Folder folder = fs_.OpenSubfolder(import, name->folders);
    file = fs_.OpenRead(folder, name->file);
  } catch (const FileError& error) {
    // No such file, a link in the way or a file where a folder should be all leave `file` closed
    // and count as missing below. Other errors, such as a disk that cannot be read, end the run.
    if (error.Kind() != ErrorKind::NotFound && error.Kind() != ErrorKind::Link &&
        error.Kind() != ErrorKind::NotFolder) {
      throw;
    }
  }
  if (!file.IsOpen()) {
    log_.AppendLine("*** MISSING: " + Printable(member.name) + " (no such file in the folder)");
    ++missing_;
    return;
  }
  const std::int64_t size = fs_.SizeOf(file);
  // Unequal sizes settle it without reading a byte of either file.
  if (size != member.size) {
    log_.AppendLine("*** DIFFERS: " + Printable(member.name) + " (" + std::to_string(size) +
                        " bytes in the folder, " + std::to_string(member.size) + " in the archive)",
                    files_.Add(path));
    ++differ_;
  } else if (!SameBytes(file, member)) {
    log_.AppendLine("*** DIFFERS: " + Printable(member.name) + " (other bytes in the folder)",
                    files_.Add(path));
    ++differ_;
  }
}

void Verifier::ListAdded(const std::string& indexPath, const Folder& import) {
  std::set<std::string> inArchive;
  // Both sides of the lookup go through the same two conversions, so names are compared in one
  // form. The set takes in members with faults too, so their files are not told as added.
  for (const Member& m : members_) inArchive.insert(CanonicalName(SystemName(m.name)));
  const PackPaths names = DerivePackPaths(indexPath);
  PackIndex index(fs_, indexPath);
  index.Read();
  const Folder output = fs_.OpenFolder(names.outputDirectory);
  PackListing listing(
      fs_, log_, index, names, output,
      [&](const std::string& name, const std::string&, const std::string& shown) {
        if (inArchive.count(CanonicalName(SystemName(name))) != 0) return;
        log_.AppendLine("*** ADDED: " + Printable(shown) + " (a pack would add it)",
                        files_.Add(shown));
        ++added_;
      },
      [](const std::string&) {});
  // Must come before List, as this run is to report what a pack would add and not to pack.
  listing.OnlyLook();
  listing.List(import);
}

void Verifier::CompareWithFolder(const std::string& indexPath) {
  const std::string importDirectory = WithTrailingSeparator(FolderOf(indexPath));
  log_.AppendLine("Comparing with the folder " + Printable(importDirectory) + " ...");
  const Folder import = fs_.OpenFolder(importDirectory);
  const std::string indexUpper = UpperCase(FileNameOf(indexPath));
  std::vector<const Member*> byOffset;
  std::set<std::string> seen;  // upper-cased: a name's later copies are not in the folder
  for (const Member& m : members_) {
    // The index file's own name is left out of the comparison. A name is marked as seen before its
    // range is tested, so if the first copy lies outside the archive, a later copy is not compared
    // in its place.
    if (UpperCase(m.name) == indexUpper || !seen.insert(UpperCase(m.name)).second) continue;
    if (m.offset >= 0 && m.size >= 0 && m.offset + m.size <= archive_.length)
      byOffset.push_back(&m);
  }
  // In the archive's order on the disk, so it is read front to back.
  std::sort(byOffset.begin(), byOffset.end(),
            [](const Member* a, const Member* b) { return a->offset < b->offset; });
  for (const Member* m : byOffset) {
    CompareMember(*m, import, importDirectory);
    StopIfAsked(log_);
  }
  CheckUnchanged(fs_, archive_.file, archive_.stamp);
  ListAdded(indexPath, import);
}

std::string Verifier::Summary(bool withFolder) const {
  const auto count = [](int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string text = "Verified " + count(static_cast<int>(members_.size()), "member", "members") +
                     ": " + count(faults_, "fault", "faults") + ", " +
                     count(remarks_, "remark", "remarks") + ".";
  if (withFolder) {
    text += " The folder: " + std::to_string(differ_) + " differ, " + std::to_string(missing_) +
            " missing, " + std::to_string(added_) + " added.";
  }
  return text;
}

Outcome Verifier::Run(const std::string& path, const std::string* indexPath) {
  LogFileLine(log_, WithTrailingSeparator(FolderOf(path)), FileNameOf(path));
  try {
    if (ReadArchiveHead(fs_, path, archive_) == HeadStatus::NotAnArchive) {
      AppendSelected(log_, kNotAnArchive);
      log_.ExplainLastLine(archive_.notAnArchive);
      return Outcome::NotRecognised;
    }
  } catch (const FormatError& error) {
    // A header that does not fit the file is a finding, not a failure to read it.
    AppendSelected(log_, "Verifying Viv-file ...");
    Fault(std::string("the header does not add up: ") + error.what());
    AppendSelected(log_, Summary(false));
    // Without a sound header there is no directory to walk and no folder comparison, even where an
    // index was given. The summary then reads "Verified 0 members: 1 fault, 0 remarks."
    return Outcome::Failed;
  }
  AppendSelected(log_, "Verifying Viv-file ...");
  if (archive_.header.EntryCount < 0) Fault("the entry count is negative");
  WalkDirectory();
  CheckRepeatsAndOverlaps();
  CheckCompressed();
  if (indexPath == nullptr) {
    ReadEverything();
  } else {
    CompareWithFolder(*indexPath);
  }
  AppendSelected(log_, Summary(indexPath != nullptr));
  log_.AppendLine("");
  log_.AppendLine("");
  const bool folderDiffers = differ_ + missing_ + added_ > 0;
  // Remarks have no say here: an archive with remarks alone is Completed, while one missing file
  // in the folder is enough for Failed.
  return faults_ == 0 && !folderDiffers ? Outcome::Completed : Outcome::Failed;
}

Outcome Verify(const std::string& path, const std::string* indexPath, OperationLog& log,
               LoggedFiles& files, FileSystem& fs) {
  return GuardedRun(log, kUnreadable, kCancelled, [&] {
    const std::optional<std::string> archive = FullPath(log, path);
    // FullPath has already told the log why, so the run ends here without a further line.
    if (!archive) return Outcome::Failed;
    if (indexPath == nullptr) return Verifier(log, files, fs).Run(*archive, nullptr);
    const std::optional<std::string> index = FullPath(log, *indexPath);
    // The pointer is to the normalised path held by `index`, which outlives the call to Run.
    return index ? Verifier(log, files, fs).Run(*archive, &*index) : Outcome::Failed;
  });
}

}  // namespace

Outcome VerifyVIV(const std::string& archivePath, OperationLog& log, LoggedFiles& files,
                  FileSystem& fs) {
  return Verify(archivePath, nullptr, log, files, fs);
}

Outcome VerifyVIVAgainst(const std::string& archivePath, const std::string& indexPath,
                         OperationLog& log, LoggedFiles& files, FileSystem& fs) {
  return Verify(archivePath, &indexPath, log, files, fs);
}

}  // namespace quarnel
