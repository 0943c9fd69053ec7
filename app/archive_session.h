// The archive open in a window's view: opened without writing anything, its table, and what
// the preview shows of a member, read through the engine. Both windows hold one and draw it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member_preview.h"
#include "member_table.h"
#include "quarnel/archive.h"
#include "quarnel/system.h"

namespace quarnel {

struct MemberChange;

// What the preview shows: text (UTF-8), a picture's bytes for the front end to decode, or
// the first bytes in hex; a member that cannot be read shows why, as text.
struct MemberPreview {
  PreviewKind kind = PreviewKind::kHex;
  std::string name;  // the member's stored name, for a decoder that goes by the suffix
  std::string text;  // for kText and kHex
  TextEncoding encoding = TextEncoding::kWindows1252;  // what a kText's bytes were read as
  std::string bytes;                                   // for kImage
};

class ArchiveSession {
 public:
  explicit ArchiveSession(FileSystem& fs) : fs_(fs) {}
  ~ArchiveSession();  // the folders members were taken out into go with it

  // Opens `path` in place of the archive shown; on failure the one shown stays, and the
  // reason (naming the file) is returned; empty on success.
  std::string Open(const std::string& path);
  void Close();  // not while it is being saved
  bool IsOpen() const { return archive_ != nullptr; }
  const std::string& Path() const;
  MemberTable& Table() { return table_; }
  const MemberTable& Table() const { return table_; }

  // The name of the member at `row` of the table, as the archive stores it (or will, once
  // saved).
  const std::string& NameAt(std::size_t row) const { return Shown()[table_.MemberAt(row)].name; }

  // The edit, kept until saved: each returns the reason it cannot be done (nothing done), or
  // empty. A deleted or renamed member stays in the table with its mark.
  std::string Delete(const std::vector<std::size_t>& rows);
  std::string Rename(std::size_t row, const std::string& newName);
  // The member at `row` renamed within its folder, as its Name cell is edited; nothing where
  // the name stays.
  std::string RenameLeaf(std::size_t row, const std::string& leaf);
  // Of the files dropped, the names the archive holds already at its top (not deleted).
  std::vector<std::string> HeldAlready(const std::vector<std::string>& files) const;
  // Each file added at the archive's top under its own name; where a member has that name,
  // the file takes its place if `replace`, else nothing is done.
  std::string AddFiles(const std::vector<std::string>& files, bool replace);
  bool Edited() const { return archive_ != nullptr && archive_->Edited(); }
  // Each edit of the view (a delete, a rename, files added or put in place, a member taken
  // back from its program) taken back and made again, in turn; none while saving. A save, or
  // another archive opened, ends them. True where one was.
  bool Undo();
  bool Redo();
  bool CanUndo() const { return !saving_ && !done_.empty(); }
  // Only the members found (by member) shown, or every member again (nothing).
  void ShowOnly(std::optional<std::vector<bool>> found) { table_.SetOnly(std::move(found)); }
  bool CanRedo() const { return !saving_ && !undone_.empty(); }
  // The member at `row` written into a folder of its own under `temporary`, for the desktop's
  // program to open; from then on its file is watched. Its path, or the reason it could not be
  // written. A member taken out already gives the same file again.
  std::string TakeOut(std::size_t row, const std::string& temporary, std::string& path);
  // The files taken out that their programs have saved since the last look, each taken into
  // the edit in place of its member (marked changed). True where any was.
  bool TakeInChanged();
  // The save, run beside the window (see WindowCommands::SaveArchive): no preview or edit
  // reads the archive meanwhile, and once it ends the table shows the archive as it now is.
  Archive& BeginSave();
  bool Saving() const { return saving_; }
  // Whether a save keeps the earlier archive as a backup: the first of an archive opened, so
  // one session of edits leaves one backup.
  bool KeepsBackup() const { return !backupKept_; }
  void SaveEnded();
  // Whether the edit could not be saved because the archive was saved or written by another
  // program since it was opened.
  bool ChangedElsewhere() const {
    return archive_ != nullptr && archive_->Edited() && !archive_->StillAsOpened();
  }
  // The members at `rows` as a drag hands them to the desktop, their bytes read only once it
  // asks (ReadMember); the reason, naming it, where one's name is no plain file name here.
  struct Outgoing {
    std::size_t member;
    std::string leaf;
    std::int64_t size;
  };
  std::string MembersOut(const std::vector<std::size_t>& rows, std::vector<Outgoing>& out) const;
  // Up to `length` bytes of the member from `from`, as a person reads it (decoded where it is
  // compressed), from the archive or from its new file.
  Result ReadMember(std::size_t member, std::int64_t from, char* buffer, std::size_t length,
                    std::size_t& got);
  MemberPreview PreviewOf(std::size_t row);

  // The archive compared with `other` (A, its changes from there to here as CompareArchives
  // gives them): the table shows this archive's members and after them those only in the
  // other, read from it, each marked with how the two differ; a changed text member previews
  // both sides. Nothing is edited meanwhile. The reason where it cannot be: changes not saved,
  // the other not to be opened.
  std::string Compare(const std::string& other, const std::vector<MemberChange>& changes);
  void EndComparison();
  bool Comparing() const { return comparison_ != nullptr; }
  const std::string& ComparedWith() const;
  // While comparing, only the members that differ, or every member again.
  void ShowChangedOnly(bool only) { table_.SetComparing(Comparing(), only); }
  // The first bytes in hex, for a picture the front end could not decode.
  MemberPreview HexOf(std::size_t row);

 private:
  Result ReadUpTo(std::size_t member, std::size_t length, std::string& bytes);
  // As many bytes as `bytes` holds through `read` (from an offset), fewer only at the end:
  // `bytes` is cut to what came.
  using Reader =
      std::function<Result(std::int64_t from, char* buffer, std::size_t length, std::size_t& got)>;
  static Result Fill(std::string& bytes, const Reader& read);
  // A member of `archive` (this one or the one compared with), decoded where `packed`.
  Result ReadFrom(Archive& archive, std::size_t member, bool packed, std::int64_t from,
                  char* buffer, std::size_t length, std::size_t& got);
  // The other side of a changed text member, and both shown together.
  void AddOtherSide(std::size_t member, MemberPreview& preview);
  const std::vector<ArchiveMember>& Shown() const {
    if (comparison_ != nullptr) return comparison_->members;
    return edited_.empty() ? archive_->Members() : edited_;
  }
  void ForgetTakenOut();
  // One edit of the view, as made and as made again when the edit is rebuilt: by member, so
  // the same steps from the archive as opened give the same members.
  struct EditStep {
    enum class Kind { kDelete, kRename, kAdd, kTakeIn };
    explicit EditStep(Kind k, std::vector<std::size_t> m = {}, std::string t = {},
                      std::vector<std::string> f = {}, bool r = false)
        : kind(k), members(std::move(m)), text(std::move(t)), files(std::move(f)), replace(r) {}
    Kind kind;
    std::vector<std::size_t> members;
    std::string text;                // a rename's new name, the file a member is taken back from
    std::vector<std::string> files;  // those added
    bool replace;                    // added files take the place of members of their names
  };

  std::string Apply(const EditStep& step);
  void Rebuild();
  std::string DeleteMembers(const std::vector<std::size_t>& members);
  std::string RenameMember(std::size_t member, const std::string& newName);
  std::string AddMembers(const std::vector<std::string>& files, bool replace);
  std::string TakeInMember(std::size_t member, const std::string& path);
  // A member's bytes from `file` from the save on: marked changed, shown as the file.
  std::string ReplaceMember(std::size_t member, const std::string& file);
  // The first edit copies the members, so renamed ones can show their new names.
  void StartEdit();
  void Reload();

  FileSystem& fs_;
  std::unique_ptr<Archive> archive_;
  MemberTable table_;
  std::vector<ArchiveMember> edited_;
  std::vector<MemberMark> marks_;
  // The compressed members shown, by member: their unpacked sizes, read from their headers.
  MemberTable::PackedForms forms_;
  std::vector<std::string> sources_;  // for a member added or replaced, the file it comes from
  bool backupKept_ = false;
  std::vector<EditStep> done_;
  std::vector<EditStep> undone_;
  std::uint64_t changes_ = 0;  // of the engine's edit: a step that changed nothing is not kept
  bool replaying_ = false;
  bool redoing_ = false;
  bool saving_ = false;
  // What the table compares with: this archive's members (unedited) and those only in the
  // other, their marks, and for each its copy in the other (kNone for none).
  struct Comparison {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::unique_ptr<Archive> other;
    std::vector<ArchiveMember> members;
    std::vector<MemberMark> marks;
    std::vector<std::size_t> there;
    std::size_t own = 0;
    MemberTable::PackedForms forms;
    MemberTable::PackedForms formsThere;  // the other's compressed members, by its own index
  };
  std::unique_ptr<Comparison> comparison_;
  // The compressed member read last, decoded whole: a drag or a program reads it in pieces.
  const Archive* decodedFrom_ = nullptr;
  std::optional<std::size_t> decodedMember_;
  std::string decoded_;
  static constexpr std::size_t kReadOnly = static_cast<std::size_t>(-1);
  struct TakenOut {
    std::size_t member;  // kReadOnly: not taken back
    std::string folder;  // made for it alone
    std::string path;
    FileStamp stamp;  // as written, or as last taken in
  };
  std::vector<TakenOut> takenOut_;
};

// What files dropped on the view mean: while an archive is open, any but one archive go into
// it, asking first of the names it holds already; else they open, or run as from the desktop.
struct ViewDrop {
  bool intoArchive = false;
  std::vector<std::string> held;  // the names to ask about
};
ViewDrop WhatDropMeans(FileSystem& fs, const ArchiveSession& session,
                       const std::vector<std::string>& files);

// The one archive named, to be opened in the view; nothing where the files are several or
// something else (they run as dropped on the log).
std::optional<std::string> ArchiveToLookInside(FileSystem& fs,
                                               const std::vector<std::string>& files);

}  // namespace quarnel
