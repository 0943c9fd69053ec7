// What every command of the driver shares: the log on standard output, reasons on standard
// error, paths made full, and one run after another.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/archive.h"
#include "quarnel/system.h"
#include "quarnel/operation_log.h"

namespace quarnel {

// "quarnel-cli: PATH: WHAT" on `err`.
void Complain(std::FILE* err, const std::string& path, const std::string& what);
// "quarnel-cli: REASON", for a failure whose reason names its file.
void Complain(std::FILE* err, const Result& failed);

// Log lines go out as they come, in one buffered stream; why a run failed goes to `err`.
class StreamLog final : public OperationLog {
 public:
  StreamLog(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}
  void AppendLine(std::string_view text, std::int32_t, bool) override;
  bool CancelRequested() override;
  void ExplainLastLine(std::string_view reason) override;
  void Remark(std::string_view text) override;
  void StartRun(std::string path);
  // A run that ended with a line of its own ("Not a VIV file", a missing member) and no
  // reason beside it still says why on standard error.
  void EndRun(Outcome outcome);

 private:
  std::FILE* out_;
  std::FILE* err_;
  std::string path_;
  std::string lastLine_;
  bool explained_ = false;
};

// Paths are UTF-8 in the engine; std::filesystem reads a plain string in the ANSI code page
// on Windows.
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);
// Says so on `err` when the path is not an existing file.
bool IsExistingFile(const std::string& path, std::FILE* err);
// The engine takes full paths only; a ".." is resolved on the disk, since a link on the way
// decides where it leads.
std::string Absolute(const std::string& path);

// The archive at `path` opened, or nothing, having said why.
// With `holdFor`, held for this run's edit (waiting for another's, said in that log).
std::unique_ptr<Archive> OpenArchive(const std::string& path, std::FILE* err,
                                     OperationLog* holdFor = nullptr);

// Text for `out` gathered and written in large pieces: a listing of a hundred thousand
// members is mostly the writing of its lines.
class LineWriter {
 public:
  explicit LineWriter(std::FILE* out) : out_(out) {}
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  ~LineWriter() { Flush(); }
  LineWriter& Text(std::string_view text) {
    text_.append(text);
    return *this;
  }
  // Right-aligned in `width` characters.
  LineWriter& Number(long long value, int width = 0);
  void EndLine();
  void Flush();

 private:
  std::FILE* out_;
  std::string text_;
};

using Run = std::function<Outcome(const std::string&, OperationLog&, LoggedFiles&, FileSystem&)>;
// The operation on each path in turn, each an existing file; 0 when every run completed.
int RunEach(const Run& operation, const std::vector<std::string>& paths, std::FILE* out,
            std::FILE* err);

// A JSON string of the bytes: each byte is the code point of its value, so a script gets the
// bytes back whatever code page a name was written in.
void JsonString(LineWriter& line, std::string_view bytes);

}  // namespace quarnel
