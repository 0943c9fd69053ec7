// An operation log that keeps what it was told, for tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "operation_log.h"

namespace quarnel::testing {

struct LoggedLine {
  std::string text;
  std::int32_t link = 0;
  bool selected = false;  // SelectLastLine came right after this line
};

class RecordingLog final : public OperationLog {
 public:
  void AppendLine(std::string_view text, std::int32_t link = 0) override {
    lines.push_back({std::string(text), link, false});
  }
  void SelectLastLine() override {
    if (!lines.empty()) lines.back().selected = true;
  }
  void ProcessPendingEvents() override {
    ++events;
    if (onEvents) onEvents(events);
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const LoggedLine& line : lines) texts.push_back(line.text);
    return texts;
  }

  std::vector<LoggedLine> lines;
  int events = 0;
  std::function<void(int)> onEvents;  // called with the running count
};

}  // namespace quarnel::testing
