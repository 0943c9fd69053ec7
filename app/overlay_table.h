// "Look inside a folder": the table both windows show of the member names more than one
// archive of a game folder holds.
#pragma once

#include <string>
#include <vector>

#include "quarnel/operations.h"

namespace quarnel {

struct OverlayRow {
  std::string name;      // as the first archive holding it stores it
  std::string readFrom;  // the archive whose copy a game reads, by its file name
  std::string alsoIn;    // the others, in the order Windows lists them
};

inline constexpr const char* kOverlayHeadings[] = {"Name", "Read from", "Also in"};

std::vector<OverlayRow> OverlayRows(const std::vector<OverlaidName>& names);
// Above the table: "12 names in more than one archive of C:\Games\Generals, the copy a game
// reads first"; or that there are none.
std::string OverlaySummary(const std::string& folder, std::size_t names);

}  // namespace quarnel
