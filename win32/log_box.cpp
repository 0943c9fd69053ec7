/*
 * Keeps the log's lines and shows them in a list box that knows only how many there are. Appending
 * changes the stored lines alone; Publish later measures what is new, gives the list its count and
 * moves the selection, and Draw fetches a row's text when the list asks for it. Between an append
 * and the next Publish the list therefore has fewer rows than LineCount says.
 */
#include "log_box.h"

#include <algorithm>
#include <vector>

#include "text.h"

namespace quarnel::win32 {
namespace {

constexpr int kTextMargin = 3;

}  // namespace

void LogBox::AppendLine(std::string_view text, std::int32_t link, bool followed) {
  lines_.Append(text, link);
  if (followed) selectRow_ = LineCount() - 1;
}

// The counters go back even without a list box. Were shown_ left as it was, Publish would take
// that many new lines for lines already measured and counted.
void LogBox::Clear() {
  lines_.Clear();
  std::map<int, std::string>().swap(reasons_);
  shown_ = 0;
  selectRow_ = -1;
  widest_ = 0;
  if (list_ == nullptr) return;
  ::SendMessageW(list_, LB_SETCOUNT, 0, 0);
  ::SendMessageW(list_, LB_SETHORIZONTALEXTENT, 0, 0);
}

std::string LogBox::SelectedText() const {
  if (list_ == nullptr) return {};
  const auto count = static_cast<int>(::SendMessageW(list_, LB_GETSELCOUNT, 0, 0));
  // Covers an empty selection and the negative LB_ERR alike, before the count becomes a vector's
  // size.
  if (count <= 0) return {};
  std::vector<int> rows(static_cast<std::size_t>(count));
  ::SendMessageW(list_, LB_GETSELITEMS, static_cast<WPARAM>(count),
                 reinterpret_cast<LPARAM>(rows.data()));
  std::string text;
  for (const int row : rows) {
    text.append(TextAt(row)).append("\r\n");
    // A line that ended a run keeps its words; why it ended goes with it, on the next line.
    const auto reason = reasons_.find(row);
    if (reason != reasons_.end()) text.append("    ").append(reason->second).append("\r\n");
  }
  return text;
}

// In an extended-selection list the caret can rest on a row that Ctrl+click has just deselected,
// so the caret alone does not make a row current.
int LogBox::CurrentRow() const {
  if (list_ == nullptr) return -1;
  const auto caret = static_cast<int>(::SendMessageW(list_, LB_GETCARETINDEX, 0, 0));
  if (caret < 0 || caret >= LineCount()) return -1;
  return ::SendMessageW(list_, LB_GETSEL, static_cast<WPARAM>(caret), 0) > 0 ? caret : -1;
}

// LB_SETSEL adds to the selection, so everything is deselected first. The row is checked against
// the list's own count, which can lag behind LineCount until Publish.
void LogBox::SelectRow(int row) {
  if (list_ == nullptr) return;
  ::SendMessageW(list_, LB_SETSEL, FALSE, static_cast<LPARAM>(-1));
  if (row < 0 || row >= static_cast<int>(::SendMessageW(list_, LB_GETCOUNT, 0, 0))) return;
  ::SendMessageW(list_, LB_SETSEL, TRUE, static_cast<LPARAM>(row));
  ::SendMessageW(list_, LB_SETCARETINDEX, static_cast<WPARAM>(row), FALSE);
}

void LogBox::ExplainLastLine(std::string_view reason) {
  // Kept by row number, so a second reason for the same line replaces the first.
  if (LineCount() > 0) reasons_[LineCount() - 1] = std::string(reason);
}

std::string LogBox::TipAt(int row) const {
  if (row < 0 || row >= LineCount()) return {};
  const auto reason = reasons_.find(row);
  return reason != reasons_.end() ? reason->second : std::string(TextAt(row));
}

void LogBox::Publish() {
  if (list_ == nullptr) return;
  if (shown_ != LineCount()) {
    // Only the new lines are measured, for the sideways scroll.
    HDC dc = ::GetDC(list_);
    // A DC from GetDC starts with the system's default font; without the list's own font the
    // widths would not match what is drawn.
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(list_, WM_GETFONT, 0, 0)));
    for (int row = shown_; row < LineCount(); ++row) {
      const std::wstring text = Wide(TextAt(row));
      SIZE size{};
      ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
      widest_ = std::max(widest_, static_cast<int>(size.cx) + 2 * kTextMargin);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(list_, dc);
    shown_ = LineCount();
    ::SendMessageW(list_, LB_SETCOUNT, static_cast<WPARAM>(shown_), 0);
    ::SendMessageW(list_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest_), 0);
  }
  // Comes after the count is set, or the row to select would not exist in the list yet. The
  // request is dropped even when `follows` refuses it, so it cannot move the selection at a later
  // Publish.
  if (selectRow_ >= 0) {
    if (!follows || follows()) SelectRow(selectRow_);
    selectRow_ = -1;
  }
}

void LogBox::Draw(const DRAWITEMSTRUCT& item) const {
  // A list box sends item -1 when it is empty but still has to show focus.
  if (item.itemID == static_cast<UINT>(-1)) return;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  ::SetBkMode(item.hDC, TRANSPARENT);
  ::SetTextColor(item.hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  const int row = static_cast<int>(item.itemID);
  // The list can briefly have more rows than there are lines, as in Clear before its count is
  // reset; such a row gets its background and no text.
  if (row >= LineCount()) return;
  const std::wstring text = Wide(TextAt(row));
  RECT place = item.rcItem;
  place.left += kTextMargin;
  ::DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &place,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  if ((item.itemState & ODS_FOCUS) != 0) ::DrawFocusRect(item.hDC, &item.rcItem);
}

}  // namespace quarnel::win32
