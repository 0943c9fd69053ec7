// The archives' file types for this user alone, made and taken away only when the user asks
// (File, "File types ..."): .big and .viv opened with Quarnel's view, "Unpack here" beside it,
// and a Start-menu shortcut. Everything goes through a registry the tests put in place.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace quarnel::win32 {

// The keys under HKEY_CURRENT_USER\Software\Classes, by their path below it.
class ClassesRegistry {
 public:
  virtual ~ClassesRegistry() = default;
  // A key's value ("" for its default); nothing where it is not there.
  virtual std::optional<std::wstring> Get(const std::wstring& key, const std::wstring& name);
  virtual bool Set(const std::wstring& key, const std::wstring& name, const std::wstring& value);
  virtual bool DeleteValue(const std::wstring& key, const std::wstring& name);
  // The key and all below it; true where it is gone (or was never there).
  virtual bool DeleteTree(const std::wstring& key);
  // The shell told that the file types changed, so Explorer shows them at once.
  virtual void Changed();
};

inline constexpr wchar_t kProgId[] = L"Quarnel.Archive";

// Whether .viv and .big open with this Quarnel.
bool FileTypesRegistered(ClassesRegistry& registry);
// `program`: quarnel.exe's full path. False where a key could not be written; what was written
// stays for the next try.
bool RegisterFileTypes(ClassesRegistry& registry, const std::wstring& program);
// Only what Quarnel wrote goes: an extension another program took is left as it is.
bool UnregisterFileTypes(ClassesRegistry& registry);

}  // namespace quarnel::win32
