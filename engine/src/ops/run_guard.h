// What every operation does around its work: the first line, the paths it takes only in full,
// and its one catch, where a cancel or a failure becomes the run's last line.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/operation_log.h"
#include "quarnel/paths.h"

namespace quarnel {

// A run the user asked to stop: thrown between members, where everything written is whole,
// and caught where the run ends, which says so in the log.
struct RunCancelled {};

inline void StopIfAsked(OperationLog& log) {
  if (log.CancelRequested()) throw RunCancelled{};
}

// A stop that comes once the new archive has its name stops nothing: the run has succeeded,
// and says so.
inline void SayIfStoppedAfter(OperationLog& log) {
  if (log.CancelRequested())
    log.AppendLine("The stop came after the save: the new archive is in place.");
}

inline Outcome EndCancelled(OperationLog& log, std::string_view line) {
  try {
    AppendSelected(log, line);
  } catch (...) {
    // The run has stopped either way; a driver that cannot show the line has nothing to lose.
  }
  return Outcome::Cancelled;
}

// "File: (FOLDER) NAME", the first line of every run. A courtesy: failing to compose or show
// it stops nothing.
inline void LogFileLine(OperationLog& log, std::string_view folder,
                        std::string_view name) noexcept {
  try {
    AppendSelected(log, "File: (" + Printable(folder) + ") " + Printable(name));
  } catch (...) {
  }
}

// The path normalised, or nothing where it is not a full path, said in the log.
inline std::optional<std::string> FullPath(OperationLog& log, std::string_view path) {
  std::optional<std::string> normal = NormalisedAbsolute(path);
  if (!normal) AppendSelected(log, "*** ERROR: Not a full path, nothing done: " + Printable(path));
  return normal;
}

// The run's one catch: a cancel ends it with `cancelledLine`, any failure with `fatalLine` and
// the failure's own words beside it.
template <typename Body>
Outcome GuardedRun(OperationLog& log, std::string_view fatalLine, std::string_view cancelledLine,
                   Body&& body) {
  try {
    return body();
  } catch (const RunCancelled&) {
    return EndCancelled(log, cancelledLine);
  } catch (const std::exception& error) {
    return FailWith(log, fatalLine, error.what());
  } catch (...) {
    return FailWith(log, fatalLine, "unknown failure");
  }
}

}  // namespace quarnel
