// A run the user asked to stop: thrown between members, where everything written is whole,
// and caught where the run ends, which says so in the log.
#pragma once

#include <string_view>

#include "quarnel/operation_log.h"

namespace quarnel {

struct RunCancelled {};

inline void StopIfAsked(OperationLog& log) {
  if (log.CancelRequested()) throw RunCancelled{};
}

inline Outcome EndCancelled(OperationLog& log, std::string_view line) {
  try {
    AppendSelected(log, line);
  } catch (...) {
    // The run has stopped either way; a driver that cannot show the line has nothing to lose.
  }
  return Outcome::Cancelled;
}

}  // namespace quarnel
