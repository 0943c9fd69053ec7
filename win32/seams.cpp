#include "seams.h"

#include <commdlg.h>
#include <shellapi.h>

#include <vector>

#include "text.h"

namespace quarnel::win32 {

std::optional<std::string> Seams::Choose(HWND owner, const FileDialog& dialog) {
  // The filter's parts end with a 0 each and the list with one more.
  std::wstring filter = Wide(dialog.filter);
  for (wchar_t& c : filter) {
    if (c == L'|') c = L'\0';
  }
  filter.push_back(L'\0');
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring name = Wide(dialog.fileName);
  name.copy(file.data(), std::min(name.size(), file.size() - 1));
  const std::wstring title = Wide(dialog.title);
  const std::wstring folder = Wide(dialog.folder);
  OPENFILENAMEW open{};
  open.lStructSize = sizeof open;
  open.hwndOwner = owner;
  open.lpstrFilter = filter.c_str();
  open.nFilterIndex = 2;
  open.lpstrFile = file.data();
  open.nMaxFile = static_cast<DWORD>(file.size());
  open.lpstrTitle = title.c_str();
  open.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  open.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ENABLESIZING | OFN_EXPLORER;
  if (!::GetOpenFileNameW(&open)) return std::nullopt;
  return Narrow(file.data());
}

bool Seams::Open(HWND owner, const std::string& target) {
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(owner, L"open", Wide(target).c_str(), L"", L"", SW_SHOWMAXIMIZED));
  return result > 32;
}

void Seams::Warn(HWND owner, const std::string& title, const std::string& text) {
  ::MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), MB_OK | MB_ICONWARNING);
}

Seams& DesktopSeams() {
  static Seams seams;
  return seams;
}

}  // namespace quarnel::win32
