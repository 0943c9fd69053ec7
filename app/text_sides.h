// Both sides of a text that differs between two archives, as one text the preview shows: the
// lines that differ with a few around them, as unified diffs print them.
#pragma once

#include <string>
#include <string_view>

namespace quarnel {

// "--- before-name" and "+++ after-name", then each run of lines that differ as "@@ -a,b +c,d
// @@", its lines "  " alike, "- " only before, "+ " only after; "The two texts are the same."
// where they are.
std::string BothSides(std::string_view before, std::string_view after, std::string_view beforeName,
                      std::string_view afterName);

}  // namespace quarnel
