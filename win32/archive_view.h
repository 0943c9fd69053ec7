// The archive view in the Win32 window: the filter box, the members in a virtual list view
// (the system asks each row's texts as it shows them, and gives screen readers the table and
// its headers), and the preview beside them. The session decides; this draws and forwards.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "archive_session.h"
#include "preview_pane.h"

namespace quarnel::win32 {

class ArchiveView {
 public:
  // What the view hands the window.
  struct Events {
    std::function<void(std::size_t row)> activated;  // Enter or a double-click on a member
    std::function<void(const std::string& reason)> failed;
    std::function<void()> changed;  // the selection, the rows or the marks
    std::function<void(const std::vector<std::size_t>& rows)> dragged;
  };
  explicit ArchiveView(FileSystem& fs) : session_(fs) {}
  ~ArchiveView();
  ArchiveView(const ArchiveView&) = delete;
  ArchiveView& operator=(const ArchiveView&) = delete;

  void Create(HWND parent, Events events);
  void SetFonts(HFONT window, HFONT fixed, UINT dpi);
  // The view in `area`, the filter's row on top; nothing shows until an archive is open.
  void Layout(const RECT& area, UINT dpi);
  bool Shown() const { return shown_; }
  // True where `point` (in the parent's client area) lies on the view.
  bool Holds(POINT point) const;

  std::string Open(const std::string& path);
  void Close();
  // The rows and the preview read again (after a save, or an add).
  void Refresh();
  void AddFiles(const std::vector<std::string>& files, bool replace);
  void DeleteSelected();
  void RenameCurrent();
  void TakeInChanged();
  void SetFilter(const std::string& text);
  // As a header click or the View menu's "Sort by" chooses (kColumnCount: the archive's order).
  void SortBy(MemberTable::Column column);
  void Undo();
  void Redo();

  ArchiveSession& Session() { return session_; }
  const ArchiveSession& Session() const { return session_; }
  std::vector<std::size_t> SelectedRows() const;
  std::vector<std::string> SelectedNames() const;
  int CurrentRow() const;
  std::string Counts() const;
  HWND List() const { return list_; }
  HWND Filter() const { return filter_; }
  PreviewPane& Preview() { return preview_; }

  // The parent's WM_NOTIFY and WM_COMMAND from the view's controls; true where handled.
  bool Notify(const NMHDR& header, LRESULT& result);
  bool Command(UINT id, UINT code);

 private:
  void Redone(const std::function<bool()>& step);
  void FitColumns();
  void Rearrange(const std::function<void()>& change);
  void Reset();
  void Select(int row);
  void PreviewCurrent();
  void ShowSortArrow();
  LRESULT CustomDraw(NMLVCUSTOMDRAW& draw);
  bool EndRename(const NMLVDISPINFOW& info);

  ArchiveSession session_;
  Events events_;
  HWND parent_ = nullptr;
  HWND filterLabel_ = nullptr;
  HWND filter_ = nullptr;
  HWND list_ = nullptr;
  PreviewPane preview_;
  HFONT struck_ = nullptr;
  HFONT slanted_ = nullptr;
  RECT area_{};
  bool shown_ = false;
  bool resetting_ = false;  // the rows change: what the list says of them meanwhile is old
  int sortColumn_ = -1;
  bool ascending_ = true;
  int previewed_ = -1;
  std::wstring cell_;  // the text the list view was last given
};

}  // namespace quarnel::win32
