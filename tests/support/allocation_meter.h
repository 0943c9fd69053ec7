// Counts the bytes a test binary holds through operator new, and the most it held at once.
#pragma once

#include <cstddef>

namespace quarnel::testing {

std::size_t HeldBytes();
// Starts a new peak from what is held now; returns nothing.
void ResetPeak();
std::size_t PeakBytes();

}  // namespace quarnel::testing
