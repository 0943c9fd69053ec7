// What screen readers are told of the log: the owner-drawn list box keeps no strings, so its
// lines' names come from the log itself through a property server on the list (Dynamic
// Annotation), and the list is named "Log". The list box's own accessibility does the rest
// (items, selection, focus events).
#pragma once

#include <windows.h>

#include <string>

namespace quarnel::win32 {

class LogBox;

// The accessible name of the list's child `child` (1 for the first line): the line's text.
std::wstring LineName(const LogBox& log, DWORD child);

class LogAccessibility {
 public:
  LogAccessibility() = default;
  ~LogAccessibility() { Detach(); }
  LogAccessibility(const LogAccessibility&) = delete;
  LogAccessibility& operator=(const LogAccessibility&) = delete;

  // False where the system offers no annotation service.
  bool Attach(HWND list, const LogBox& log);
  void Detach();

 private:
  HWND list_ = nullptr;
  struct Server;
  Server* server_ = nullptr;
  void* services_ = nullptr;  // IAccPropServices
  bool comStarted_ = false;
};

}  // namespace quarnel::win32
