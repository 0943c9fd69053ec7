// The archive view's table, as both windows show it: which members show under the filter, in
// which order, their columns' texts, and what the shown and selected ones add up to. It keeps
// two numbers a member beside the archive's own list of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarnel/archive.h"

namespace quarnel {

// A stored member name's last part, and what comes before its last separator ("\\" or "/").
std::string_view MemberLeaf(std::string_view name);
std::string_view MemberFolder(std::string_view name);
// As Windows names a type it has no program for: "FSH File", "File".
std::string TypeOfName(std::string_view name);
// "12,345": the figures of a count or a size, in threes.
std::string Grouped(std::int64_t value);

// What an edit not yet saved did to a member; or, while the table compares the archive with
// another, how the two differ in it (added: only in this one, removed: only in the other,
// moved: the same bytes under another name there).
enum class MemberMark : std::uint8_t {
  kNone,
  kDeleted,
  kRenamed,
  kChanged,
  kAdded,
  kRemoved,
  kMoved
};

class MemberTable {
 public:
  // Size: as a person reads the member (decoded where it is compressed); Stored: as the
  // archive holds it.
  enum Column { kName, kFolder, kSize, kStored, kOffset, kType, kEdit, kColumnCount };
  static const char* Heading(Column column);
  // The heading the table shows: the Edit column reads "Change" while it compares.
  const char* HeadingOf(Column column) const {
    return column == kEdit && comparing_ ? "Change" : Heading(column);
  }

  // The members of the archive now open (held, not copied), or none; the filter and the order
  // stay.
  void Show(const std::vector<ArchiveMember>* members);
  // The edit's marks, one a member (held, not copied), or none.
  void SetMarks(const std::vector<MemberMark>* marks) { marks_ = marks; }
  // The marks are how the archive differs from another, not an edit; `changedOnly` shows only
  // the members that differ.
  void SetComparing(bool comparing, bool changedOnly = false);
  bool Comparing() const { return comparing_; }
  bool ChangedOnly() const { return changedOnly_; }
  MemberMark MarkAt(std::size_t row) const {
    return marks_ == nullptr ? MemberMark::kNone : (*marks_)[shown_[row]];
  }
  // The compressed members' forms by member (held, not copied), or none: every other member
  // as stored. Few archives hold many, so the others cost nothing.
  using PackedForms = std::unordered_map<std::size_t, MemberForm>;
  void SetForms(const PackedForms* forms) { forms_ = forms; }
  // The member's size as a person reads it.
  std::int64_t SizeOf(std::size_t member) const {
    if (forms_ != nullptr) {
      const auto found = forms_->find(member);
      if (found != forms_->end()) return found->second.decodedSize;
    }
    return (*members_)[member].size;
  }
  // As the person types: letters in any case, "\\" and "/" alike, "*" and "?" as in the
  // driver's patterns; text without them finds the names that hold it.
  void SetFilter(std::string_view text);
  // Beside the filter, only these members (by member, one flag each; none: every member): what
  // a find in the members found.
  void SetOnly(std::optional<std::vector<bool>> members);
  // Every member again from the next Show on: for a table whose members are about to change,
  // which must not be filtered meanwhile.
  void ForgetOnly() { only_.reset(); }
  bool OnlySome() const { return only_.has_value(); }
  void Sort(Column column, bool ascending);
  // As a header click or "Sort by" chooses: a column chosen again turns its order round;
  // kColumnCount is the archive's own order.
  void SortBy(Column column) { Sort(column, column == column_ ? !ascending_ : true); }
  Column SortColumn() const { return column_; }
  bool SortAscending() const { return ascending_; }
  // "&Name" for the View menu's "Sort by": the heading, with its access key.
  static std::string SortItemText(Column column);

  std::size_t Rows() const { return shown_.size(); }
  std::size_t Total() const { return members_ == nullptr ? 0 : members_->size(); }
  std::size_t MemberAt(std::size_t row) const { return shown_[row]; }
  // The row the member shows in, or Rows() where the filter hides it.
  std::size_t RowOf(std::size_t member) const;

  // What the person had selected, kept by member while the rows change (a sort, a filter), and
  // given back as the rows those members show in then: the current one stays current where it
  // still shows; else the first row shown becomes current (not selected), so the preview
  // follows the filter.
  struct Kept {
    std::vector<std::size_t> members;
    std::optional<std::size_t> current;
  };
  Kept Keep(const std::vector<std::size_t>& rows, std::optional<std::size_t> currentRow) const;
  struct Restored {
    std::vector<std::size_t> rows;  // in row order
    std::optional<std::size_t> current;
  };
  Restored Restore(const Kept& kept) const;
  std::string Text(std::size_t row, Column column) const;
  // The longest text each column shows for the members shown (in characters), its heading
  // where that is longer: what a window sizes the column to, up to `most` characters for the
  // names (a longer one is cut, its whole text a tooltip).
  std::vector<std::string> WidestTexts(std::size_t most = 48) const;
  // For the status bar: "1,204 members, 12 shown, 2 selected (10,240 bytes)".
  std::string Counts(const std::vector<std::size_t>& selectedRows) const;

 private:
  void Refilter();
  bool Less(std::uint32_t a, std::uint32_t b) const;

  const std::vector<ArchiveMember>* members_ = nullptr;
  const std::vector<MemberMark>* marks_ = nullptr;
  const PackedForms* forms_ = nullptr;
  std::string pattern_;
  std::optional<std::vector<bool>> only_;
  bool comparing_ = false;
  bool changedOnly_ = false;
  std::size_t differing_ = 0;     // while comparing: the members marked
  Column column_ = kColumnCount;  // none: the archive's own order, at first
  bool ascending_ = true;
  std::vector<std::uint32_t> order_;  // every member, sorted
  std::vector<std::uint32_t> shown_;  // those the filter takes, in that order
};

}  // namespace quarnel
