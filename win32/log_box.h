// The operation log as the Win32 window shows it: the lines kept here, drawn by an
// owner-drawn list box that stores none of them (LBS_NODATA), so a million lines cost what
// ten do.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "window_texts.h"
#include "log_lines.h"
#include "quarnel/operation_log.h"

namespace quarnel::win32 {

class LogBox final : public OperationLog {
 public:
  static constexpr int kItemHeight = kLineHeight;

  void Attach(HWND listBox) { list_ = listBox; }

  void AppendLine(std::string_view text, std::int32_t link = 0, bool followed = false) override;
  void ExplainLastLine(std::string_view reason) override;
  // The same way as a reason: in the status bar.
  void Remark(std::string_view text) override { ExplainLastLine(text); }
  // Shows what is still pending, and selects the last line while `follows` says so.
  void Publish();
  // Every line and reason goes, and their memory.
  void Clear();

  int LineCount() const { return lines_.Count(); }
  std::string_view TextAt(int row) const { return lines_.Text(row); }
  std::int32_t LinkAt(int row) const { return lines_.Link(row); }
  // The selected lines as text, a line each ("\r\n" after each, as the clipboard has it).
  std::string SelectedText() const;
  // The list selects lines as Explorer does (Shift and Ctrl with clicks and arrows): the
  // current line is the one with the caret, where it is selected; -1 when none is.
  int CurrentRow() const;
  // The line alone selected, with the caret, and brought into view; -1 selects none.
  void SelectRow(int row);
  // What a line's tooltip shows: why the run ended there, or the line itself, whole.
  std::string TipAt(int row) const;
  // The owner-drawn list box's WM_DRAWITEM.
  void Draw(const DRAWITEMSTRUCT& item) const;

  std::function<bool()> follows;  // the follow-the-tail rule

 private:
  LogLines lines_;
  std::map<int, std::string> reasons_;
  HWND list_ = nullptr;
  int shown_ = 0;
  int selectRow_ = -1;
  int widest_ = 0;
};

}  // namespace quarnel::win32
