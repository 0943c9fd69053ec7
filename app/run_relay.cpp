/*
 * Carries what a run says from its thread to the window's in batches, and takes its questions
 * there and the answers back. The lock_ guards kept_, and askLock_ guards the question, its answer
 * and taken_; no method holds both at once. Reset belongs between runs, since it drops unheard
 * lines and would wipe out a request to cancel.
 */
#include "run_relay.h"

#include <utility>

namespace quarnel {

void RunRelay::Keep(Kind kind, std::string_view text, std::int32_t link) {
  const std::lock_guard<std::mutex> hold(lock_);
  kept_.said.push_back({kind, link, text.size()});
  kept_.texts.append(text);
}

void RunRelay::AppendLine(std::string_view text, std::int32_t link, bool followed) {
  Keep(followed ? Kind::FollowedLine : Kind::Line, text, link);
}

void RunRelay::ExplainLastLine(std::string_view reason) { Keep(Kind::Reason, reason); }

void RunRelay::Remark(std::string_view text) { Keep(Kind::Remark, text); }

void RunRelay::Progress(std::int64_t done, std::int64_t total) {
  // The two stores are not one step: the window may read a new total beside an old count.
  total_.store(total, std::memory_order_relaxed);
  done_.store(done, std::memory_order_relaxed);
}

void RunRelay::HandOn(OperationLog& log, Heard& heard) {
  // Emptied before the swap, because this batch becomes the one the run writes to; otherwise old
  // lines would be handed on again.
  handing_.said.clear();
  handing_.texts.clear();
  {
    const std::lock_guard<std::mutex> hold(lock_);
    // The lock covers just the swap, so the run can go on speaking while the window's log takes
    // the lines.
    std::swap(kept_, handing_);
  }
  std::size_t at = 0;
  for (const Said& said : handing_.said) {
    const std::string_view text = std::string_view(handing_.texts).substr(at, said.length);
    at += said.length;
    switch (said.kind) {
      case Kind::Line:
      case Kind::FollowedLine:
        log.AppendLine(text, said.link, said.kind == Kind::FollowedLine);
        // An empty line does not replace the last one that said something.
        if (!text.empty()) heard.lastLine = text;
        break;
      case Kind::Reason:
        log.ExplainLastLine(text);
        heard.reason = text;
        break;
      case Kind::Remark:
        log.Remark(text);
        heard.reason = text;
        break;
    }
  }
  // A long run's burst is not kept for the rest of the session.
  if (handing_.texts.capacity() > (std::size_t{1} << 20)) handing_ = {};
}

bool RunRelay::Confirm(std::string_view question) {
  std::unique_lock<std::mutex> hold(askLock_);
  question_ = std::string(question);
  taken_ = false;
  answer_.reset();
  // The condition is tested before sleeping and after each wake, so a run already cancelled does
  // not wait and a stray wake does not end the wait. A cancel without an answer leaves answer_
  // empty, which counts as No.
  answered_.wait(hold, [this] { return answer_.has_value() || cancel_.load(); });
  const bool yes = answer_.value_or(false);
  question_.reset();
  return yes;
}

// Passing through askLock_ after the store matters: without it the notice could fall between the
// run's test of cancel_ and its sleep, and the run would wait on.
void RunRelay::Cancel() {
  cancel_.store(true, std::memory_order_relaxed);
  { const std::lock_guard<std::mutex> hold(askLock_); }  // a run about to wait sees it
  answered_.notify_all();
}

std::optional<std::string> RunRelay::TakeQuestion() {
  const std::lock_guard<std::mutex> hold(askLock_);
  // The question stays in place after it is taken, since Answer needs it to know that the run
  // still waits.
  if (!question_ || taken_) return std::nullopt;
  taken_ = true;
  return question_;
}

void RunRelay::Answer(bool yes) {
  {
    const std::lock_guard<std::mutex> hold(askLock_);
    if (!question_) return;  // the run stopped waiting meanwhile
    answer_ = yes;
  }
  answered_.notify_all();
}

void RunRelay::Reset() {
  {
    const std::lock_guard<std::mutex> hold(askLock_);
    question_.reset();
    answer_.reset();
    taken_ = false;
  }
  const std::lock_guard<std::mutex> hold(lock_);
  kept_.said.clear();
  kept_.texts.clear();
  cancel_.store(false, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  total_.store(-1, std::memory_order_relaxed);
}

}  // namespace quarnel
