/*
 * Makes one table row of each name that several archives hold, and words the sentence above the
 * table. The archives must come in reading order, as the first is taken for the one a game reads.
 */
#include "overlay_table.h"

#include "quarnel/operation_log.h"
#include "quarnel/system.h"

namespace quarnel {

std::vector<OverlayRow> OverlayRows(const std::vector<OverlaidName>& names) {
  std::vector<OverlayRow> rows;
  rows.reserve(names.size());
  for (const OverlaidName& name : names) {
    OverlayRow row{name.name, {}, {}};
    for (std::size_t i = 0; i < name.archives.size(); ++i) {
      const std::string file = FileNameOf(name.archives[i]);
      if (i == 0) {
        row.readFrom = file;
      } else {
        // Archives a, b and c give "a" to read from and "b, c" beside it; the second archive opens
        // the list, so no comma precedes it.
        row.alsoIn += (i == 1 ? "" : ", ") + file;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string OverlaySummary(const std::string& folder, std::size_t names) {
  if (names == 0) return "No member name is held by more than one archive of " + folder + ".";
  return (names == 1 ? std::string("1 name is")
                     : GroupedCount(static_cast<std::int64_t>(names)) + " names are") +
         " held by more than one archive of " + folder +
         ". A game reads the copy in the archive that comes first in name order, as Windows "
         "lists them (some games differ).";
}

}  // namespace quarnel
