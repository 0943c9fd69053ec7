// Where the engine's own exceptions end: at its face, each becomes a Result whose reason names
// the file.
#pragma once

#include <new>
#include <string>

#include "quarnel/archive_file.h"
#include "quarnel/file_system.h"
#include "quarnel/operation_log.h"
#include "quarnel/viv_reader.h"
#include "run_guard.h"

namespace quarnel {

// Completed where `step` is; else why not. A disk error names its own file; any other reason
// is told of `concerning` (where not empty).
template <typename Step>
Result ResultOf(const std::string& concerning, Step step) {
  const auto told = [&](const std::string& words) {
    return concerning.empty() ? words : concerning + ": " + words;
  };
  try {
    step();
    return {};
  } catch (const RunStopped& error) {
    return Result::Failure(error.what(), Outcome::Cancelled);
  } catch (const RunCancelled&) {
    return Result::Failure("stopped by the user", Outcome::Cancelled);
  } catch (const FileError& error) {
    return Result::Failure(error.what());
  } catch (const NotAnArchiveError& error) {
    return Result::Failure(told(error.what()), Outcome::NotRecognised);
  } catch (const std::bad_alloc&) {
    return Result::Failure(told("not enough memory"));
  } catch (const std::exception& error) {
    return Result::Failure(told(error.what()));
  }
}

}  // namespace quarnel
