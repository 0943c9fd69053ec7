// An operation log that keeps what it was told, for tests.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "quarnel/operation_log.h"

namespace quarnel::testing {

struct LoggedLine {
  std::string text;
  std::int32_t link = 0;
  bool selected = false;  // a step the selection follows
};

class RecordingLog final : public OperationLog {
 public:
  void AppendLine(std::string_view text, std::int32_t link = 0, bool followed = false) override {
    lines.push_back({std::string(text), link, followed});
  }
  void ExplainLastLine(std::string_view reason) override { reasons.emplace_back(reason); }
  void Remark(std::string_view text) override { remarks.emplace_back(text); }
  void Progress(std::int64_t done, std::int64_t total) override {
    progress.emplace_back(done, total);
  }
  // Asked at each point where the run may stop: counted, and a test's way in there.
  bool CancelRequested() override {
    ++events;
    if (onEvents) onEvents(events);
    return cancelWhen && cancelWhen(*this);
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const LoggedLine& line : lines) texts.push_back(line.text);
    return texts;
  }

  // Compares text, link and selection line by line; empty when they agree.
  std::string Differences(const std::vector<LoggedLine>& expected) const {
    std::string report;
    if (lines.size() != expected.size()) {
      report += "got " + std::to_string(lines.size()) + " lines, expected " +
                std::to_string(expected.size()) + "\n";
    }
    for (std::size_t i = 0; i < lines.size() || i < expected.size(); ++i) {
      const LoggedLine got = i < lines.size() ? lines[i] : LoggedLine{"<none>"};
      const LoggedLine want = i < expected.size() ? expected[i] : LoggedLine{"<none>"};
      if (got.text != want.text || got.link != want.link || got.selected != want.selected) {
        report += "line " + std::to_string(i) + ": got [" + got.text + "] link " +
                  std::to_string(got.link) + (got.selected ? " selected" : "") + ", expected [" +
                  want.text + "] link " + std::to_string(want.link) +
                  (want.selected ? " selected" : "") + "\n";
      }
    }
    return report;
  }

  std::vector<LoggedLine> lines;
  std::vector<std::string> reasons;  // as explained, in order
  std::vector<std::string> remarks;
  int events = 0;
  std::function<void(int)> onEvents;  // called with the running count
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  std::function<bool(const RecordingLog&)> cancelWhen;
};

}  // namespace quarnel::testing
