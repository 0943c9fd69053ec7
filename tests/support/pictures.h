// The games' pictures made in code, each 4 by 4 pixels: the top two rows red, the bottom two
// blue, so a reader that turns or mixes them up shows it in a few pixels.
#pragma once

#include <string>

namespace quarnel::testing {

// "DXT1", "DXT3", "DXT5", "32-bit" or "24-bit".
std::string DdsPicture(const std::string& kind);
// As the games' tools write a TGA: 24 bits, no footer; its rows from the bottom up (the usual
// origin) or from the top, run-length coded or not.
std::string TgaPicture(bool bottomUp, bool runLength);

}  // namespace quarnel::testing
