// The engine's log for a run on a thread of its own: what the run says waits here, under a
// lock, until the window's thread hands it on to the window's log, in order. Progress and the
// request to cancel are atomics the run reads and writes without waiting for the window.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/operation_log.h"

namespace quarnel {

class RunRelay final : public OperationLog {
 public:
  // The run's side.
  void AppendLine(std::string_view text, std::int32_t link = 0, bool followed = false) override;
  void ExplainLastLine(std::string_view reason) override;
  void Remark(std::string_view text) override;
  void Progress(std::int64_t done, std::int64_t total) override;
  bool CancelRequested() override { return cancel_.load(std::memory_order_relaxed); }
  // Waits until the window's thread has the answer, or the run is cancelled (No).
  bool Confirm(std::string_view question) override;

  // The window's side.
  void Cancel();
  // The question the run waits on, once: a box that is open asks no second time.
  std::optional<std::string> TakeQuestion();
  void Answer(bool yes);
  bool Cancelling() const { return cancel_.load(std::memory_order_relaxed); }
  // What the window keeps of a run besides its lines: the last reason or remark, for the
  // status bar, and the last line, for a failure that gave no reason.
  struct Heard {
    std::string reason;
    std::string lastLine;
  };
  // Says to `log` what the run said since the last call.
  void HandOn(OperationLog& log, Heard& heard);
  std::int64_t Done() const { return done_.load(std::memory_order_relaxed); }
  // -1 while the run does not know it yet (a pack listing its folder).
  std::int64_t Total() const { return total_.load(std::memory_order_relaxed); }
  // Before the next run.
  void Reset();

 private:
  enum class Kind : std::uint8_t { Line, FollowedLine, Reason, Remark };
  // What was said, its text in `texts` end to end: no allocation a line.
  struct Said {
    Kind kind;
    std::int32_t link;
    std::size_t length;
  };
  struct Batch {
    std::vector<Said> said;
    std::string texts;
  };
  void Keep(Kind kind, std::string_view text, std::int32_t link = 0);

  std::mutex lock_;
  Batch kept_;
  Batch handing_;  // the window's, swapped with kept_, so neither asks for memory anew
  std::atomic<bool> cancel_{false};
  // A question the run waits on, under its own lock.
  std::mutex askLock_;
  std::condition_variable answered_;
  std::optional<std::string> question_;
  bool taken_ = false;
  std::optional<bool> answer_;
  std::atomic<std::int64_t> done_{0};
  std::atomic<std::int64_t> total_{-1};
};

}  // namespace quarnel
