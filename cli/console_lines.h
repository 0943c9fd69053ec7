// Text for a console handed over in whole lines: a console shows a name's characters only when
// all of its bytes arrive in one call, and one call a block of lines is what keeps it quick.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quarnel {

class ConsoleLines {
 public:
  using Show = std::function<void(std::string_view lines)>;
  explicit ConsoleLines(Show show) : show_(std::move(show)) {}
  // Shows every whole line taken so far. With `idle` (nothing more is on its way for now) the
  // rest is shown too, as a prompt must be, but never a character cut in two.
  void Take(std::string_view bytes, bool idle);
  // Shows what is left, whole or not.
  void Finish();

 private:
  Show show_;
  std::string pending_;
};

#ifdef _WIN32
// Lines as a console shows them: each line that is valid UTF-8 as such, any other in
// Windows-1252, the 8-bit names of the older archives.
std::wstring ConsoleText(std::string_view lines);

// While it lives, whatever the program writes to a standard stream that is a console goes out
// through ConsoleLines and WriteConsoleW; a redirected stream is left as it is.
class ConsoleOutput {
 public:
  ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;
  // Everything written so far is on the console when it returns.
  ~ConsoleOutput();

 private:
  struct Pump;
  std::unique_ptr<Pump> pump_;
};
#endif

}  // namespace quarnel
