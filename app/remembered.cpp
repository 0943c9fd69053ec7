/*
 * Turns a window's place into a line of numbers and back, and moves the dialogs' last files and
 * filter between the store and the commands. ParsePlace reads what PlaceText writes and gives
 * either a complete place or none. Whether the place still lies on a screen is a separate
 * question, put to PlaceShows one screen at a time.
 */
#include "remembered.h"

#include <sstream>

#include "commands.h"
#include "window_logic.h"
#include "window_texts.h"

namespace quarnel {

// For example "100 80 1200 700 0 96". A unit of 0 is left out, so a size in pixels is written in
// the five-field form and reads back as pixels.
std::string PlaceText(const WindowPlace& place) {
  return std::to_string(place.left) + ' ' + std::to_string(place.top) + ' ' +
         std::to_string(place.width) + ' ' + std::to_string(place.height) + ' ' +
         (place.maximised ? '1' : '0') +
         (place.unitDpi != 0 ? ' ' + std::to_string(place.unitDpi) : std::string());
}

std::optional<WindowPlace> ParsePlace(std::string_view text) {
  std::istringstream in{std::string(text)};
  WindowPlace place;
  int maximised = 0;
  if (!(in >> place.left >> place.top >> place.width >> place.height >> maximised))
    return std::nullopt;
  // The unit, after the five fields of older texts, which gave none.
  place.unitDpi = 0;
  if (!(in >> place.unitDpi)) {
    // At the end of the text the field is merely absent; a failure before the end means something
    // that is no number, and the whole text is refused.
    if (!in.eof()) return std::nullopt;
    place.unitDpi = 0;
  } else if (place.unitDpi != kPlaceUnitDpi) {
    return std::nullopt;
  }
  std::string rest;
  in.clear();
  // Anything after the unit, such as a seventh field, refuses the text.
  if (in >> rest) return std::nullopt;
  constexpr int kSmallest = 150;
  constexpr int kLargest = 30000;
  // Only the size is bounded here: a corner may be negative on a desktop with a screen left of or
  // above the main one.
  if (place.width < kSmallest || place.height < kSmallest || place.width > kLargest ||
      place.height > kLargest || (maximised != 0 && maximised != 1)) {
    return std::nullopt;
  }
  place.maximised = maximised == 1;
  return place;
}

bool PlaceShows(const WindowPlace& place, int screenLeft, int screenTop, int screenWidth,
                int screenHeight) {
  const long long middleX = place.left + place.width / 2;
  const long long middleY = place.top + place.height / 2;
  // The right and bottom edges are outside: on a screen from 0 to 1920, a middle at 1919 shows and
  // one at 1920 does not.
  return middleX >= screenLeft && middleX < static_cast<long long>(screenLeft) + screenWidth &&
         middleY >= screenTop && middleY < static_cast<long long>(screenTop) + screenHeight;
}

void LoadDialogFiles(SettingsStore& store, WindowCommands& commands) {
  commands.SetLastArchive(store.Read(kLastArchiveKey));
  commands.SetLastIndex(store.Read(kLastIndexKey));
  const std::string filter = store.Read(kArchiveFilterKey);
  // The length is tested first, so an empty text is never indexed. One digit is accepted, from 1
  // up to the number of filters.
  if (filter.size() == 1 && filter[0] >= '1' && filter[0] - '0' <= FilterCount(kOpenFilter)) {
    commands.SetArchiveFilter(filter[0] - '0');
  }
}

void SaveDialogFiles(SettingsStore& store, const WindowCommands& commands) {
  store.Write(kLastArchiveKey, commands.LastArchive());
  store.Write(kLastIndexKey, commands.LastIndex());
  store.Write(kArchiveFilterKey, std::to_string(commands.ArchiveFilter()));
}

}  // namespace quarnel
