/*
 * Shows an open archive as a virtual list view with a filter box above it and a preview beside it.
 * The list holds just a row count and row states; Notify answers its requests for text from the
 * session's table, so the table and the list's count must be kept in step. User actions go to the
 * session first, then the list is reset, rearranged or repainted, and the owner hears of it
 * through the events. Two fields tie this together: previewed_ is the row the preview last
 * followed, and resetting_ silences the list's notifications while code changes its states. Create
 * must run before the other methods, as they send messages to the controls it makes.
 */
#include "archive_view.h"

#include <algorithm>
#include <array>

#include "dpi.h"
#include "ids.h"
#include "text.h"

namespace quarnel::win32 {
namespace {

// The height of the filter's row, which also sets where the list starts below it.
constexpr int kFilterRow = 24;    // at 96 DPI
constexpr int kFilterLabel = 40;  // the label's width
constexpr int kGap = 4;
// The largest selection Reset lets go row by row: 256 selected rows are still deselected singly,
// 257 make it empty the list instead.
constexpr int kDeselectOneByOne = 256;
// The columns' widths at 96 DPI, in MemberTable's order.
constexpr int kColumnWidths[MemberTable::kColumnCount] = {160, 100, 80, 110, 80, 80, 70};

// A child window takes its control id in the menu argument. The int is widened to pointer size
// first, so the cast to a handle does not change size.
HMENU Id(int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); }

// A copy of the font with both flags set as given, whatever the original had; the rest of the face
// stays. The caller owns the result and must delete it.
HFONT Varied(HFONT font, bool strikeOut, bool italic) {
  LOGFONTW face{};
  ::GetObjectW(font, sizeof face, &face);
  face.lfStrikeOut = strikeOut ? TRUE : FALSE;
  face.lfItalic = italic ? TRUE : FALSE;
  return ::CreateFontIndirectW(&face);
}

}  // namespace

// Only the two fonts derived in SetFonts are owned here; the window and fixed fonts passed to it
// are left to the caller.
ArchiveView::~ArchiveView() {
  for (HFONT font : {struck_, slanted_}) {
    if (font != nullptr) ::DeleteObject(font);
  }
}

// Makes the controls without WS_VISIBLE, so they stay hidden until Open first succeeds. Their
// places are zero until Layout and their fonts are set by SetFonts.
void ArchiveView::Create(HWND parent, Events events) {
  parent_ = parent;
  events_ = std::move(events);
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // Each label comes just before its box: a screen reader names the box by it.
  filterLabel_ = ::CreateWindowExW(0, L"STATIC", L"Filter", WS_CHILD | SS_LEFT | SS_CENTERIMAGE, 0,
                                   0, 0, 0, parent, Id(ID_FilterLabel), instance, nullptr);
  filter_ =
      ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", nullptr, WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL,
                        0, 0, 0, 0, parent, Id(ID_Filter), instance, nullptr);
  ::SendMessageW(filter_, EM_SETCUEBANNER, TRUE,
                 reinterpret_cast<LPARAM>(L"Filter (letters, * and ?)"));
  // LVS_OWNERDATA makes the list ask for texts through LVN_GETDISPINFOW instead of storing them.
  // LVS_EDITLABELS allows renaming in place, and LVS_SHOWSELALWAYS keeps the selection visible
  // when the focus is elsewhere.
  list_ = ::CreateWindowExW(
      WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"Members",
      WS_CHILD | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_EDITLABELS, 0, 0,
      0, 0, parent, Id(ID_Members), instance, nullptr);
  // A name cut short unfolds in a tooltip.
  ListView_SetExtendedListViewStyle(
      list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP | LVS_EX_INFOTIP);
  for (int c = 0; c < MemberTable::kColumnCount; ++c) {
    // Kept in a variable because the column structure only points at the text, which must live
    // until the insert returns.
    const std::wstring heading = Wide(MemberTable::Heading(static_cast<MemberTable::Column>(c)));
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    column.fmt = c == MemberTable::kSize || c == MemberTable::kStored || c == MemberTable::kOffset
                     ? LVCFMT_RIGHT
                     : LVCFMT_LEFT;
    column.cx = kColumnWidths[c];
    column.pszText = const_cast<wchar_t*>(heading.c_str());
    column.iSubItem = c;
    ListView_InsertColumn(list_, c, &column);
  }
  preview_.Create(parent, ID_PreviewLabel, ID_PreviewText, ID_PreviewPicture);
}

// Can be called again when the fonts or the DPI change. The list must get its font before
// FitColumns runs, since that measures with the font the list reports.
void ArchiveView::SetFonts(HFONT window, HFONT fixed, UINT dpi) {
  for (HWND control : {filterLabel_, filter_, list_})
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(window), TRUE);
  preview_.SetFonts(window, fixed);
  // The old variants go before new ones are made from the new window font; otherwise each call
  // would leak two fonts.
  for (HFONT font : {struck_, slanted_}) {
    if (font != nullptr) ::DeleteObject(font);
  }
  struck_ = Varied(window, true, false);
  slanted_ = Varied(window, false, true);
  // With an archive open the widths follow its texts; without one they are the fixed widths scaled
  // to the DPI.
  if (session_.IsOpen()) {
    FitColumns();
  } else {
    for (int c = 0; c < MemberTable::kColumnCount; ++c)
      ListView_SetColumnWidth(list_, c, Scaled(kColumnWidths[c], dpi));
  }
}

// Splits the area three to two between list and preview. At 96 DPI, an area 1000 wide from 0
// splits at 600: the filter box runs from 44 to 596, the list from 0 to 600, and the preview
// starts at 604.
void ArchiveView::Layout(const RECT& area, UINT dpi) {
  area_ = area;
  const int row = Scaled(kFilterRow, dpi);
  const int gap = Scaled(kGap, dpi);
  const int label = Scaled(kFilterLabel, dpi);
  const int split = static_cast<int>(area.left + (area.right - area.left) * 3 / 5);
  Place(filterLabel_, area.left + gap, area.top, label, row);
  // The width is held at zero or more, as a very narrow area would make the subtraction negative.
  Place(filter_, area.left + gap + label, area.top + 1,
        std::max<int>(0, split - area.left - 2 * gap - label), row - 2);
  Place(list_, area.left, area.top + row, split - area.left, area.bottom - area.top - row);
  preview_.Layout({split + gap, area.top, area.right, area.bottom}, row);
}

// Tests against the area from the last Layout. PtInRect leaves out the right and bottom edges, so
// a point on them is outside.
bool ArchiveView::Holds(POINT point) const { return shown_ && ::PtInRect(&area_, point) != FALSE; }

// Returns the session's reason on failure, before any control is touched, and an empty string on
// success.
std::string ArchiveView::Open(const std::string& path) {
  const std::string why = session_.Open(path);
  if (!why.empty()) return why;
  ::SetWindowTextW(filter_, L"");  // the last archive's filter would hide this one's
  shown_ = true;
  for (HWND control : {filterLabel_, filter_, list_}) ::ShowWindow(control, SW_SHOW);
  preview_.Show(true);
  // Reset gives the list its new row count, so it must come before Select(0), which needs row 0 to
  // exist.
  Reset();
  FitColumns();
  if (session_.Table().Rows() > 0) Select(0);
  return {};
}

// Each column as wide as its longest text in the list's font (a name up to a length, the whole
// of a cut one in its tooltip), Size, Stored and Offset never cut, the Edit column narrow.
void ArchiveView::FitColumns() {
  const std::vector<std::string> widest = session_.Table().WidestTexts();
  const HDC dc = ::GetDC(list_);
  // A device context starts with its own default font, so the list's is selected for measuring and
  // the former one put back before release.
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(list_, WM_GETFONT, 0, 0));
  const HGDIOBJ before = font != nullptr ? ::SelectObject(dc, font) : nullptr;
  SIZE margin{};
  ::GetTextExtentPoint32W(dc, L"MMM", 3, &margin);  // the cell's margins and the sort arrow
  for (int c = 0; c < MemberTable::kColumnCount; ++c) {
    const std::wstring text = Wide(widest[static_cast<std::size_t>(c)]);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ListView_SetColumnWidth(list_, c, size.cx + margin.cx);
  }
  if (before != nullptr) ::SelectObject(dc, before);
  ::ReleaseDC(list_, dc);
}

void ArchiveView::Close() {
  // The session closes first, because Reset takes the row count and the preview's state from what
  // is left.
  session_.Close();
  Reset();
}

void ArchiveView::Refresh() {
  // The Edit column reads "Change" while the view compares.
  const std::wstring heading = Wide(session_.Table().HeadingOf(MemberTable::kEdit));
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT;
  column.pszText = const_cast<wchar_t*>(heading.c_str());
  ListView_SetColumn(list_, MemberTable::kEdit, &column);
  // Comparing, the Change column stands beside the names, where a narrow view still shows it.
  std::array<int, MemberTable::kColumnCount> order{};
  // While comparing, the Edit column is put in just before Folder and skipped at its own turn, so
  // the array still names each column exactly once, as the list requires. Otherwise the order is
  // the plain one.
  for (int c = 0, at = 0; c < MemberTable::kColumnCount; ++c) {
    if (session_.Comparing() && c == MemberTable::kFolder) order[at++] = MemberTable::kEdit;
    if (!(session_.Comparing() && c == MemberTable::kEdit)) order[at++] = c;
  }
  ListView_SetColumnOrderArray(list_, MemberTable::kColumnCount, order.data());
  Reset();
}

void ArchiveView::SetFilter(const std::string& text) {
  Rearrange([&] { session_.Table().SetFilter(text); });
}

// The rows change under the selection: it stays with its members, and the preview follows.
void ArchiveView::Rearrange(const std::function<void()>& change) {
  // Row numbers mean something only in the old arrangement, so the selection and the current row
  // are turned into a Kept before the change runs.
  const int current = CurrentRow();
  const MemberTable::Kept kept = session_.Table().Keep(
      SelectedRows(), current < 0 ? std::nullopt : std::optional<std::size_t>(current));
  change();
  Reset();
  const MemberTable::Restored restored = session_.Table().Restore(kept);
  // Without this flag each restored row would send a notification, moving the preview and
  // reporting a change once per row. One preview and one report follow after the loop.
  resetting_ = true;
  for (const std::size_t row : restored.rows)
    ListView_SetItemState(list_, static_cast<int>(row), LVIS_SELECTED, LVIS_SELECTED);
  if (restored.current) {
    const int row = static_cast<int>(*restored.current);
    ListView_SetItemState(list_, row, LVIS_FOCUSED, LVIS_FOCUSED);
    ListView_EnsureVisible(list_, row, FALSE);
  }
  resetting_ = false;
  PreviewCurrent();
  if (events_.changed) events_.changed();
}

// The rows anew: the list view asks for those in sight; the selection goes with the old rows.
void ArchiveView::Reset() {
  // By now the table may already have changed while the list still has its old count, which is why
  // the handlers that read rows check them against the table.
  const auto rows = static_cast<int>(session_.Table().Rows());
  {
    // The list's own "every item" walks each row, a fifth of a second at 100,000: the few
    // selected are let go one by one, many by emptying the list first.
    resetting_ = true;
    const auto selected = static_cast<int>(ListView_GetSelectedCount(list_));
    if (selected > kDeselectOneByOne) {
      ListView_SetItemCountEx(list_, 0, LVSICF_NOSCROLL);
    } else {
      for (int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED); row >= 0;
           row = ListView_GetNextItem(list_, row, LVNI_SELECTED))
        ListView_SetItemState(list_, row, 0, LVIS_SELECTED);
    }
    const int focused = CurrentRow();
    if (focused >= 0) ListView_SetItemState(list_, focused, 0, LVIS_FOCUSED);
    resetting_ = false;
  }
  ListView_SetItemCountEx(list_, rows, 0);
  // Setting previewed_ to -1 makes the next PreviewCurrent load even if the same row number
  // becomes current, since it may now be another member.
  if (previewed_ != -1 || !preview_.Shown().empty()) {
    previewed_ = -1;
    preview_.Clear();
  }
  ::InvalidateRect(list_, nullptr, TRUE);
  if (events_.changed) events_.changed();
}

// Item -1 stands for every item, so the old selection is dropped in one call. The state changes
// notify as a click would, and the last call then does nothing if the preview has already
// followed.
void ArchiveView::Select(int row) {
  ListView_SetItemState(list_, -1, 0, LVIS_SELECTED);
  ListView_SetItemState(list_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(list_, row, FALSE);
  PreviewCurrent();
}

// The focused row, which need not be selected; -1 when there is none.
int ArchiveView::CurrentRow() const {
  return static_cast<int>(ListView_GetNextItem(list_, -1, LVNI_FOCUSED));
}

void ArchiveView::PreviewCurrent() {
  const int row = CurrentRow();
  // Several notifications can arrive for one move of the focus; this keeps the member from being
  // loaded again for each.
  if (row == previewed_) return;
  previewed_ = row;
  // The preview stays blank without a valid row and while the session is saving.
  if (row < 0 || static_cast<std::size_t>(row) >= session_.Table().Rows() || session_.Saving()) {
    preview_.Clear();
  } else {
    preview_.ShowMember(session_, static_cast<std::size_t>(row));
  }
}

std::vector<std::size_t> ArchiveView::SelectedRows() const {
  std::vector<std::size_t> rows;
  // Asking for the next selected row walks the rows after it: none asked where none is.
  if (ListView_GetSelectedCount(list_) == 0) return rows;
  for (int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED); row >= 0;
       row = ListView_GetNextItem(list_, row, LVNI_SELECTED))
    rows.push_back(static_cast<std::size_t>(row));
  return rows;
}

std::vector<std::string> ArchiveView::SelectedNames() const {
  std::vector<std::string> names;
  for (const std::size_t row : SelectedRows()) names.push_back(session_.NameAt(row));
  return names;
}

std::string ArchiveView::Counts() const {
  return session_.IsOpen() ? session_.Table().Counts(SelectedRows()) : std::string();
}

void ArchiveView::AddFiles(const std::vector<std::string>& files, bool replace) {
  const std::string why = session_.AddFiles(files, replace);
  // The list is renewed even when adding failed, and the failure is reported last, once the view
  // matches the session.
  Reset();
  if (!why.empty() && events_.failed) events_.failed(why);
}

// Repaints instead of resetting, so the selection stays; CustomDraw reads the new marks as the
// rows are drawn.
void ArchiveView::DeleteSelected() {
  const std::string why = session_.Delete(SelectedRows());
  ::InvalidateRect(list_, nullptr, TRUE);
  if (events_.changed) events_.changed();
  if (!why.empty() && events_.failed) events_.failed(why);
}

void ArchiveView::RenameCurrent() {
  const int row = CurrentRow();
  // Starts the in-place edit, which comes back through Notify: LVN_BEGINLABELEDITW may refuse it,
  // and LVN_ENDLABELEDITW hands the typed name to EndRename.
  if (row >= 0) ListView_EditLabel(list_, row);
}

void ArchiveView::TakeInChanged() {
  if (!session_.TakeInChanged()) return;
  // The current row is the same but its content is not; forgetting it makes PreviewCurrent load it
  // again.
  previewed_ = -1;
  PreviewCurrent();
  ::InvalidateRect(list_, nullptr, TRUE);
  if (events_.changed) events_.changed();
}

// The edit rebuilt without its last step, or with it again: the rows anew, the row that was
// current current again.
void ArchiveView::Undo() {
  Redone([this] { return session_.Undo(); });
}
void ArchiveView::Redo() {
  Redone([this] { return session_.Redo(); });
}

void ArchiveView::Redone(const std::function<bool()>& step) {
  // Read before the step, because Reset takes the focus away. The row is kept by its number, not
  // by its member, and nothing is selected if the table is now too short.
  const int row = CurrentRow();
  if (!step()) return;
  Reset();
  if (row >= 0 && static_cast<std::size_t>(row) < session_.Table().Rows()) Select(row);
}

void ArchiveView::SortBy(MemberTable::Column column) {
  Rearrange([&] { session_.Table().SortBy(column); });
  const MemberTable::Column sorted = session_.Table().SortColumn();
  // The table reports kColumnCount when no column sorts it; -1 then matches no header item, so no
  // arrow is drawn.
  sortColumn_ = sorted == MemberTable::kColumnCount ? -1 : static_cast<int>(sorted);
  ascending_ = session_.Table().SortAscending();
  ShowSortArrow();
}

void ArchiveView::ShowSortArrow() {
  const HWND header = ListView_GetHeader(list_);
  for (int c = 0; c < MemberTable::kColumnCount; ++c) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    // The format is read first so that only the arrow bits change and the heading keeps its
    // alignment.
    Header_GetItem(header, c, &item);
    item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (c == sortColumn_) item.fmt |= ascending_ ? HDF_SORTUP : HDF_SORTDOWN;
    Header_SetItem(header, c, &item);
  }
}

LRESULT ArchiveView::CustomDraw(NMLVCUSTOMDRAW& draw) {
  // The list sends the per-row stage only if asked for here. CDRF_NEWFONT below tells it that
  // another font was selected for the row.
  if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  const auto row = static_cast<std::size_t>(draw.nmcd.dwItemSpec);
  if (row >= session_.Table().Rows()) return CDRF_DODEFAULT;
  const MemberMark mark = session_.Table().MarkAt(row);
  if (mark == MemberMark::kDeleted || mark == MemberMark::kRemoved)  // what goes
    ::SelectObject(draw.nmcd.hdc, struck_);
  else if (mark == MemberMark::kRenamed)
    ::SelectObject(draw.nmcd.hdc, slanted_);
  else
    return CDRF_DODEFAULT;
  return CDRF_NEWFONT;
}

// A new name typed in the Name cell: the member keeps its folder.
bool ArchiveView::EndRename(const NMLVDISPINFOW& info) {
  // The text is null when the edit was cancelled.
  if (info.item.pszText == nullptr || info.item.iItem < 0) return false;
  const std::string why =
      session_.RenameLeaf(static_cast<std::size_t>(info.item.iItem), Narrow(info.item.pszText));
  ::InvalidateRect(list_, nullptr, TRUE);
  if (events_.changed) events_.changed();
  if (!why.empty() && events_.failed) events_.failed(why);
  // The list is told not to take the text, as it stores none; the repaint asks the table for the
  // name instead.
  return false;
}

// Returns whether the notification was handled; `result` is then the value to hand back to the
// list, zero unless a case sets it.
bool ArchiveView::Notify(const NMHDR& header, LRESULT& result) {
  if (header.hwndFrom != list_) return false;
  result = 0;
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      auto& info = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header));
      const auto row = static_cast<std::size_t>(info.item.iItem);
      if ((info.item.mask & LVIF_TEXT) == 0 || row >= session_.Table().Rows()) return true;
      const auto column = static_cast<MemberTable::Column>(info.item.iSubItem);
      cell_ = Wide(session_.Table().Text(row, column));
      // Leaves room for the terminator: with cchTextMax 260, a text of 300 characters is cut to
      // 259 and a null.
      const std::size_t fits =
          std::min<std::size_t>(cell_.size(), static_cast<std::size_t>(info.item.cchTextMax) - 1);
      std::copy_n(cell_.c_str(), fits, info.item.pszText);
      info.item.pszText[fits] = L'\0';
      return true;
    }
    case LVN_ITEMCHANGED:
    case LVN_ODSTATECHANGED:
      // Reset and Rearrange are changing states themselves and follow up when they are done.
      // LVN_ODSTATECHANGED is how a virtual list reports a whole range of rows at once.
      if (resetting_) return true;
      PreviewCurrent();
      if (events_.changed) events_.changed();
      return true;
    case LVN_GETINFOTIPW: {
      // A row whose name or folder its column cuts: the member's whole name as its tip.
      auto& tip = reinterpret_cast<NMLVGETINFOTIPW&>(const_cast<NMHDR&>(header));
      if (tip.iItem < 0 || static_cast<std::size_t>(tip.iItem) >= session_.Table().Rows() ||
          tip.cchTextMax <= 0)
        return true;
      const auto row = static_cast<std::size_t>(tip.iItem);
      bool cut = false;
      const HDC dc = ::GetDC(list_);
      const HGDIOBJ before =
          ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(list_, WM_GETFONT, 0, 0)));
      for (const MemberTable::Column c : {MemberTable::kName, MemberTable::kFolder}) {
        const std::wstring text = Wide(session_.Table().Text(row, c));
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        // A text counts as cut slightly before it fills the column: 150 pixels in a column of 160
        // makes 162, so the tip is given.
        cut = cut || size.cx + 12 > ListView_GetColumnWidth(list_, c);
      }
      ::SelectObject(dc, before);
      ::ReleaseDC(list_, dc);
      if (cut) {
        const std::wstring whole = Wide(session_.NameAt(row));
        lstrcpynW(tip.pszText, whole.c_str(), tip.cchTextMax);
      }
      return true;
    }
    case LVN_COLUMNCLICK:
      // The subitem is the column's own index, not its place on screen, so it stays right when
      // Refresh moves the Edit column.
      SortBy(
          static_cast<MemberTable::Column>(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem));
      return true;
    case LVN_KEYDOWN: {
      const WORD key = reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey;
      if (key == VK_DELETE) DeleteSelected();
      if (key == VK_F2) RenameCurrent();
      return true;
    }
    case NM_RETURN:
      if (CurrentRow() >= 0 && events_.activated)
        events_.activated(static_cast<std::size_t>(CurrentRow()));
      return true;
    case NM_DBLCLK: {
      const int row = reinterpret_cast<const NMITEMACTIVATE&>(header).iItem;
      // The row is -1 for a double click on empty space.
      if (row >= 0 && events_.activated) events_.activated(static_cast<std::size_t>(row));
      return true;
    }
    case LVN_BEGINLABELEDITW: {
      const int row = reinterpret_cast<const NMLVDISPINFOW&>(header).item.iItem;
      // A nonzero result refuses the edit. The test for a negative row comes before MarkAt, which
      // must not be asked about it.
      result = session_.Saving() || session_.Comparing() || row < 0 ||
               session_.Table().MarkAt(static_cast<std::size_t>(row)) == MemberMark::kDeleted;
      return true;
    }
    case LVN_ENDLABELEDITW:
      result = EndRename(reinterpret_cast<const NMLVDISPINFOW&>(header));
      return true;
    case LVN_BEGINDRAG:
      if (events_.dragged) events_.dragged(SelectedRows());
      return true;
    case NM_CUSTOMDRAW:
      result =
          CustomDraw(const_cast<NMLVCUSTOMDRAW&>(reinterpret_cast<const NMLVCUSTOMDRAW&>(header)));
      return true;
    default: return false;
  }
}

bool ArchiveView::Command(UINT id, UINT code) {
  if (id != ID_Filter) return false;
  if (code == EN_CHANGE) {
    const int length = ::GetWindowTextLengthW(filter_);
    // One character more than the text, for the terminator GetWindowTextW writes; the resize drops
    // it again. For "abc" the buffer is 4 long, then 3.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(filter_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    SetFilter(Narrow(text));
  }
  return true;
}

}  // namespace quarnel::win32
