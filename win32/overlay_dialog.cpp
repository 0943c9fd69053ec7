/*
 * Shows a modal box with a summary line, a three-column table and a Close button.
 * `ShowOverlayDialog` converts the rows to wide text in a `Shown` on its own stack, builds a
 * template in memory and passes that `Shown` to `OverlayProcedure`, which keeps its address in the
 * box's `DWLP_USER` slot. On WM_INITDIALOG the table is filled before it is laid out; later sizes
 * only lay it out again. Header clicks change the sort state in `Shown` and have the list view
 * reorder its items through `CompareRows`.
 */
#include "overlay_dialog.h"

#include <commctrl.h>

#include <array>

#include "dialog_template.h"
#include "text.h"
#include "window_texts.h"

namespace quarnel::win32 {
namespace {

constexpr WORD kSummary = 100;
constexpr WORD kTable = 101;

// `rows` must keep its order while the box is open, because the table's items refer to it by
// index. Sorting moves the items only.
struct Shown {
  std::wstring summary;
  std::vector<std::array<std::wstring, 3>> rows;
  int column = -1;  // sorted by, none at first: the engine's order
  bool ascending = true;
};

// `a` and `b` are the items' `lParam`s, that is, indexes into `rows`. `column` must be 0 to 2
// here, which holds because the click handler sets it before it sorts.
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM shownAt) {
  const auto& shown = *reinterpret_cast<const Shown*>(shownAt);
  const auto& x = shown.rows[static_cast<std::size_t>(a)][static_cast<std::size_t>(shown.column)];
  const auto& y = shown.rows[static_cast<std::size_t>(b)][static_cast<std::size_t>(shown.column)];
  // CompareStringW answers 1, 2 or 3 for less, equal or greater, so taking away CSTR_EQUAL (2)
  // gives the -1, 0 or 1 the sort expects.
  const int order =
      ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, x.c_str(), static_cast<int>(x.size()),
                       y.c_str(), static_cast<int>(y.size())) -
      CSTR_EQUAL;
  return shown.ascending ? order : -order;
}

// The summary across the top, the table below it filling the box, Close at the bottom right.
void Lay(HWND box) {
  RECT inside{};
  ::GetClientRect(box, &inside);
  // Sizes are in dialog units, turned into pixels by the box's own font, so the layout follows the
  // font and the DPI.
  RECT unit{0, 0, 7, 14};
  ::MapDialogRect(box, &unit);
  const int margin = unit.right, line = unit.bottom;
  const int width = inside.right - 2 * margin;
  ::MoveWindow(::GetDlgItem(box, kSummary), margin, margin, width, 2 * line, TRUE);
  // With a margin of 10, a line of 28 and an inside height of 400, the button starts at 362, and
  // the table runs from 71 for 281 pixels to 352, one margin above the button.
  const int buttonTop = inside.bottom - margin - line;
  ::MoveWindow(::GetDlgItem(box, kTable), margin, margin + 2 * line + margin / 2, width,
               buttonTop - margin - (margin + 2 * line + margin / 2), TRUE);
  RECT button{0, 0, 50, 14};
  ::MapDialogRect(box, &button);
  ::MoveWindow(::GetDlgItem(box, IDCANCEL), inside.right - margin - button.right, buttonTop,
               button.right, button.bottom, TRUE);
}

void Fill(HWND box, Shown& shown) {
  const HWND table = ::GetDlgItem(box, kTable);
  ListView_SetExtendedListViewStyle(table, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
  for (int c = 0; c < 3; ++c) {
    const std::wstring heading = Wide(kOverlayHeadings[c]);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_SUBITEM;
    column.pszText = const_cast<wchar_t*>(heading.c_str());
    column.iSubItem = c;
    ListView_InsertColumn(table, c, &column);
  }
  for (std::size_t r = 0; r < shown.rows.size(); ++r) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(r);
    item.pszText = const_cast<wchar_t*>(shown.rows[r][0].c_str());
    // The item remembers its index in `rows`, which stays right after a sort has moved the item
    // elsewhere.
    item.lParam = static_cast<LPARAM>(r);
    const int at = ListView_InsertItem(table, &item);
    for (int c = 1; c < 3; ++c)
      ListView_SetItemText(table, at, c, const_cast<wchar_t*>(shown.rows[r][c].c_str()));
  }
  // Done after the rows are in, since the width is measured from the cells as well as the heading.
  for (int c = 0; c < 3; ++c) ListView_SetColumnWidth(table, c, LVSCW_AUTOSIZE_USEHEADER);
  if (!shown.rows.empty()) ListView_SetItemState(table, 0, LVIS_FOCUSED, LVIS_FOCUSED);
  ::SetDlgItemTextW(box, kSummary, shown.summary.c_str());
}

INT_PTR CALLBACK OverlayProcedure(HWND box, UINT message, WPARAM w, LPARAM l) {
  // Null until WM_INITDIALOG has stored the pointer; messages such as WM_SIZE can come before
  // that, so only `Lay`, which does without it, runs for them.
  auto* shown = reinterpret_cast<Shown*>(::GetWindowLongPtrW(box, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      ::SetWindowLongPtrW(box, DWLP_USER, l);
      Fill(box, *reinterpret_cast<Shown*>(l));
      Lay(box);
      ::SetFocus(::GetDlgItem(box, kTable));
      // FALSE keeps the focus just set on the table; TRUE would let the dialog manager move it to
      // its own choice.
      return FALSE;
    case WM_SIZE: Lay(box); return TRUE;
    case WM_NOTIFY: {
      const auto& header = *reinterpret_cast<const NMHDR*>(l);
      if (shown == nullptr || header.idFrom != kTable || header.code != LVN_COLUMNCLICK)
        return FALSE;
      // A header clicked sorts by its column; again, the other way round.
      const int column = reinterpret_cast<const NMLISTVIEW&>(header).iSubItem;
      // Must compare before `column` is overwritten. From -1, a click on column 2 sorts ascending,
      // a second click there descending, and a click on column 0 ascending again.
      shown->ascending = column == shown->column ? !shown->ascending : true;
      shown->column = column;
      ListView_SortItems(header.hwndFrom, CompareRows, reinterpret_cast<LPARAM>(shown));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(w) == IDCANCEL || LOWORD(w) == IDOK) {
        ::EndDialog(box, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

void ShowOverlayDialog(HWND owner, const std::string& summary,
                       const std::vector<OverlayRow>& rows) {
  // Outlives the box, as the dialog call below returns only once the box is closed.
  Shown shown;
  shown.summary = Wide(summary);
  for (const OverlayRow& row : rows)
    shown.rows.push_back({Wide(row.name), Wide(row.readFrom), Wide(row.alsoIn)});
  DialogTemplate dialog;
  dialog.Header(
      DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
      380, 240, Wide(kOverlayDialogTitle), 3);
  dialog.Item(SS_LEFT | SS_NOPREFIX, 7, 7, 366, 28, kSummary, 0x0082, L"");
  dialog.Item(WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL, 7, 38, 366,
              174, kTable, WC_LISTVIEWW, Wide(kOverlayDialogTitle));
  dialog.Item(WS_TABSTOP | BS_DEFPUSHBUTTON, 323, 219, 50, 14, IDCANCEL, 0x0080,
              Wide(kOverlayCloseButton));
  ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), dialog.Get(), owner, OverlayProcedure,
                            reinterpret_cast<LPARAM>(&shown));
}

}  // namespace quarnel::win32
