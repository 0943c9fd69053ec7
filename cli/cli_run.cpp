/*
 * Runs an operation on each path in turn and splits what it says into two streams: log lines to
 * `out`, reasons to `err`. RunEach takes one StreamLog through StartRun, the operation and EndRun
 * for each existing file; StartRun clears what the run before left, and the log keeps its last
 * line with text so that EndRun can give it as the reason when none was reported. OpenArchive
 * makes the same file check and full path for work on one open archive. LineWriter gathers listing
 * text until 64 KiB, a Flush or its end.
 */
#include "cli_run.h"

#include <charconv>

#include "cli.h"

namespace quarnel {

void Complain(std::FILE* err, const std::string& path, const std::string& what) {
  std::fprintf(err, "quarnel-cli: %s: %s\n", Printable(path).c_str(), what.c_str());
}

void Complain(std::FILE* err, const Result& failed) {
  std::fprintf(err, "quarnel-cli: %s\n", Printable(failed.reason).c_str());
}

void StreamLog::AppendLine(std::string_view text, std::int32_t, bool) {
  // As the system shows the names: on Windows an 8-bit name is printed in UTF-8.
  const std::string shown = SystemName(text);
  std::fwrite(shown.data(), 1, shown.size(), out_);
  std::fputc('\n', out_);
  if (!text.empty()) lastLine_ = text;
}

bool StreamLog::CancelRequested() { return CancelRequestedBy() != 0; }

void StreamLog::ExplainLastLine(std::string_view reason) {
  // Flushed first, so that where both streams end in one place the lines already logged stand
  // before their reason.
  std::fflush(out_);
  Complain(err_, path_, Printable(reason));
  explained_ = true;
}

void StreamLog::Remark(std::string_view text) {
  std::fflush(out_);
  Complain(err_, path_, Printable(text));
}

void StreamLog::StartRun(std::string path) {
  path_ = std::move(path);
  lastLine_.clear();
  explained_ = false;
}

void StreamLog::EndRun(Outcome outcome) {
  // Only ExplainLastLine sets explained_; a run that failed after nothing but remarks still has
  // its last line repeated as the reason.
  if (outcome == Outcome::Completed || explained_) return;
  std::fflush(out_);
  Complain(err_, path_, Printable(lastLine_));
}

std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool IsExistingFile(const std::string& path, std::FILE* err) {
  std::error_code error;
  const auto status = std::filesystem::status(PathOf(path), error);
  if (std::filesystem::is_regular_file(status)) return true;
  Complain(err, path,
           std::filesystem::is_directory(status) ? "is a folder"
           : std::filesystem::exists(status)     ? "not a regular file"
                                                 : "no such file");
  return false;
}

std::string Absolute(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(PathOf(path), error);
  if (error) return path;
  for (const auto& part : absolute) {
    if (part == "..") {
      // Only the folder is resolved, so a link named last keeps its name: with /a/link leading to
      // /x/y, /a/link/../b.viv becomes /x/b.viv. The loop must end here, as the assignment
      // invalidates its iterators.
      const auto folder = std::filesystem::canonical(absolute.parent_path(), error);
      if (!error) absolute = folder / absolute.filename();
      break;
    }
  }
  return Utf8Of(absolute);
}

std::unique_ptr<Archive> OpenArchive(const std::string& path, std::FILE* err,
                                     OperationLog* holdFor) {
  if (!IsExistingFile(path, err)) return nullptr;
  auto archive = std::make_unique<Archive>();
  const Result opened =
      holdFor != nullptr ? archive->Open(Absolute(path), *holdFor) : archive->Open(Absolute(path));
  if (!opened) {
    Complain(err, opened);
    return nullptr;
  }
  return archive;
}

// A JSON string of the name's bytes: each byte is the code point of its value, so a script
// gets the bytes back whatever code page the name was written in.
void JsonString(LineWriter& line, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      text += "\\u00";
      text += kDigits[byte >> 4];
      text += kDigits[byte & 0xF];
    } else {
      text += c;
    }
  }
  line.Text(text).Text("\"");
}

LineWriter& LineWriter::Number(long long value, int width) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto length = static_cast<int>(end - digits);
  // A number longer than `width` is written whole and pushes its line out of column.
  if (width > length) text_.append(static_cast<std::size_t>(width - length), ' ');
  text_.append(digits, end);
  return *this;
}

void LineWriter::EndLine() {
  text_ += '\n';
  if (text_.size() >= (std::size_t{1} << 16)) Flush();
}

void LineWriter::Flush() {
  // A failed write shows in the stream's error state, which RunCli reports.
  if (!text_.empty()) std::fwrite(text_.data(), 1, text_.size(), out_);
  text_.clear();
}

int RunEach(const Run& operation, const std::vector<std::string>& paths, std::FILE* out,
            std::FILE* err) {
  StreamLog log(out, err);
  // Nothing is opened from the driver's log, so no path is kept.
  LoggedFiles files = LoggedFiles::Counting();
  int status = 0;
  // Counts the paths taken up, missing files included. Of three paths with a stop during the
  // second, it ends at 2, so the status is 1 even if that run completed.
  std::size_t reached = 0;
  for (const std::string& path : paths) {
    if (CancelRequestedBy() != 0) break;
    ++reached;
    if (!IsExistingFile(path, err)) {
      status = 1;
      continue;
    }
    log.StartRun(path);
    const Outcome outcome = operation(Absolute(path), log, files, NativeFileSystem());
    log.EndRun(outcome);
    if (outcome != Outcome::Completed) status = 1;
    // The next path may be refused on `err` without a flush of `out`, so this run's lines go out
    // now.
    std::fflush(out);
  }
  // Files a stop kept from their runs: not all that was asked is done.
  if (reached < paths.size()) status = 1;
  return status;
}

}  // namespace quarnel
