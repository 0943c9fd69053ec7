/*
 * Reads a VIV archive's head and directory into a list of members, answers lookups and reads from
 * the file it keeps open, and gathers edits as a plan in memory. Both constructors normalise the
 * path and end in Load, which fills members_ and resets the plan. Replace, Add, Delete and Rename
 * each call Plan first, which copies the member list once, and then change that copy, so members_
 * and its indexes go on describing the file as it was opened. Each edit also leaves a line in
 * said_.
 */
#include "quarnel/archive_file.h"

#include <algorithm>

#include "archive_hold.h"
#include "disk_helpers.h"
#include "packed_member.h"
#include "quarnel/paths.h"

namespace quarnel {
namespace {

// The boundary a packer laid the members on, by the rule the pack keeps too.
std::int64_t AlignmentOf(const std::vector<ArchiveMember>& members, std::int64_t directorySize) {
  LayoutFinder layout;
  for (const ArchiveMember& m : members) layout.Add(m.offset);
  return layout.Alignment(directorySize);
}

}  // namespace

ArchiveFile::ArchiveFile(const std::string& path, FileSystem& fs) : fs_(fs) {
  const std::optional<std::string> normal = NormalisedAbsolute(path);
  if (!normal) throw FileError("cannot open", path, ErrorKind::BadName, 0, "not a full path");
  path_ = *normal;
  Load();
}

ArchiveFile::ArchiveFile(const std::string& path, OperationLog& log, FileSystem& fs) : fs_(fs) {
  const std::optional<std::string> normal = NormalisedAbsolute(path);
  if (!normal) throw FileError("cannot open", path, ErrorKind::BadName, 0, "not a full path");
  path_ = *normal;
  bool stopped = false;
  // Taken before Load, so that a run already holding the archive is done with it before the
  // directory is read.
  held_ = HoldArchive(fs_, log, path_, stopped);
  if (stopped) {
    throw RunStopped("cannot open", path_, ErrorKind::Busy, 0,
                     "stopped while waiting for another edit of it");
  }
  Load();
  // Load opens the path for itself, so held_ and opened_ are separate handles; the stamps show
  // that the file held is the one whose directory was read.
  if (!fs_.StampOf(held_).SameObject(opened_.stamp)) {
    throw FileError("cannot open", path_, ErrorKind::Changed, 0,
                    "another file took the archive's place as it was opened");
  }
}

void ArchiveFile::Load() {
  opened_ = {};
  if (ReadArchiveHead(fs_, path_, opened_) == HeadStatus::NotAnArchive) {
    throw NotAnArchiveError("not a VIV file: " + opened_.notAnArchive);
  }
  members_.clear();
  // As many as the directory can hold, whatever the header claims.
  const std::int64_t room =
      opened_.header.DirectorySize / static_cast<std::int64_t>(kEntryFixedSize + 1);
  // A negative count reserves nothing and one past room is cut to room. This sets capacity alone;
  // the walk below decides how many members there are.
  members_.reserve(
      static_cast<std::size_t>(std::clamp<std::int64_t>(opened_.header.EntryCount, 0, room)));
  DirectoryWalk walk(fs_, opened_);
  VivEntry entry;
  std::int64_t sizes = 0;
  for (std::int32_t position = 1; walk.Next(entry); ++position) {
    CheckMemberRange(opened_, entry);
    // Positions count from 1 and indexes into members_ from 0, so the third entry has position 3
    // and index 2. The name is moved out, so entry.Name is not to be used after this.
    members_.push_back({std::move(entry.Name), entry.Offset, entry.Size, position});
    sizes += entry.Size;
  }
  entriesEnd_ = walk.Position();
  // The tag and the size field's way from the header read again, the directory not: the sizes
  // are summed above.
  char head[kHeaderSize] = {};
  if (fs_.ReadAt(opened_.file, 0, head, kHeaderSize) < kHeaderSize) {
    throw FileError("cannot read all of", path_, ErrorKind::CutShort);
  }
  variant_ = {.tag = LoadField(head)};
  // The size field starts at byte 4, after the tag, and is judged against two totals: the file's
  // length, and the directory plus the members. A directory of 100 bytes with members of 300 and
  // 500 gives 900.
  sizeWayKnown_ =
      ReadSizeWay(head + 4, opened_.length, opened_.header.DirectorySize + sizes, variant_);
  // Comes after the last read, so that header, directory and tag are known to belong to one state
  // of the file.
  CheckArchiveUnchanged(fs_, opened_);
  alignment_ = AlignmentOf(members_, opened_.header.DirectorySize);
  // One slot per member, at the same index as in members_, so an index that passes members_.at
  // fits here too.
  forms_.assign(members_.size(), std::nullopt);
  // The plan is made by the first edit: an archive only looked at keeps one copy of its names.
  plan_.clear();
  planned_ = false;
  said_.clear();
}

void ArchiveFile::Plan() {
  if (planned_) return;
  plan_.reserve(members_.size());
  // Each planned entry keeps its index in members_, since places in the plan shift: with the first
  // of three members deleted, plan_[0].original is 1.
  for (std::size_t i = 0; i < members_.size(); ++i)
    plan_.push_back({members_[i].name, i, {}, std::nullopt});
  planned_ = true;
}

std::optional<std::size_t> ArchiveFile::Find(std::string_view name) const {
  // Searched from the end, so of entries 0 and 4 with one name, 4 is found. The test comes before
  // the decrement, so an empty list ends the loop without the index wrapping.
  for (std::size_t i = members_.size(); i-- > 0;) {
    if (SameMemberName(members_[i].name, name)) return i;
  }
  return std::nullopt;
}

std::map<std::int32_t, std::int32_t> ArchiveFile::Repeats() const {
  // The lambda hands out one name per call and counts on through next. The views point into
  // members_, which must not change until RepeatedNames returns.
  std::size_t next = 0;
  return RepeatedNames(
      [&](std::string_view& name) {
        if (next == members_.size()) return false;
        name = members_[next++].name;
        return true;
      },
      members_.size());
}

std::vector<std::size_t> ArchiveFile::Matching(std::string_view pattern) const {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (MatchesPattern(pattern, members_[i].name)) found.push_back(i);
  }
  return found;
}

std::size_t ArchiveFile::Read(std::size_t member, std::int64_t from, char* buffer,
                              std::size_t length) {
  const ArchiveMember& m = members_.at(member);
  CheckHeld();
  if (from < 0 || from >= m.size) return 0;
  // Cut to what is left of the member: 64 bytes asked from position 90 of a 100-byte member become
  // 10. The check above keeps the difference positive.
  const auto wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(length), m.size - from));
  const std::size_t got = fs_.ReadAt(opened_.file, m.offset + from, buffer, wanted);
  // Checked before the count, so that a file changed during the read is reported as changed and
  // not as cut short.
  CheckArchiveUnchanged(fs_, opened_);
  if (got < wanted) throw FileError("cannot read all of", path_, ErrorKind::CutShort);
  return got;
}

MemberForm ArchiveFile::FormOf(std::size_t member, bool believeHead) {
  const ArchiveMember& m = members_.at(member);
  // A form already known is returned whatever believeHead says, and even where the archive is no
  // longer open.
  if (forms_[member]) return *forms_[member];
  CheckHeld();
  const MemberForm form = ReadMemberForm(fs_, opened_, m.offset, m.size, nullptr, believeHead);
  // A form found by believing the head is not kept, so a later call that does not believe it reads
  // the member for itself.
  if (!believeHead) forms_[member] = form;
  return form;
}

std::string ArchiveFile::ReadDecoded(std::size_t member) {
  const ArchiveMember& m = members_.at(member);
  CheckHeld();
  std::string decoded;
  const MemberForm form = ReadMemberForm(fs_, opened_, m.offset, m.size, &decoded);
  forms_[member] = form;
  // A member that is not RefPack is read again as it is stored, and decoded is left unused.
  return form.refpack ? decoded : ReadMemberBytes(fs_, opened_, m.offset, m.size);
}

void ArchiveFile::CheckHeld() const {
  if (!opened_.file.IsOpen()) {
    throw FileError("cannot read", path_, ErrorKind::Changed, 0,
                    "the archive was moved or replaced since it was opened");
  }
}

std::size_t ArchiveFile::PlannedIndex(std::string_view name) const {
  // Searches the plan and not members_, so names added or changed by earlier edits are found,
  // again the last one first.
  for (std::size_t i = plan_.size(); i-- > 0;) {
    if (SameMemberName(plan_[i].name, name)) return i;
  }
  throw FormatError("the archive holds no member named \"" + Printable(name) + "\"");
}

void ArchiveFile::CheckNewName(const std::string& name, std::optional<std::size_t> except) const {
  // Stored, it is unpacked on either system: it must be a name both would write.
  if (!SplitMemberName(name, kWindowsRules) || !SplitMemberName(name, kPosixRules) ||
      !PartsFit(name)) {
    throw FormatError("\"" + Printable(name) + "\" is no name an unpack would write: it must be " +
                      "a relative name of plain parts, none of them a device's name");
  }
  for (std::size_t i = 0; i < plan_.size(); ++i) {
    // Rename passes its own entry here, so the name it gives up is no clash. Add passes nullopt,
    // which equals no index, so each entry is compared.
    if (i == except) continue;
    if (SameMemberName(plan_[i].name, name)) {
      throw FormatError("the archive would hold two members named \"" + Printable(name) + "\"");
    }
    if (FileAndFolder(plan_[i].name, name)) {
      throw FormatError("the archive would hold \"" + Printable(plan_[i].name) + "\" and \"" +
                        Printable(name) + "\", one a folder of the other, which no unpack writes");
    }
  }
}

void ArchiveFile::CheckFile(const std::string& file) const {
  const File opened = fs_.OpenRead(file);
  if (fs_.SizeOf(opened) > kLargestField) {
    throw FileError("cannot take", file, ErrorKind::TooLong, 0,
                    "a member is less than 2 GB; this file is more");
  }
}

void ArchiveFile::Replace(std::string_view name, const std::string& file, bool asStored) {
  Plan();
  const std::size_t at = PlannedIndex(name);
  CheckFile(file);
  // Drops the form an earlier Replace or Add chose, so that asStored, or a member with no
  // original, ends with the file taken as it is.
  plan_[at].packAs.reset();
  if (!asStored && plan_[at].original) {
    // Compressed as the member it takes the place of was, so the game reads it as before.
    const MemberForm form = FormOf(*plan_[at].original);
    if (form.refpack) plan_[at].packAs = FormFor(form);
  }
  plan_[at].file = file;
  said_.push_back("Replacing " + Printable(plan_[at].name) + " with " + Printable(file));
}

std::string ArchiveFile::StoredName(std::string name) const {
  // Folders are written with the separator the archive's members already use, "\\" where
  // they use none: the games' own.
  for (const ArchiveMember& m : members_) {
    // The first member with a separator decides for the whole archive. Names from members_ are
    // looked at, so names added in this edit have no say.
    const std::size_t at = m.name.find_first_of("\\/");
    if (at != std::string::npos) return WithSeparator(std::move(name), m.name[at]);
  }
  return WithSeparator(std::move(name), '\\');
}

void ArchiveFile::Add(const std::string& storedName, const std::string& file, bool compress) {
  Plan();
  // Converted before the checks, so that they judge the name that will really be stored.
  const std::string name = StoredName(storedName);
  CheckNewName(name, std::nullopt);
  CheckFile(file);
  plan_.push_back({name, std::nullopt, file,
                   compress ? std::optional<RefPackForm>(RefPackForm{}) : std::nullopt});
  said_.push_back("Adding " + Printable(name) + " from " + Printable(file));
}

void ArchiveFile::Delete(std::string_view pattern) {
  Plan();
  // The stable form keeps directory order on both sides: of a, b, c, d with b and d matching, it
  // leaves a, c, then b, d to be named and erased.
  const auto kept = std::stable_partition(plan_.begin(), plan_.end(), [&](const Planned& p) {
    return !MatchesPattern(pattern, p.name);
  });
  if (kept == plan_.end()) {
    throw FormatError("the archive holds no member named \"" + Printable(pattern) + "\"");
  }
  for (auto p = kept; p != plan_.end(); ++p) said_.push_back("Deleting " + Printable(p->name));
  plan_.erase(kept, plan_.end());
}

void ArchiveFile::Rename(std::string_view oldName, const std::string& newName) {
  Plan();
  const std::size_t at = PlannedIndex(oldName);
  const std::string name = StoredName(newName);
  CheckNewName(name, at);
  // Told before the assignment below, while the plan still has the old name.
  said_.push_back("Renaming " + Printable(plan_[at].name) + " to " + Printable(name));
  plan_[at].name = name;
}

}  // namespace quarnel
