/*
 * Keeps one archive open for a view, with its table and pending edit. The engine's Archive holds
 * the edit itself, while edited_, marks_, forms_ and sources_ mirror it by member index for
 * display and reading. Edits arrive as table rows, become steps by member and pass through Apply,
 * which keeps them so that Undo can drop the engine's edit and replay the rest. Reads go through
 * ReadMember, and previews are built on it. From BeginSave to SaveEnded, edits, Open and Close
 * change nothing and previews read nothing.
 */
#include "archive_session.h"

#include <algorithm>

#include "quarnel/system.h"
#include "window_texts.h"

namespace quarnel {

std::string ArchiveSession::Open(const std::string& path) {
  if (saving_) return Path() + ": the archive is being saved";
  // Opened into a local first, so a failure returns with the shown archive, its edit and its undo
  // steps untouched.
  auto opened = std::make_unique<Archive>(fs_);
  if (const Result result = opened->Open(path); !result) return result.reason;
  ForgetTakenOut();
  comparison_.reset();
  archive_ = std::move(opened);
  table_.ForgetOnly();  // what a find found was of the archive shown before
  backupKept_ = false;
  done_.clear();
  undone_.clear();
  Reload();
  return {};
}

void ArchiveSession::Close() {
  if (saving_) return;
  ForgetTakenOut();
  comparison_.reset();
  table_.SetComparing(false);
  table_.ForgetOnly();
  // The table was handed pointers to the lists cleared below and to the archive's members, so it
  // lets go of them before they are emptied or freed.
  table_.Show(nullptr);
  table_.SetMarks(nullptr);
  table_.SetForms(nullptr);
  edited_.clear();
  marks_.clear();
  forms_.clear();
  sources_.clear();
  decodedMember_.reset();
  done_.clear();
  undone_.clear();
  archive_.reset();
}

void ArchiveSession::Reload() {
  edited_.clear();
  marks_.clear();
  sources_.clear();
  decodedMember_.reset();
  // Each compressed member's size by its header: a table of many reads a few bytes of each.
  const std::vector<ArchiveMember>& members = archive_->Members();
  forms_.clear();
  for (std::size_t i = 0; i < members.size(); ++i) {
    MemberForm form;
    // Only packed members are entered, because ReadMember takes mere presence in forms_ as the
    // sign that a member must be decoded.
    if (archive_->FormOf(i, form, true) && form.refpack) forms_.emplace(i, form);
  }
  table_.SetMarks(nullptr);
  table_.SetForms(&forms_);
  table_.Show(&archive_->Members());
}

void ArchiveSession::StartEdit() {
  // Later calls return here, so a fresh copy of the members does not overwrite edits already made.
  if (!edited_.empty() || archive_->Members().empty()) return;
  edited_ = archive_->Members();
  marks_.assign(edited_.size(), MemberMark::kNone);
  table_.SetMarks(&marks_);
  table_.Show(&edited_);
}

std::string ArchiveSession::Delete(const std::vector<std::size_t>& rows) {
  if (saving_ || rows.empty()) return {};
  EditStep step(EditStep::Kind::kDelete);
  for (const std::size_t row : rows) step.members.push_back(table_.MemberAt(row));
  return Apply(step);
}

std::string ArchiveSession::DeleteMembers(const std::vector<std::size_t>& members) {
  StartEdit();
  for (const std::size_t member : members) {
    // A repeated name is already marked by the loop below. With "a.ini" at members 2 and 5 and
    // both asked for, deleting 2 marks 5 too, so the engine is not asked again for a name it has
    // dropped.
    if (marks_[member] == MemberMark::kDeleted) continue;
    if (const Result result = archive_->Delete(edited_[member].name); !result) {
      return result.reason;
    }
    ++changes_;
    // The engine takes every member of that name: the table marks each.
    for (std::size_t i = 0; i < edited_.size(); ++i) {
      if (SameMemberName(edited_[i].name, edited_[member].name)) marks_[i] = MemberMark::kDeleted;
    }
  }
  return {};
}

std::string ArchiveSession::Rename(std::size_t row, const std::string& newName) {
  if (saving_) return {};
  return Apply(EditStep(EditStep::Kind::kRename, {table_.MemberAt(row)}, newName));
}

std::string ArchiveSession::RenameMember(std::size_t member, const std::string& newName) {
  StartEdit();
  if (marks_[member] == MemberMark::kDeleted) return {};
  if (const Result result = archive_->Rename(edited_[member].name, newName); !result) {
    return result.reason;
  }
  ++changes_;
  edited_[member].name = newName;
  marks_[member] = MemberMark::kRenamed;
  return {};
}

std::string ArchiveSession::RenameLeaf(std::size_t row, const std::string& leaf) {
  const std::string& old = NameAt(row);
  // Keeps what precedes the leaf. In "Data\Ini\Old.ini", 16 characters with a leaf of 7, the first
  // 9 stay, and "New.ini" gives "Data\Ini\New.ini".
  std::string name = old.substr(0, old.size() - MemberLeaf(old).size());
  name += leaf;
  return name == old ? std::string() : Rename(row, name);
}

std::vector<std::string> ArchiveSession::HeldAlready(const std::vector<std::string>& files) const {
  std::vector<std::string> held;
  const std::vector<ArchiveMember>& shown = Shown();
  for (const std::string& file : files) {
    const std::string name = FileNameOf(file);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if ((marks_.empty() || marks_[i] != MemberMark::kDeleted) &&
          SameMemberName(shown[i].name, name)) {
        held.push_back(name);
        break;
      }
    }
  }
  return held;
}

std::string ArchiveSession::AddFiles(const std::vector<std::string>& files, bool replace) {
  if (saving_ || files.empty()) return {};
  return Apply(EditStep(EditStep::Kind::kAdd, {}, {}, files, replace));
}

std::string ArchiveSession::AddMembers(const std::vector<std::string>& files, bool replace) {
  StartEdit();
  if (edited_.empty() && archive_->Members().empty()) table_.SetMarks(&marks_);
  for (const std::string& file : files) {
    const std::string name = FileNameOf(file);
    std::optional<std::size_t> held;
    for (std::size_t i = 0; i < edited_.size(); ++i) {
      // The search runs to the end, so of several undeleted members with this name the last is
      // held. Files added earlier in this call count too.
      if (marks_[i] != MemberMark::kDeleted && SameMemberName(edited_[i].name, name)) held = i;
    }
    if (held && !replace) continue;
    if (held) {
      if (std::string why = ReplaceMember(*held, file); !why.empty()) {
        table_.Show(&edited_);
        return why;
      }
      continue;
    }
    Result result = archive_->Add(name, file);
    FileStamp stamp;
    if (result) result = StampAt(file, stamp, fs_);
    if (!result) {
      table_.Show(&edited_);
      return result.reason;
    }
    ++changes_;
    edited_.push_back({name, -1, stamp.size, static_cast<std::int32_t>(edited_.size() + 1)});
    marks_.push_back(MemberMark::kAdded);
    // sources_ may be shorter than the table or empty. Growing it leaves empty strings for the
    // earlier members, which ReadMember then reads from the archive.
    sources_.resize(edited_.size());
    sources_.back() = file;
  }
  table_.Show(&edited_);
  return {};
}

std::string ArchiveSession::ReplaceMember(std::size_t member, const std::string& file) {
  if (const Result replaced = archive_->Replace(edited_[member].name, file); !replaced) {
    return replaced.reason;
  }
  FileStamp stamp;
  if (const Result stamped = StampAt(file, stamp, fs_); !stamped) return stamped.reason;
  ++changes_;
  edited_[member].size = stamp.size;
  forms_.erase(member);  // its file, as it will be read
  sources_.resize(edited_.size());
  sources_[member] = file;
  if (marks_[member] == MemberMark::kNone) marks_[member] = MemberMark::kChanged;
  return {};
}

std::string ArchiveSession::Apply(const EditStep& step) {
  if (comparison_ != nullptr) return kNoEditWhileComparing;
  // The change count decides, not the returned reason. If the third of three added files is
  // refused by the engine, the count has still risen by two, so the step is kept and Undo can take
  // those two back.
  const std::uint64_t before = changes_;
  std::string why;
  switch (step.kind) {
    case EditStep::Kind::kDelete: why = DeleteMembers(step.members); break;
    case EditStep::Kind::kRename: why = RenameMember(step.members.front(), step.text); break;
    case EditStep::Kind::kAdd: why = AddMembers(step.files, step.replace); break;
    case EditStep::Kind::kTakeIn: why = TakeInMember(step.members.front(), step.text); break;
  }
  // A step that changed something can be undone; a new one ends what could be redone.
  if (!replaying_ && changes_ != before) {
    done_.push_back(step);
    if (!redoing_) undone_.clear();
  }
  return why;
}

// The edit made again from the archive as opened, each step but those undone: the same steps
// on the same members give the same edit, so no step need know how to take itself back.
void ArchiveSession::Rebuild() {
  archive_->DiscardEdit();
  Reload();
  // Stops Apply from recording the steps again, which would grow done_ while the loop is walking
  // it.
  replaying_ = true;
  for (const EditStep& step : done_) Apply(step);
  replaying_ = false;
  // Deletes and renames change edited_ and marks_ without showing them again, so the table is
  // refreshed once after the last step.
  if (!edited_.empty()) table_.Show(&edited_);
}

bool ArchiveSession::Undo() {
  if (saving_ || done_.empty()) return false;
  // With steps A, B and C done, C moves to undone_ and A and B are replayed. A second Undo puts B
  // behind C, so Redo, taking from the back, restores B first.
  undone_.push_back(std::move(done_.back()));
  done_.pop_back();
  Rebuild();
  return true;
}

bool ArchiveSession::Redo() {
  if (saving_ || undone_.empty()) return false;
  const EditStep step = std::move(undone_.back());
  undone_.pop_back();
  // Lets Apply add the step to done_ without emptying undone_, so the steps left there can still
  // be redone.
  redoing_ = true;
  Apply(step);
  redoing_ = false;
  return true;
}

Archive& ArchiveSession::BeginSave() {
  saving_ = true;
  return *archive_;
}

void ArchiveSession::SaveEnded() {
  saving_ = false;
  // While the archive still holds an edit, its marks and undo steps stay. Once saved, the member
  // indexes in those steps may no longer fit the archive, so they are dropped.
  if (archive_ != nullptr && !archive_->Edited()) {
    backupKept_ = true;
    table_.ForgetOnly();  // the members found were the earlier archive's
    done_.clear();
    undone_.clear();
    Reload();
  }
}

const std::string& ArchiveSession::Path() const {
  static const std::string none;
  return archive_ == nullptr ? none : archive_->Path();
}

Result ArchiveSession::ReadMember(std::size_t member, std::int64_t from, char* buffer,
                                  std::size_t length, std::size_t& got) {
  // A member added or replaced is the file it will come from.
  if (member < sources_.size() && !sources_[member].empty()) {
    return ReadFileAt(sources_[member], from, buffer, length, got, fs_);
  }
  // Indexes from own upward are rows taken from the other archive. With own at 5, member 6 is read
  // at the other's index there[6], which also tells whether it is packed.
  if (comparison_ != nullptr && member >= comparison_->own) {
    const std::size_t there = comparison_->there[member];
    return ReadFrom(*comparison_->other, there, comparison_->formsThere.count(there) != 0, from,
                    buffer, length, got);
  }
  return ReadFrom(*archive_, member, forms_.count(member) != 0, from, buffer, length, got);
}

Result ArchiveSession::ReadFrom(Archive& archive, std::size_t member, bool packed,
                                std::int64_t from, char* buffer, std::size_t length,
                                std::size_t& got) {
  if (!packed) return archive.Read(member, from, buffer, length, got);
  // One decoded member is kept, keyed by archive and index, since the same index means another
  // member in the compared archive.
  if (decodedFrom_ != &archive || decodedMember_ != member) {
    // Cleared before decoding, so a failed read cannot leave the old key on a buffer it may have
    // altered.
    decodedMember_.reset();
    if (const Result read = archive.ReadDecoded(member, decoded_); !read) return read;
    decodedFrom_ = &archive;
    decodedMember_ = member;
  }
  got = 0;
  // A read at or past the end succeeds with got 0, which Fill takes as the end. Of 1000 decoded
  // bytes, from 900 with length 256 gives 100.
  if (from >= 0 && static_cast<std::size_t>(from) < decoded_.size()) {
    got = std::min(length, decoded_.size() - static_cast<std::size_t>(from));
    std::copy_n(decoded_.data() + from, got, buffer);
  }
  return {};
}

Result ArchiveSession::ReadUpTo(std::size_t member, std::size_t length, std::string& bytes) {
  bytes.assign(static_cast<std::size_t>(std::min<std::int64_t>(table_.SizeOf(member), length)),
               '\0');
  return Fill(bytes, [&](std::int64_t from, char* buffer, std::size_t wanted, std::size_t& got) {
    return ReadMember(member, from, buffer, wanted, got);
  });
}

Result ArchiveSession::Fill(std::string& bytes, const Reader& read) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t got = 0;
    const Result result =
        read(static_cast<std::int64_t>(done), bytes.data() + done, bytes.size() - done, got);
    if (!result) return result;
    // A reader may give less than asked, so the loop goes on from what came. Zero bytes end it
    // without an error.
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return {};
}

MemberPreview ArchiveSession::PreviewOf(std::size_t row) {
  const std::size_t member = table_.MemberAt(row);
  const ArchiveMember& m = Shown()[member];
  MemberPreview preview;
  preview.name = m.name;
  if (saving_) {
    preview.kind = PreviewKind::kText;
    return preview;
  }
  std::string first;
  Result result = ReadUpTo(member, kSniffBytes, first);
  if (result) {
    preview.kind = PreviewKindOf(m.name, first, table_.SizeOf(member));
    std::string bytes;
    switch (preview.kind) {
      case PreviewKind::kText:
        result = ReadUpTo(member, kTextPreviewBytes, bytes);
        preview.encoding = EncodingOf(bytes);
        preview.text = TextAsUtf8(bytes, preview.encoding);
        if (result) AddOtherSide(member, preview);
        break;
      case PreviewKind::kImage:
        result = ReadUpTo(member, static_cast<std::size_t>(table_.SizeOf(member)), preview.bytes);
        break;
      case PreviewKind::kHex:
        result = ReadUpTo(member, kHexPreviewBytes, bytes);
        preview.text = HexLines(bytes);
        break;
    }
  }
  // A failure at any stage, the first sniff included, replaces what was built with the reason as
  // text.
  if (!result) {
    preview.kind = PreviewKind::kText;
    preview.bytes.clear();
    preview.text = result.reason;
  }
  return preview;
}

MemberPreview ArchiveSession::HexOf(std::size_t row) {
  const std::size_t member = table_.MemberAt(row);
  MemberPreview preview;
  preview.name = Shown()[member].name;
  if (saving_) return preview;
  std::string bytes;
  if (const Result result = ReadUpTo(member, kHexPreviewBytes, bytes); !result) {
    preview.kind = PreviewKind::kText;
    preview.text = result.reason;
    return preview;
  }
  preview.text = HexLines(bytes);
  return preview;
}

std::optional<std::string> ArchiveToLookInside(FileSystem& fs,
                                               const std::vector<std::string>& files) {
  if (files.size() != 1 || ClassifyDesktopFile(fs, files[0]) != DesktopFile::Archive)
    return std::nullopt;
  return files[0];
}

ViewDrop WhatDropMeans(FileSystem& fs, const ArchiveSession& session,
                       const std::vector<std::string>& files) {
  // HeldAlready reads the open archive's members, so the open test must come first. A single
  // archive gives the default result: not added.
  if (!session.IsOpen() || ArchiveToLookInside(fs, files)) return {};
  return {true, session.HeldAlready(files)};
}

}  // namespace quarnel
