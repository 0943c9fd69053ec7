// A dialog's template made in memory, for the small boxes the program builds without a
// resource: its header, then each control.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace quarnel::win32 {

class DialogTemplate {
 public:
  void Header(DWORD style, short cx, short cy, const std::wstring& title, int items) {
    Put(style);
    Put(DWORD{0});
    Put(static_cast<WORD>(items));
    for (const short v : {short{0}, short{0}, cx, cy}) Put(v);
    Put(WORD{0});  // no menu
    Put(WORD{0});  // the dialog class
    Text(title);
    Put(WORD{9});  // the font, as the system's dialogs have it
    Text(L"Segoe UI");
  }
  // A control of a system class by its atom (0x0080 button, 0x0081 edit, 0x0082 static).
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD type,
            const std::wstring& text) {
    Place(style, x, y, cx, cy, id);
    Put(WORD{0xFFFF});
    Put(type);
    Text(text);
    Put(WORD{0});  // no creation data
  }
  // A control of a class by its name (a list view).
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id,
            const std::wstring& className, const std::wstring& text) {
    Place(style, x, y, cx, cy, id);
    Text(className);
    Text(text);
    Put(WORD{0});
  }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

 private:
  void Place(DWORD style, short x, short y, short cx, short cy, WORD id) {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    Put(style | WS_CHILD | WS_VISIBLE);
    Put(DWORD{0});
    for (const short v : {x, y, cx, cy}) Put(v);
    Put(id);
  }
  template <typename T>
  void Put(T value) {
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    bytes_.insert(bytes_.end(), p, p + sizeof value);
  }
  void Text(const std::wstring& text) {
    for (const wchar_t c : text) Put(static_cast<WORD>(c));
    Put(WORD{0});
  }
  std::vector<unsigned char> bytes_;
};

}  // namespace quarnel::win32
