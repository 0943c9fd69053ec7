// The console on Windows: the CRT writes UTF-8 bytes to it as they come, one call a byte when
// the stream is unbuffered, and the console shows a character cut across calls as garbage. A
// stream that is a console is turned into a pipe here, read by one thread that hands whole
// lines to WriteConsoleW. Standard output and error share the pipe when both are the console,
// so their lines keep their order.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "console_lines.h"
#include "quarnel/system.h"

namespace quarnel {

std::wstring ConsoleText(std::string_view lines) {
  std::wstring text;
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::size_t length = end == std::string_view::npos ? lines.size() : end + 1;
    text += Wide(lines.substr(0, length), 1252);
    lines.remove_prefix(length);
  }
  return text;
}

namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace

struct ConsoleOutput::Pump {
  HANDLE console = nullptr;
  int reader = -1;
  int saved[3] = {-1, -1, -1};
  std::thread thread;

  void Run() {
    ConsoleLines lines([this](std::string_view bytes) {
      const std::wstring text = ConsoleText(bytes);
      for (std::size_t done = 0; done < text.size();) {
        DWORD written = 0;
        const auto part = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 14));
        if (!::WriteConsoleW(console, text.data() + done, part, &written, nullptr) || written == 0)
          return;
        done += written;
      }
    });
    const auto pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(reader));
    static char buffer[1 << 16];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got != 0) {
      DWORD waiting = 0;
      ::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr);
      lines.Take(std::string_view(buffer, got), waiting == 0);
    }
    lines.Finish();
  }
};

ConsoleOutput::ConsoleOutput() {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  const bool streams[3] = {false, IsConsole(out), IsConsole(err)};
  if (!streams[1] && !streams[2]) return;
  int ends[2];
  if (::_pipe(ends, 1 << 16, _O_BINARY | _O_NOINHERIT) != 0) return;
  pump_ = std::make_unique<Pump>();
  pump_->reader = ends[0];
  for (int fd : {1, 2}) {
    if (!streams[fd]) continue;
    std::fflush(fd == 1 ? stdout : stderr);
    pump_->saved[fd] = ::_dup(fd);
    ::_dup2(ends[1], fd);
  }
  ::_close(ends[1]);
  // The console through the copy kept of its handle: the stream's own was closed as the pipe
  // took its place.
  pump_->console = reinterpret_cast<HANDLE>(::_get_osfhandle(pump_->saved[streams[1] ? 1 : 2]));
  // Whole blocks of lines into the pipe; a flush still sends what is there at once.
  if (streams[1]) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  pump_->thread = std::thread([pump = pump_.get()] { pump->Run(); });
}

ConsoleOutput::~ConsoleOutput() {
  if (pump_ == nullptr) return;
  std::fflush(stdout);
  std::fflush(stderr);
  // The pipe ends when no stream writes to it any more; the pump then writes its last lines
  // through the console's saved handle, which is closed only once it is done with them.
  for (int fd : {1, 2}) {
    if (pump_->saved[fd] >= 0) ::_dup2(pump_->saved[fd], fd);
  }
  pump_->thread.join();
  for (int fd : {1, 2}) {
    if (pump_->saved[fd] >= 0) ::_close(pump_->saved[fd]);
  }
  ::_close(pump_->reader);
}

}  // namespace quarnel
