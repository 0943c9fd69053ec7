// What the windows remember between starts, decided once for both: the window's place and
// the dialogs' last files. Each front-end stores the texts its own way (QSettings; an ini file
// under the user's application data on Windows).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

class WindowCommands;

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // Empty when nothing is stored under the key.
  virtual std::string Read(const char* key) = 0;
  virtual void Write(const char* key, const std::string& value) = 0;
};

inline constexpr char kPlaceKey[] = "window/place";
inline constexpr char kLastArchiveKey[] = "dialogs/lastArchive";
inline constexpr char kLastIndexKey[] = "dialogs/lastIndex";
inline constexpr char kArchiveFilterKey[] = "dialogs/archiveFilter";
inline constexpr int kPlaceUnitDpi = 96;

// The window's outer rectangle and whether it was maximised: its corner in the desktop's
// pixels, its size in 96-DPI units (so it comes back as large on a screen of another DPI), or
// in pixels where an older text gave no unit.
struct WindowPlace {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool maximised = false;
  int unitDpi = kPlaceUnitDpi;  // 0: the size is in pixels
};
std::string PlaceText(const WindowPlace& place);
// Nothing for text of another form, or a size no window of ours would have.
std::optional<WindowPlace> ParsePlace(std::string_view text);
// A place is used only where its middle lies on one of the screens now there (the one it was
// on may be gone).
bool PlaceShows(const WindowPlace& place, int screenLeft, int screenTop, int screenWidth,
                int screenHeight);

// The dialogs' files and the Unpack dialog's filter: read into the commands at start (a filter
// that is not one of kOpenFilter's left as it is), written back at close.
void LoadDialogFiles(SettingsStore& store, WindowCommands& commands);
void SaveDialogFiles(SettingsStore& store, const WindowCommands& commands);

}  // namespace quarnel
