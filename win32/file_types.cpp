/*
 * Registers, checks and removes the per-user shell entries for two archive extensions. The
 * ClassesRegistry methods wrap single Win32 registry calls under Software\Classes in
 * HKEY_CURRENT_USER, and the free functions reach the registry through that interface alone.
 * Registering writes the shared ProgID key and then points the extensions at it; the check reads
 * the same values back, and unregistering clears an extension's default where it still names that
 * ProgID.
 */
#include "file_types.h"

#include <shlobj.h>

namespace quarnel::win32 {
namespace {

constexpr const wchar_t* kExtensions[] = {L".viv", L".big"};

std::wstring Key(const std::wstring& below) { return L"Software\\Classes\\" + below; }

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

}  // namespace

// An empty name becomes a null pointer, which the registry calls take as the key's default value.
// A value of another type than REG_SZ, or one too long for the 2048-character buffer, gives
// nothing, just as a missing one does.
std::optional<std::wstring> ClassesRegistry::Get(const std::wstring& key,
                                                 const std::wstring& name) {
  wchar_t value[2048] = {};
  DWORD size = sizeof value;
  if (::RegGetValueW(HKEY_CURRENT_USER, Key(key).c_str(), name.empty() ? nullptr : name.c_str(),
                     RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(value);
}

bool ClassesRegistry::Set(const std::wstring& key, const std::wstring& name,
                          const std::wstring& value) {
  // The size is in bytes and counts the closing null: "open" is (4 + 1) * 2 = 10. The call creates
  // the key where it does not exist yet.
  return ::RegSetKeyValueW(HKEY_CURRENT_USER, Key(key).c_str(),
                           name.empty() ? nullptr : name.c_str(), REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
         ERROR_SUCCESS;
}

bool ClassesRegistry::DeleteValue(const std::wstring& key, const std::wstring& name) {
  const LSTATUS status = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, Key(key).c_str(),
                                              name.empty() ? nullptr : name.c_str());
  // A value that was not there counts as deleted, so unregistering twice still succeeds.
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool ClassesRegistry::DeleteTree(const std::wstring& key) {
  const LSTATUS status = ::RegDeleteTreeW(HKEY_CURRENT_USER, Key(key).c_str());
  // This result is ignored, so a key that already went with its tree does not turn success into
  // failure.
  if (status == ERROR_SUCCESS) ::RegDeleteKeyW(HKEY_CURRENT_USER, Key(key).c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

void ClassesRegistry::Changed() {
  ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

bool FileTypesRegistered(ClassesRegistry& registry) {
  for (const wchar_t* extension : kExtensions) {
    if (registry.Get(extension, L"") != std::wstring(kProgId)) return false;
  }
  return registry.Get(std::wstring(kProgId) + L"\\shell\\open\\command", L"").has_value();
}

bool RegisterFileTypes(ClassesRegistry& registry, const std::wstring& program) {
  const std::wstring id = kProgId;
  // The chain stops at the first failed write. The extensions come after it, so none is pointed at
  // a ProgID whose open command was not written. The quotes keep a path with spaces as one
  // argument.
  bool done =
      registry.Set(id, L"", L"Game archive (.big, .viv)") &&
      registry.Set(id + L"\\DefaultIcon", L"", Quoted(program) + L",0") &&
      registry.Set(id + L"\\shell", L"", L"open") &&
      registry.Set(id + L"\\shell\\open\\command", L"", Quoted(program) + L" \"%1\"") &&
      registry.Set(id + L"\\shell\\unpack", L"", L"Unpack here") &&
      registry.Set(id + L"\\shell\\unpack\\command", L"", Quoted(program) + L" --unpack \"%1\"");
  for (const wchar_t* extension : kExtensions) {
    done = done && registry.Set(extension, L"", id) &&
           registry.Set(std::wstring(extension) + L"\\OpenWithProgids", id, L"");
  }
  registry.Changed();
  return done;
}

bool UnregisterFileTypes(ClassesRegistry& registry) {
  bool done = true;
  for (const wchar_t* extension : kExtensions) {
    if (registry.Get(extension, L"") == std::wstring(kProgId)) {
      // The deletion stands before "&& done", so it runs even after an earlier failure; the other
      // way round, one failure would skip the rest.
      done = registry.DeleteValue(extension, L"") && done;
    }
    done = registry.DeleteValue(std::wstring(extension) + L"\\OpenWithProgids", kProgId) && done;
  }
  done = registry.DeleteTree(kProgId) && done;
  registry.Changed();
  return done;
}

}  // namespace quarnel::win32
