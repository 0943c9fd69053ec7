/*
 * Turns an archive's member list into the rows of a table through two lists of member numbers:
 * order_ holds every member as sorted, shown_ those that pass the filters, in the same order.
 * Show, which Sort calls too, rebuilds both; the filter setters rebuild only shown_. A row is a
 * place in shown_, so its meaning changes with each rebuild, and a selection has to go through
 * Keep before and Restore after. Members, marks and forms are only pointed to and must outlive
 * their use here; setting marks or forms rebuilds nothing.
 */
#include "member_table.h"

#include <algorithm>

#include "quarnel/operations.h"

namespace quarnel {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Letters in any case, "\\" and "/" alike: the order an archive's packer gives its names.
int CompareNames(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const char x = IsSeparator(a[i]) ? '\\' : Upper(a[i]);
    const char y = IsSeparator(b[i]) ? '\\' : Upper(b[i]);
    // Compared as unsigned, so bytes over 0x7F come after ASCII whether or not char is signed.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::string_view MemberLeaf(std::string_view name) {
  const std::size_t last = name.find_last_of("\\/");
  return last == std::string_view::npos ? name : name.substr(last + 1);
}

std::string_view MemberFolder(std::string_view name) {
  const std::size_t last = name.find_last_of("\\/");
  return last == std::string_view::npos ? std::string_view() : name.substr(0, last);
}

std::string TypeOfName(std::string_view name) {
  const std::string_view leaf = MemberLeaf(name);
  const std::size_t dot = leaf.rfind('.');
  // A dot that begins or ends the leaf makes no type: ".ini" and "name." are both "File", while
  // "a.tga" is "TGA File".
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == leaf.size()) return "File";
  return UpperCase(leaf.substr(dot + 1)).append(" File");
}

std::string Grouped(std::int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  // Works from the right, so earlier commas do not shift later places: 1234567 becomes 1234,567
  // and then 1,234,567. The sign goes in last, or -123 would be grouped as four figures.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  if (value < 0) digits.insert(0, 1, '-');
  return digits;
}

const char* MemberTable::Heading(Column column) {
  switch (column) {
    case kName: return "Name";
    case kFolder: return "Folder";
    case kSize: return "Size";
    case kStored: return "Stored";
    case kOffset: return "Offset";
    case kType: return "Type";
    case kEdit: return "Edit";
    default: return "";
  }
}

std::string MemberTable::SortItemText(Column column) {
  if (column == kColumnCount) return "&Archive order";
  const std::string heading = Heading(column);
  // Stored takes its "r": "S" is Size's, "o" Offset's, "t" Type's.
  return column == kStored ? "Sto&red" : "&" + heading;
}

// The filters stay in force for the new members, so flags set by SetOnly for another list must be
// dropped with ForgetOnly first. Where the table sorts by Edit or shows only changed members, the
// marks are read during this call and must already match the new list, one for each member.
void MemberTable::Show(const std::vector<ArchiveMember>* members) {
  members_ = members;
  order_.clear();
  const std::size_t count = Total();
  order_.reserve(count);
  // Each sort starts again from the archive's order, not from the last sort's result; that is what
  // ties fall back to.
  for (std::size_t i = 0; i < count; ++i) order_.push_back(static_cast<std::uint32_t>(i));
  if (column_ != kColumnCount) {
    std::stable_sort(order_.begin(), order_.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return Less(a, b); });
  }
  Refilter();
}

void MemberTable::SetFilter(std::string_view text) {
  std::string pattern(text);
  // Plain text finds the names that hold it.
  if (!pattern.empty() && pattern.find_first_of("*?") == std::string::npos)
    pattern = "*" + pattern + "*";
  // Compared after the stars are added, so "tex" followed by "*tex*" is no change and costs no
  // pass.
  if (pattern == pattern_) return;
  pattern_ = std::move(pattern);
  Refilter();
}

void MemberTable::Sort(Column column, bool ascending) {
  column_ = column;
  ascending_ = ascending;
  Show(members_);
}

bool MemberTable::Less(std::uint32_t a, std::uint32_t b) const {
  // Descending order swaps the two members instead of negating the result. Equal members then
  // compare as not less both ways, as the sort requires, and keep the archive's order in either
  // direction.
  const ArchiveMember& x = (*members_)[ascending_ ? a : b];
  const ArchiveMember& y = (*members_)[ascending_ ? b : a];
  int order = 0;
  switch (column_) {
    case kName:
      order = CompareNames(MemberLeaf(x.name), MemberLeaf(y.name));
      if (order == 0) order = CompareNames(MemberFolder(x.name), MemberFolder(y.name));
      break;
    case kFolder:
      order = CompareNames(MemberFolder(x.name), MemberFolder(y.name));
      if (order == 0) order = CompareNames(MemberLeaf(x.name), MemberLeaf(y.name));
      break;
    case kSize: {
      // SizeOf takes a member number, not a member, so the swap is made again here.
      const std::int64_t p = SizeOf(ascending_ ? a : b), q = SizeOf(ascending_ ? b : a);
      order = p < q ? -1 : p > q ? 1 : 0;
      break;
    }
    case kStored: order = x.size < y.size ? -1 : x.size > y.size ? 1 : 0; break;
    case kOffset: order = x.offset < y.offset ? -1 : x.offset > y.offset ? 1 : 0; break;
    case kType:
      order = CompareNames(TypeOfName(x.name), TypeOfName(y.name));
      if (order == 0) order = CompareNames(x.name, y.name);
      break;
    case kEdit:
      // Without marks every pair ties, which leaves the archive's order.
      if (marks_ != nullptr) {
        const auto p = (*marks_)[ascending_ ? a : b], q = (*marks_)[ascending_ ? b : a];
        order = p < q ? -1 : p > q ? 1 : 0;
      }
      break;
    default: break;
  }
  return order < 0;  // ties keep the archive's order, the sort being stable
}

void MemberTable::SetComparing(bool comparing, bool changedOnly) {
  comparing_ = comparing;
  // Cannot stay on outside a comparison, so ending one brings the unchanged members back whatever
  // the caller passes.
  changedOnly_ = comparing && changedOnly;
  differing_ = 0;
  if (comparing && marks_ != nullptr) {
    // Counted once, here: after SetMarks brings other marks, this method has to be called again
    // for Counts to be right.
    differing_ = static_cast<std::size_t>(std::count_if(
        marks_->begin(), marks_->end(), [](MemberMark m) { return m != MemberMark::kNone; }));
  }
  Refilter();
}

void MemberTable::SetOnly(std::optional<std::vector<bool>> members) {
  only_ = std::move(members);
  Refilter();
}

void MemberTable::Refilter() {
  shown_.clear();
  if (pattern_.empty() && !only_ && !changedOnly_) {
    shown_ = order_;
    return;
  }
  for (const std::uint32_t member : order_) {
    // A member beyond the end of the flags counts as not found and is hidden.
    if (only_ && (member >= only_->size() || !(*only_)[member])) continue;
    if (changedOnly_ && marks_ != nullptr && (*marks_)[member] == MemberMark::kNone) continue;
    if (pattern_.empty() || MatchesPattern(pattern_, (*members_)[member].name)) {
      shown_.push_back(member);
    }
  }
  // Clearing the list kept its capacity, so without this a filter that leaves a few rows could
  // still hold room for every member.
  shown_.shrink_to_fit();
}

// Searches row by row, which suits a single member; Restore builds a table of rows instead, as it
// looks up many.
std::size_t MemberTable::RowOf(std::size_t member) const {
  for (std::size_t row = 0; row < shown_.size(); ++row) {
    if (shown_[row] == member) return row;
  }
  return shown_.size();
}

// Has to run before the rows change, since it reads them against the present shown_. Rows beyond
// the end are dropped.
MemberTable::Kept MemberTable::Keep(const std::vector<std::size_t>& rows,
                                    std::optional<std::size_t> currentRow) const {
  Kept kept;
  for (const std::size_t row : rows) {
    if (row < shown_.size()) kept.members.push_back(shown_[row]);
  }
  if (currentRow && *currentRow < shown_.size()) kept.current = shown_[*currentRow];
  return kept;
}

MemberTable::Restored MemberTable::Restore(const Kept& kept) const {
  Restored restored;
  // Where each member shows, in one pass over the rows.
  std::vector<std::uint32_t> rowOf(Total(), static_cast<std::uint32_t>(-1));
  for (std::size_t row = 0; row < shown_.size(); ++row) {
    rowOf[shown_[row]] = static_cast<std::uint32_t>(row);
  }
  for (const std::size_t member : kept.members) {
    // Drops members that the filter now hides, and numbers beyond the present list.
    if (member < rowOf.size() && rowOf[member] != static_cast<std::uint32_t>(-1)) {
      restored.rows.push_back(rowOf[member]);
    }
  }
  // The members were kept in the order of the rows passed to Keep, which a sort may since have
  // changed.
  std::sort(restored.rows.begin(), restored.rows.end());
  if (kept.current && *kept.current < rowOf.size() &&
      rowOf[*kept.current] != static_cast<std::uint32_t>(-1)) {
    restored.current = rowOf[*kept.current];
  } else if (!shown_.empty()) {
    restored.current = 0;
  }
  return restored;
}

std::string MemberTable::Text(std::size_t row, Column column) const {
  // The row must be below Rows(), and the table must have members; neither is checked.
  const ArchiveMember& member = (*members_)[shown_[row]];
  switch (column) {
    case kName: return std::string(MemberLeaf(member.name));
    case kFolder: return std::string(MemberFolder(member.name));
    case kSize: return Grouped(SizeOf(shown_[row]));
    case kStored: {
      // A file put in is stored as the save writes it, which is not known before.
      const MemberMark mark = MarkAt(row);
      if (!comparing_ && (mark == MemberMark::kChanged || mark == MemberMark::kAdded)) return {};
      const bool packed = forms_ != nullptr && forms_->count(shown_[row]) != 0;
      return Grouped(member.size) + (packed ? " RefPack" : "");
    }
    case kOffset: return member.offset < 0 ? std::string() : Grouped(member.offset);  // added
    case kType: return TypeOfName(member.name);
    case kEdit:
      switch (MarkAt(row)) {
        case MemberMark::kDeleted: return "deleted";
        case MemberMark::kRenamed: return "renamed";
        case MemberMark::kChanged: return "changed";
        case MemberMark::kAdded: return "added";
        case MemberMark::kRemoved: return "removed";
        case MemberMark::kMoved: return "moved";
        default: return {};
      }
    default: return {};
  }
}

std::vector<std::string> MemberTable::WidestTexts(std::size_t most) const {
  std::vector<std::string> widest(kColumnCount);
  std::vector<std::size_t> longest(kColumnCount, 0);
  const auto characters = [](const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
      // Counts every byte but UTF-8 continuation bytes, so a two-byte letter counts as one
      // character.
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
  };
  for (int c = 0; c < kColumnCount; ++c) {
    widest[c] = HeadingOf(static_cast<Column>(c));
    longest[c] = characters(widest[c]);
  }
  // Every member's name and folder counted, the few longest measured: a hundred thousand rows
  // cost a pass, not a hundred thousand texts.
  for (std::size_t row = 0; row < Rows(); ++row) {
    for (const Column c : {kName, kFolder, kSize, kStored, kOffset, kType}) {
      const std::string text = Text(row, c);
      const std::size_t n = characters(text);
      if (n > longest[c]) {
        longest[c] = n;
        widest[c] = text;
      }
    }
  }
  widest[kEdit] = "renamed";  // the longest mark
  for (const Column c : {kName, kFolder}) {
    // A run of `most` letters takes the long name's place for measuring, so no name has to be cut
    // within a character. The other columns have no such limit.
    if (longest[c] > most) widest[c] = std::string(most, 'n');
  }
  return widest;
}

std::string MemberTable::Counts(const std::vector<std::size_t>& selectedRows) const {
  std::string text = Grouped(static_cast<std::int64_t>(Total()));
  text += Total() == 1 ? " member" : " members";
  if (comparing_) text += ", " + Grouped(static_cast<std::int64_t>(differing_)) + " differ";
  // Added whenever a filter is on, even one that hides nothing.
  if (!pattern_.empty() || only_ || changedOnly_) {
    text += ", " + Grouped(static_cast<std::int64_t>(Rows())) + " shown";
  }
  if (!selectedRows.empty()) {
    std::int64_t bytes = 0;
    // Adds up the decoded sizes, as the Size column shows them, not the stored ones. The rows must
    // be present ones.
    for (const std::size_t row : selectedRows) bytes += SizeOf(shown_[row]);
    text += ", " + Grouped(static_cast<std::int64_t>(selectedRows.size())) + " selected (" +
            Grouped(bytes) + (bytes == 1 ? " byte)" : " bytes)");
  }
  return text;
}

}  // namespace quarnel
