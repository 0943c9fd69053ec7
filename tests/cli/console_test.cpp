#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_lines.h"

namespace quarnel {
namespace {

struct FakeConsole {
  std::vector<std::string> calls;
  ConsoleLines lines{[this](std::string_view text) { calls.emplace_back(text); }};
};

TEST(ConsoleLines, ShowsWholeLinesInOneCallAndNeverACharacterCutInTwo) {
  FakeConsole console;
  // "café" cut inside its "é", as a pipe may hand it over.
  console.lines.Take("one\ncaf\xC3", false);
  console.lines.Take("\xA9.txt\ntwo", false);
  EXPECT_EQ(console.calls, (std::vector<std::string>{"one\n", "caf\xC3\xA9.txt\n"}));

  // Nothing more on its way: the prompt without a line end shows, but a lead byte waits.
  console.lines.Take(" \xE6\x97", true);
  EXPECT_EQ(console.calls.back(), "two ");
  console.lines.Take("\xA5\n", false);
  EXPECT_EQ(console.calls.back(), "\xE6\x97\xA5\n");

  console.lines.Take("\n\nlast", false);
  EXPECT_EQ(console.calls.back(), "\n\n");
  console.lines.Finish();
  EXPECT_EQ(console.calls.back(), "last");
  EXPECT_EQ(console.calls.size(), 6u);
}

#ifdef _WIN32
TEST(ConsoleLines, EachLineIsUtf8OrWindows1252) {
  EXPECT_EQ(ConsoleText("caf\xC3\xA9.txt\n\xE6\x97\xA5\xE6\x9C\xAC\n"),
            L"caf\u00E9.txt\n\u65E5\u672C\n");
  // An 8-bit name on one line leaves the UTF-8 of the next as it is.
  EXPECT_EQ(ConsoleText("caf\xE9 \x80\n\xC3\xA9"), L"caf\u00E9 \u20AC\n\u00E9");
}
#endif

}  // namespace
}  // namespace quarnel
