// The view comparing its archive with another: both archives' members in one table, each
// marked with how the two differ, and both sides of a changed text.
#include <unordered_map>

#include "archive_session.h"
#include "quarnel/operations.h"
#include "text_sides.h"

namespace quarnel {

// The comparison is built in locals and moved in at the end, so a refusal or a failed open leaves
// the session as it was. The archive must be unedited, because the forms and member indexes copied
// here are those of the archive as opened.
std::string ArchiveSession::Compare(const std::string& other,
                                    const std::vector<MemberChange>& changes) {
  if (archive_ == nullptr) return {};
  if (saving_) return Path() + ": the archive is being saved";
  if (archive_->Edited()) return Path() + ": save or undo its changes before comparing";
  auto there = std::make_unique<Archive>(fs_);
  if (const Result opened = there->Open(other); !opened) return opened.reason;
  auto c = std::make_unique<Comparison>();
  c->members = archive_->Members();
  c->own = c->members.size();
  c->marks.assign(c->own, MemberMark::kNone);
  c->there.assign(c->own, Comparison::kNone);
  c->forms = forms_;
  const std::vector<ArchiveMember>& theirs = there->Members();
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    MemberForm form;
    if (there->FormOf(i, form, true) && form.refpack) c->formsThere.emplace(i, form);
  }
  // Each archive's members by name, the later copy of a name winning as the games read it: a
  // lookup a name, not a pass over the archive for each.
  const auto byName = [](const std::vector<ArchiveMember>& members) {
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < members.size(); ++i) index[FoldedMemberName(members[i].name)] = i;
    return index;
  };
  const auto ours = byName(c->members), theirsByName = byName(theirs);
  const auto find = [](const std::unordered_map<std::string, std::size_t>& index,
                       const std::string& name) -> std::optional<std::size_t> {
    const auto found = index.find(FoldedMemberName(name));
    if (found == index.end()) return std::nullopt;
    return found->second;
  };
  for (std::size_t i = 0; i < c->own; ++i) {
    if (const std::optional<std::size_t> copy = find(theirsByName, c->members[i].name))
      c->there[i] = *copy;
  }
  for (const MemberChange& change : changes) {
    if (change.kind == MemberChange::Kind::kOnlyInA) {
      const std::optional<std::size_t> copy = find(theirsByName, change.name);
      if (!copy) continue;
      // Members only in the other archive go after this one's. With own at 5 and a copy at 9
      // there, the first becomes member 5, there[5] is 9, and its form goes from formsThere[9] to
      // forms[5].
      ArchiveMember removed = theirs[*copy];
      removed.offset = -1;  // of the other archive: no place in this one
      const std::size_t member = c->members.size();
      c->members.push_back(std::move(removed));
      c->marks.push_back(MemberMark::kRemoved);
      c->there.push_back(*copy);
      if (const auto form = c->formsThere.find(*copy); form != c->formsThere.end())
        c->forms.emplace(member, form->second);
      continue;
    }
    const std::optional<std::size_t> member = find(ours, change.name);
    if (!member) continue;
    switch (change.kind) {
      case MemberChange::Kind::kOnlyInB: c->marks[*member] = MemberMark::kAdded; break;
      case MemberChange::Kind::kChanged: c->marks[*member] = MemberMark::kChanged; break;
      case MemberChange::Kind::kMoved:
        c->marks[*member] = MemberMark::kMoved;
        // The pairing above went by the present name. A moved member's copy lies under the name it
        // had there, so the link is set again here.
        if (const std::optional<std::size_t> copy = find(theirsByName, change.from)) {
          c->there[*member] = *copy;
        }
        break;
      default: break;
    }
  }
  c->other = std::move(there);
  comparison_ = std::move(c);
  // The decoded member is keyed by its archive's address and an index, and a freed archive's
  // address may be used again by a later one.
  decodedMember_.reset();
  // These pointers lead into comparison_, so the table must be given other lists once it ends,
  // which EndComparison does through Reload.
  table_.SetMarks(&comparison_->marks);
  table_.SetForms(&comparison_->forms);
  table_.Show(&comparison_->members);
  table_.SetComparing(true);
  return {};
}

void ArchiveSession::EndComparison() {
  if (comparison_ == nullptr) return;
  table_.SetComparing(false);
  table_.ForgetOnly();  // what a find found may have been of either archive's rows
  comparison_.reset();
  decodedMember_.reset();
  Reload();
}

const std::string& ArchiveSession::ComparedWith() const {
  static const std::string none;
  return comparison_ == nullptr ? none : comparison_->other->Path();
}

void ArchiveSession::AddOtherSide(std::size_t member, MemberPreview& preview) {
  // Rows from the other archive, members not marked changed and those without a copy there keep
  // the single text already in the preview.
  if (comparison_ == nullptr || member >= comparison_->own ||
      comparison_->marks[member] != MemberMark::kChanged ||
      comparison_->there[member] == Comparison::kNone)
    return;
  const std::size_t there = comparison_->there[member];
  const bool packed = comparison_->formsThere.count(there) != 0;
  // The table's sizes are for its own rows, not for the changed member's copy in the other
  // archive, so the full preview length is asked for and Fill cuts it to what came.
  std::string bytes(kTextPreviewBytes, '\0');
  const Result read =
      Fill(bytes, [&](std::int64_t from, char* buffer, std::size_t wanted, std::size_t& got) {
        return ReadFrom(*comparison_->other, there, packed, from, buffer, wanted, got);
      });
  if (!read) return;  // this side alone, as without the comparison
  // Each side is decoded by its own encoding, so the two may differ in it. The encoding kept in
  // the preview stays that of this archive's side.
  preview.text = BothSides(TextAsUtf8(bytes, EncodingOf(bytes)), preview.text,
                           FileNameOf(comparison_->other->Path()), FileNameOf(Path()));
}

}  // namespace quarnel
