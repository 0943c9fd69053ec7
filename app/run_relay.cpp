#include "run_relay.h"

#include <utility>

namespace quarnel {

void RunRelay::Keep(Kind kind, std::string_view text, std::int32_t link) {
  const std::lock_guard<std::mutex> hold(lock_);
  said_.push_back({kind, link, std::string(text)});
}

void RunRelay::AppendLine(std::string_view text, std::int32_t link) { Keep(Kind::Line, text, link); }

void RunRelay::SelectLastLine() { Keep(Kind::Select, {}); }

void RunRelay::ExplainLastLine(std::string_view reason) { Keep(Kind::Reason, reason); }

void RunRelay::Remark(std::string_view text) { Keep(Kind::Remark, text); }

void RunRelay::Progress(std::int64_t done, std::int64_t total) {
  total_.store(total, std::memory_order_relaxed);
  done_.store(done, std::memory_order_relaxed);
}

void RunRelay::HandOn(OperationLog& log, Heard& heard) {
  handing_.clear();
  {
    const std::lock_guard<std::mutex> hold(lock_);
    std::swap(said_, handing_);
  }
  for (const Said& said : handing_) {
    switch (said.kind) {
      case Kind::Line:
        log.AppendLine(said.text, said.link);
        if (!said.text.empty()) heard.lastLine = said.text;
        break;
      case Kind::Select: log.SelectLastLine(); break;
      case Kind::Reason:
        log.ExplainLastLine(said.text);
        heard.reason = said.text;
        break;
      case Kind::Remark:
        log.Remark(said.text);
        heard.reason = said.text;
        break;
    }
  }
  // A long run's burst is not kept for the rest of the session.
  if (handing_.capacity() > 4096) std::vector<Said>().swap(handing_);
}

void RunRelay::Reset() {
  const std::lock_guard<std::mutex> hold(lock_);
  said_.clear();
  cancel_.store(false, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  total_.store(-1, std::memory_order_relaxed);
}

}  // namespace quarnel
