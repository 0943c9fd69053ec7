/*
 * Carries out what the program asks of the Windows desktop: file and folder dialogs, questions,
 * opening files through the shell, settings, taskbar progress and the Start menu shortcut. Text
 * comes in as UTF-8 and is widened at the API call, and paths go back narrowed. Calls that use COM
 * objects run `StartCom` first. Settings, the classes registry and the `Seams` object itself are
 * function statics, made at first use and shared by all callers. `ChangeFileTypes` joins two of
 * these services, the registry and the shortcut.
 */
#include "seams.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <iterator>
#include <utility>

#include <vector>

#include "dialog_template.h"
#include "overlay_dialog.h"
#include "text.h"
#include "window_texts.h"

namespace quarnel::win32 {

// COM and OLE's drag and drop stay started for the program's life once the first window asks
// for the shell.
void StartCom() {
  // The static's initialiser runs once, however often this is called. OLE is started for the
  // thread that calls first, so the shell calls belong on that thread.
  static const bool started = SUCCEEDED(::OleInitialize(nullptr));
  (void)started;
}

namespace {

// The shell's own folder dialog, started in `folder` with `name` ready to be made there.
std::optional<std::string> ChooseFolder(HWND owner, const FileDialog& dialog) {
  StartCom();
  IFileOpenDialog* chooser = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, reinterpret_cast<void**>(&chooser))))
    return std::nullopt;
  DWORD options = 0;
  chooser->GetOptions(&options);
  // Added to the dialog's default options rather than replacing them. FOS_FORCEFILESYSTEM keeps
  // out virtual folders, which have no path to return.
  chooser->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  chooser->SetTitle(Wide(dialog.title).c_str());
  IShellItem* start = nullptr;
  // A folder that is empty or no longer parses is skipped, and the dialog opens where Windows
  // chooses.
  if (!dialog.folder.empty() &&
      SUCCEEDED(::SHCreateItemFromParsingName(Wide(dialog.folder).c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&start)))) {
    chooser->SetFolder(start);
    start->Release();
  }
  if (!dialog.fileName.empty()) chooser->SetFileName(Wide(dialog.fileName).c_str());
  std::optional<std::string> chosen;
  IShellItem* item = nullptr;
  // Cancelling makes `Show` return a failure code, so `chosen` stays empty.
  if (SUCCEEDED(chooser->Show(owner)) && SUCCEEDED(chooser->GetResult(&item))) {
    PWSTR path = nullptr;
    // `path` stays null if this fails, and CoTaskMemFree accepts null.
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) chosen = Narrow(path);
    ::CoTaskMemFree(path);
    item->Release();
  }
  chooser->Release();
  return chosen;
}

}  // namespace

// `dialog` is also written to: `filterIndex` comes back as the type last picked, even after a
// cancel. The folder kind returns before that and leaves it alone.
std::optional<std::string> Seams::Choose(HWND owner, FileDialog& dialog) {
  if (dialog.kind == FileDialog::Kind::kFolder) return ChooseFolder(owner, dialog);
  // The filter's parts end with a 0 each and the list with one more.
  std::wstring filter = Wide(dialog.filter);
  // "Archives|*.dat" becomes "Archives", 0, "*.dat", then the 0 pushed below and the string's own
  // terminator, which together make the closing pair.
  for (wchar_t& c : filter) {
    if (c == L'|') c = L'\0';
  }
  filter.push_back(L'\0');
  // One buffer carries the suggested name in and the chosen path out. The copy stops one short of
  // its end, so a 0 remains after the longest name.
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring name = Wide(dialog.fileName);
  name.copy(file.data(), std::min(name.size(), file.size() - 1));
  // Title, folder, filter and extension are named variables because `open` holds bare pointers to
  // them until the dialog returns.
  const std::wstring title = Wide(dialog.title);
  const std::wstring folder = Wide(dialog.folder);
  OPENFILENAMEW open{};
  open.lStructSize = sizeof open;
  open.hwndOwner = owner;
  open.lpstrFilter = filter.c_str();
  open.nFilterIndex = static_cast<DWORD>(dialog.filterIndex);
  // Windows adds it, or the type's own, before it asks whether to replace what is there.
  const std::wstring extension = Wide(dialog.extension.empty() ? "" : dialog.extension.substr(1));
  // The extension arrives with its dot, which `substr(1)` drops: ".dat" is passed as "dat". With
  // none, the pointer stays null and Windows adds nothing.
  if (!extension.empty()) open.lpstrDefExt = extension.c_str();
  open.lpstrFile = file.data();
  open.nMaxFile = static_cast<DWORD>(file.size());
  open.lpstrTitle = title.c_str();
  open.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  const bool save = dialog.kind == FileDialog::Kind::kSave;
  // Saving asks before it replaces a file and refuses read-only ones; opening insists that the
  // file exists.
  open.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING | OFN_EXPLORER |
               (save ? OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN : OFN_FILEMUSTEXIST);
  const bool chosen = (save ? ::GetSaveFileNameW(&open) : ::GetOpenFileNameW(&open)) != 0;
  dialog.filterIndex = static_cast<int>(open.nFilterIndex);
  if (!chosen) return std::nullopt;
  return Narrow(file.data());
}

bool Seams::Open(HWND owner, const std::string& target) {
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(owner, L"open", Wide(target).c_str(), L"", L"", SW_SHOWMAXIMIZED));
  // ShellExecuteW returns a number dressed as a handle: above 32 means success, the rest are error
  // codes.
  return result > 32;
}

bool Seams::OpenWith(HWND owner, const std::string& path) {
  const std::wstring file = Wide(path);
  OPENASINFO info{};
  info.pcszFile = file.c_str();
  // OAIF_EXEC opens the file with the program picked; without it the dialog would only record the
  // choice.
  info.oaifInFlags = OAIF_ALLOW_REGISTRATION | OAIF_EXEC;
  return SUCCEEDED(::SHOpenWithDialog(owner, &info));
}

bool Seams::ShowInFolder(const std::string& path) {
  StartCom();
  PIDLIST_ABSOLUTE item = nullptr;
  if (FAILED(::SHParseDisplayName(Wide(path).c_str(), nullptr, &item, 0, nullptr))) return false;
  // With no child items given, the shell takes `item` itself as the thing to select and opens the
  // folder that holds it.
  const bool shown = SUCCEEDED(::SHOpenFolderAndSelectItems(item, 0, nullptr, 0));
  ::CoTaskMemFree(item);
  return shown;
}

void Seams::Warn(HWND owner, const std::string& title, const std::string& text) {
  ::MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), MB_OK | MB_ICONWARNING);
}

// No is the default button, so a hasty Enter does not agree. A box that fails to open counts as No
// too.
bool Seams::Ask(HWND owner, const std::string& title, const std::string& text) {
  return ::MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

Seams::Unsaved Seams::AskUnsaved(HWND owner, const std::string& title, const std::string& text) {
  switch (::MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(),
                        MB_YESNOCANCEL | MB_ICONWARNING)) {
    case IDYES: return Unsaved::kSave;
    case IDNO: return Unsaved::kDiscard;
    // Takes in Cancel, Escape and a box that could not be shown, so only an explicit No discards
    // the changes.
    default: return Unsaved::kCancel;
  }
}

// True only when `other` was chosen. Escape, closing the box and a failure to show it all amount
// to `usual`.
bool Seams::AskTwoWays(HWND owner, const std::string& title, const std::string& text,
                       const std::string& usual, const std::string& other) {
  const std::wstring caption = Wide(title), body = Wide(text), first = Wide(usual),
                     second = Wide(other);
  // The usual answer carries IDCANCEL, the id the task dialog also reports for Escape and the
  // close button, so leaving the box needs no case of its own.
  const TASKDIALOG_BUTTON buttons[] = {{IDCANCEL, first.c_str()}, {IDOK, second.c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = caption.c_str();
  config.pszMainIcon = TD_INFORMATION_ICON;
  config.pszContent = body.c_str();
  config.cButtons = 2;
  config.pButtons = buttons;
  config.nDefaultButton = IDCANCEL;
  int chosen = IDCANCEL;
  if (FAILED(::TaskDialogIndirect(&config, &chosen, nullptr, nullptr))) return false;
  return chosen == IDOK;
}

namespace {

// Empty when Windows cannot name the folder. The path is freed on both outcomes, as
// SHGetKnownFolderPath asks.
std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path))) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

// An ini file, in UTF-16 so any path survives. Its folder is made at the first write.
class IniSettings final : public SettingsStore {
 public:
  // A missing key, a missing file and an empty value all read as an empty string, so callers
  // cannot tell them apart.
  std::string Read(const char* key) override {
    const std::wstring file = File();
    if (file.empty()) return {};
    std::vector<wchar_t> value(32768, L'\0');
    const auto [section, name] = Split(key);
    const DWORD length =
        ::GetPrivateProfileStringW(section.c_str(), name.c_str(), L"", value.data(),
                                   static_cast<DWORD>(value.size()), file.c_str());
    return Narrow(value.data(), length);
  }
  void Write(const char* key, const std::string& value) override {
    // `File` must run before `folder_` is used below, since it fills `folder_` in. With no
    // application data folder, the write is dropped silently.
    const std::wstring file = File();
    if (file.empty()) return;
    ::CreateDirectoryW(folder_.c_str(), nullptr);
    // WritePrivateProfileStringW would start a missing file in the ANSI code page and lose
    // characters outside it. The byte order mark written here makes it use UTF-16. CREATE_NEW
    // leaves a file that has meanwhile appeared untouched.
    if (::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
      // A UTF-16 file from the start: the profile calls then keep every character.
      const HANDLE made = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
      if (made != INVALID_HANDLE_VALUE) {
        const wchar_t mark = 0xFEFF;
        DWORD written = 0;
        ::WriteFile(made, &mark, sizeof mark, &written, nullptr);
        ::CloseHandle(made);
      }
    }
    const auto [section, name] = Split(key);
    ::WritePrivateProfileStringW(section.c_str(), name.c_str(), Wide(value).c_str(), file.c_str());
  }

 private:
  // "window/place": section "window", name "place".
  static std::pair<std::wstring, std::wstring> Split(const char* key) {
    const std::wstring whole = Wide(key);
    const std::size_t slash = whole.find(L'/');
    return {whole.substr(0, slash),
            slash == std::wstring::npos ? std::wstring() : whole.substr(slash + 1)};
  }
  std::wstring File() {
    // The folder is looked up once and then remembered; a failed lookup is not, so the next call
    // tries again.
    if (folder_.empty()) {
      const std::wstring data = KnownFolder(FOLDERID_RoamingAppData);
      if (data.empty()) return {};
      folder_ = data + L"\\Quarnel";
    }
    return folder_ + L"\\quarnel.ini";
  }
  std::wstring folder_;
};

}  // namespace

namespace {

class ShellTaskbar final : public TaskbarProgress {
 public:
  // Takes over the caller's reference without adding one; the destructor releases it. Copying is
  // deleted because a copy would release it a second time.
  explicit ShellTaskbar(ITaskbarList3* list) : list_(list) {}
  ~ShellTaskbar() override { list_->Release(); }
  ShellTaskbar(const ShellTaskbar&) = delete;
  ShellTaskbar& operator=(const ShellTaskbar&) = delete;
  void SetState(HWND window, TBPFLAG state) override { list_->SetProgressState(window, state); }
  void SetValue(HWND window, ULONGLONG done, ULONGLONG total) override {
    list_->SetProgressValue(window, done, total);
  }

 private:
  ITaskbarList3* list_;
};

}  // namespace

// Null where the taskbar list cannot be had, which callers must allow for.
std::unique_ptr<TaskbarProgress> Seams::Taskbar() {
  StartCom();
  ITaskbarList3* list = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&list)))) {
    return nullptr;
  }
  // ITaskbarList requires HrInit before any other call, so the object is wrapped only after it
  // succeeds, and released here if it does not.
  if (FAILED(list->HrInit())) {
    list->Release();
    return nullptr;
  }
  return std::make_unique<ShellTaskbar>(list);
}

// One store for the whole program, so the folder it has found is shared by every caller.
SettingsStore& Seams::Settings() {
  static IniSettings store;
  return store;
}

std::string Seams::HomeFolder() { return Narrow(KnownFolder(FOLDERID_Profile)); }

namespace {

// A dialog's template in memory: its header, then its items, each on a DWORD boundary.
constexpr WORD kTextBox = 100;

struct AskedText {
  std::wstring label;
  std::wstring text;
};

// Runs the one-line question box. The `AskedText` it fills belongs to `AskText`, which waits for
// the box to close, and its `text` changes only on OK.
INT_PTR CALLBACK AskTextProcedure(HWND box, UINT message, WPARAM w, LPARAM l) {
  auto* asked = reinterpret_cast<AskedText*>(::GetWindowLongPtrW(box, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      ::SetWindowLongPtrW(box, DWLP_USER, l);
      ::SetFocus(::GetDlgItem(box, kTextBox));
      // FALSE tells the dialog manager that the focus has already been set, here to the text box.
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(w) == IDOK && asked != nullptr) {
        const HWND edit = ::GetDlgItem(box, kTextBox);
        // One more than the length, for the terminator GetWindowTextW writes. For "data" the
        // buffer holds 5, the call returns 4 and `resize` cuts the terminator off again.
        std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            ::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
        asked->text = std::move(text);
        ::EndDialog(box, IDOK);
        return TRUE;
      }
      if (LOWORD(w) == IDCANCEL) {
        ::EndDialog(box, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

// OK on an empty box gives an empty string; Cancel, or a box that could not be shown, gives
// nothing.
std::optional<std::string> Seams::AskText(HWND owner, const std::string& title,
                                          const std::string& label) {
  DialogTemplate dialog;
  // The 4 is the number of items that follow, so a control added or removed must change it too.
  dialog.Header(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 260,
                72, Wide(title), 4);
  dialog.Item(SS_LEFT, 7, 7, 246, 18, static_cast<WORD>(-1), 0x0082, Wide(label));
  dialog.Item(WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 28, 246, 14, kTextBox, 0x0081, L"");
  dialog.Item(WS_TABSTOP | BS_DEFPUSHBUTTON, 146, 50, 50, 14, IDOK, 0x0080, L"OK");
  dialog.Item(WS_TABSTOP | BS_PUSHBUTTON, 203, 50, 50, 14, IDCANCEL, 0x0080, L"Cancel");
  AskedText asked;
  if (::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), dialog.Get(), owner, AskTextProcedure,
                                reinterpret_cast<LPARAM>(&asked)) != IDOK)
    return std::nullopt;
  return Narrow(asked.text);
}

ClassesRegistry& Seams::Classes() {
  static ClassesRegistry registry;
  return registry;
}

// Makes or removes the shortcut; true means the wanted state was reached.
bool Seams::StartMenuShortcut(bool make, const std::wstring& program) {
  StartCom();
  const std::wstring link = KnownFolder(FOLDERID_Programs) + L"\\Quarnel.lnk";
  if (!make)
    return ::DeleteFileW(link.c_str()) != FALSE || ::GetLastError() == ERROR_FILE_NOT_FOUND;
  IShellLinkW* shortcut = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shortcut))))
    return false;
  shortcut->SetPath(program.c_str());
  shortcut->SetDescription(L"Quarnel: the archives of the racing and strategy games");
  IPersistFile* file = nullptr;
  bool saved = false;
  // A shell link is written to disk through its IPersistFile side, so without that interface
  // nothing is saved. Both references are released on the way out.
  if (SUCCEEDED(shortcut->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    saved = SUCCEEDED(file->Save(link.c_str(), TRUE));
    file->Release();
  }
  shortcut->Release();
  return saved;
}

// Three answers: true or false for the state of the check box after OK, and nothing when the
// person cancelled or the dialog failed, so that cancelling is not taken for an unticked box.
std::optional<bool> Seams::AskFileTypes(HWND owner, bool registered) {
  const std::wstring title = Wide(kFileTypesTitle);
  const std::wstring text = Wide(kFileTypesText);
  const std::wstring check = Wide(kFileTypesCheck);
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  // The box opens ticked or not according to what is registered now, so OK without a change keeps
  // the present state.
  config.dwFlags = registered ? TDF_VERIFICATION_FLAG_CHECKED : 0;
  config.dwCommonButtons = TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON;
  config.pszWindowTitle = title.c_str();
  config.pszContent = text.c_str();
  config.pszVerificationText = check.c_str();
  int button = 0;
  BOOL checked = FALSE;
  if (FAILED(::TaskDialogIndirect(&config, &button, nullptr, &checked)) || button != IDOK)
    return std::nullopt;
  return checked != FALSE;
}

void Seams::ShowOverlay(HWND owner, const std::string& summary,
                        const std::vector<OverlayRow>& rows) {
  ShowOverlayDialog(owner, summary, rows);
}

bool ChangeFileTypes(Seams& seams, bool wanted) {
  ClassesRegistry& registry = seams.Classes();
  wchar_t program[MAX_PATH * 4] = {};
  ::GetModuleFileNameW(nullptr, program, static_cast<DWORD>(std::size(program)));
  // The `&&` fixes the order: the shortcut is touched only once the registry step has succeeded.
  // False can thus mean that the registry changed but the shortcut did not.
  return wanted ? RegisterFileTypes(registry, program) && seams.StartMenuShortcut(true, program)
                : UnregisterFileTypes(registry) && seams.StartMenuShortcut(false, program);
}

// The one instance for the real desktop, made at the first call and kept until the program ends.
Seams& DesktopSeams() {
  static Seams seams;
  return seams;
}

}  // namespace quarnel::win32
