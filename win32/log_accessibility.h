// What screen readers are told of the log. The owner-drawn list box keeps no strings, so the
// system's own description of it would name no line: the list answers WM_GETOBJECT with this
// one instead, a list named "Log" whose items are its lines, the selected one focused. The
// list box still sends the focus and selection events as its selection moves.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <string>

namespace quarnel::win32 {

class LogBox;

// The accessible name of the list's child `child` (1 for the first line): the line's text.
std::wstring LineName(const LogBox& log, LONG child);

class LogAccessibility {
 public:
  LogAccessibility() = default;
  ~LogAccessibility() { Detach(); }
  LogAccessibility(const LogAccessibility&) = delete;
  LogAccessibility& operator=(const LogAccessibility&) = delete;

  void Attach(HWND list, LogBox& log, void (*open)(void* context, int row), void* context);
  // A reader that still holds the object after the window has gone gets errors, not a crash.
  void Detach();
  // Whether the list's WM_GETOBJECT asks for this object (its client), and the answer.
  static bool AsksForClient(LPARAM l) {
    return static_cast<LONG>(l) == static_cast<LONG>(OBJID_CLIENT);
  }
  LRESULT Answer(WPARAM w);

 private:
  struct List;
  List* list_ = nullptr;
};

}  // namespace quarnel::win32
