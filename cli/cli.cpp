#include "cli.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/desktop_file.h"
#include "quarnel/extract_viv.h"
#include "quarnel/pack_viv.h"
#include "quarnel/paths.h"
#include "quarnel/verify.h"
#include "quarnel/viv_reader.h"
#include "quarnel_version.h"

namespace quarnel {
namespace {

// Lock-free, so a signal handler may set it.
std::atomic<int> cancelSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void Complain(std::FILE* err, const std::string& path, const std::string& what) {
  std::fprintf(err, "quarnel-cli: %s: %s\n", Printable(path).c_str(), what.c_str());
}

constexpr char kUsage[] =
    "Usage: quarnel-cli COMMAND FILE...\n"
    "       quarnel-cli FILE...  (each archive unpacked, each .idx packed, in order)\n"
    "\n"
    "Unpacks the archives of the family (.viv, .big; tag BIGF or BIG4) and packs unpacked\n"
    "folders back into them.\n"
    "\n"
    "Commands:\n"
    "  unpack ARCHIVE...  Unpack each archive into a folder next to it, with an index file\n"
    "                     NAME.idx in it: a .viv into its name up to its first \".\", any\n"
    "                     other archive into its name up to its last (Mod_1.0.big into\n"
    "                     Mod_1.0). Member files already there are never overwritten.\n"
    "  pack [OPTIONS] INDEX...\n"
    "                     Pack every file of each index file's folder into NAME.viv in\n"
    "                     the folder above it, or into the NAME.big (or other archive of\n"
    "                     that name) it came from where no NAME.viv is there. The earlier\n"
    "                     archive is kept as NAME_0001.viv (or .big, or the next free\n"
    "                     number). Members are aligned to 128 bytes when the index path\n"
    "                     contains CAR.IDX, else to 16, and listed in the order of their\n"
    "                     names. The tag, the size field and the bytes after the directory\n"
    "                     are written as the earlier archive (or the index) has them.\n"
    "                     Where the index names members in subfolders, those subfolders\n"
    "                     are packed too, with \"\\\" in the names.\n"
    "    -o ARCHIVE       Write ARCHIVE (any name); an earlier file of that name is kept\n"
    "                     as ARCHIVE's name with _0001 before its extension.\n"
    "    --tag BIGF|BIG4  Write this tag.\n"
    "    --keep-order     List the members in the index's order, files it does not name\n"
    "                     after them.\n"
    "  list ARCHIVE       Print the archive's directory, one member a line: number,\n"
    "                     offset, size and name; a name that comes again is marked.\n"
    "  verify ARCHIVE [INDEX]\n"
    "                     Read the whole archive and check its header, every member's\n"
    "                     range, the names, names twice and shared bytes; with the index\n"
    "                     of its folder, also compare every member with its file there.\n"
    "                     Exit 1 for a fault or a folder that differs; remarks leave 0.\n"
    "\n"
    "unpack, pack and verify print every log line to standard output as the window's log\n"
    "shows it; a path that is not an existing file, and the reason a run failed, are\n"
    "reported on standard error. Control characters in names are shown as escapes (\\n,\n"
    "\\x1b). list and verify write nothing.\n"
    "\n"
    "Options:\n"
    "  -h, --help         Show this text.\n"
    "  --version          Show the version.\n"
    "\n"
    "Ctrl+C stops a run after the member being written, as Cancel does in the window: the\n"
    "folder holds only whole members, and a pack leaves the earlier archive as it was. A\n"
    "second Ctrl+C ends the program at once, still leaving no file cut short under its name.\n"
    "\n"
    "Exit status: 0 when every run completed, 1 when any did not, 2 for a usage error, 130\n"
    "after Ctrl+C (143 after SIGTERM).\n";

// Log lines go out as they come, in one buffered stream; why a run failed goes to `err`.
class StreamLog final : public OperationLog {
 public:
  StreamLog(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}
  void AppendLine(std::string_view text, std::int32_t, bool) override {
    // As the system shows the names: on Windows an 8-bit name is printed in UTF-8.
    const std::string shown = SystemName(text);
    std::fwrite(shown.data(), 1, shown.size(), out_);
    std::fputc('\n', out_);
    if (!text.empty()) lastLine_ = text;
  }
  bool CancelRequested() override { return CancelRequestedBy() != 0; }
  void ExplainLastLine(std::string_view reason) override {
    std::fflush(out_);
    Complain(err_, path_, Printable(reason));
    explained_ = true;
  }
  void Remark(std::string_view text) override {
    std::fflush(out_);
    Complain(err_, path_, Printable(text));
  }
  void StartRun(std::string path) {
    path_ = std::move(path);
    lastLine_.clear();
    explained_ = false;
  }
  // A run that ended with a line of its own ("Not a VIV file", a missing member) and no
  // reason beside it still says why on standard error.
  void EndRun(Outcome outcome) {
    if (outcome == Outcome::Completed || explained_) return;
    std::fflush(out_);
    Complain(err_, path_, Printable(lastLine_));
  }

 private:
  std::FILE* out_;
  std::FILE* err_;
  std::string path_;
  std::string lastLine_;
  bool explained_ = false;
};

// Paths are UTF-8 in the engine; std::filesystem reads a plain string in the ANSI code page
// on Windows.
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Says so on `err` when the path is not an existing file.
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

// The engine takes full paths only; a ".." is resolved on the disk, since a link on the way
// decides where it leads.
std::string Absolute(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(PathOf(path), error);
  if (error) return path;
  for (const auto& part : absolute) {
    if (part == "..") {
      const auto folder = std::filesystem::canonical(absolute.parent_path(), error);
      if (!error) absolute = folder / absolute.filename();
      break;
    }
  }
  return Utf8Of(absolute);
}

using Run = std::function<Outcome(const std::string&, OperationLog&, LoggedFiles&, FileSystem&)>;

int RunEach(const Run& operation, const std::vector<std::string>& paths, std::FILE* out,
            std::FILE* err) {
  StreamLog log(out, err);
  // Nothing is opened from the driver's log, so no path is kept.
  LoggedFiles files = LoggedFiles::Counting();
  int status = 0;
  for (const std::string& path : paths) {
    if (CancelRequestedBy() != 0) break;
    if (!IsExistingFile(path, err)) {
      status = 1;
      continue;
    }
    log.StartRun(path);
    const Outcome outcome = operation(Absolute(path), log, files, NativeFileSystem());
    log.EndRun(outcome);
    if (outcome != Outcome::Completed) status = 1;
    std::fflush(out);
  }
  return status;
}

// pack [-o ARCHIVE] [--tag BIGF|BIG4] [--keep-order] INDEX...; nothing when the words do not
// make a pack (a usage error).
std::optional<int> Pack(const std::vector<std::string>& words, std::FILE* out, std::FILE* err) {
  PackOptions options;
  std::string archive;
  std::vector<std::string> indexes;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool valued = word == "-o" || word == "--output" || word == "--tag";
    if (valued && i + 1 == words.size()) return std::nullopt;
    if (word == "-o" || word == "--output") {
      archive = words[++i];
    } else if (word == "--tag") {
      const std::string& tag = words[++i];
      if (tag != "BIGF" && tag != "BIG4") return std::nullopt;
      options.tag = tag == "BIGF" ? kArchiveMagic : kBig4Magic;
    } else if (word == "--keep-order") {
      options.keepOrder = true;
    } else {
      indexes.push_back(word);
    }
  }
  if (indexes.empty() || (!archive.empty() && indexes.size() != 1)) return std::nullopt;
  if (!archive.empty()) {
    std::error_code error;
    if (std::filesystem::is_directory(PathOf(archive), error)) {
      Complain(err, archive, "is a folder; -o names the archive to write");
      return 1;
    }
    options.archivePath = Absolute(archive);
  }
  return RunEach([&options](const std::string& path, OperationLog& log, LoggedFiles& files,
                            FileSystem& fs) { return PackVIVWith(path, options, log, files, fs); },
                 indexes, out, err);
}

int List(const std::string& path, std::FILE* out, std::FILE* err) {
  if (!IsExistingFile(path, err)) return 1;
  try {
    OpenedArchive archive;
    if (ReadArchiveHead(NativeFileSystem(), path, archive) == HeadStatus::NotAnArchive) {
      Complain(err, path, "not a VIV file: " + archive.notAnArchive);
      return 1;
    }
    // A name the games read only once, from its later entry, is marked where it comes again.
    const std::map<std::int32_t, std::int32_t> repeated =
        RepeatedNames(NativeFileSystem(), archive);
    DirectoryWalk walk(NativeFileSystem(), archive);
    VivEntry entry;
    for (int number = 1; walk.Next(entry); ++number) {
      CheckMemberRange(archive, entry);
      std::fprintf(out, "%5d %10d %10d  %s", number, entry.Offset, entry.Size,
                   SystemName(Printable(entry.Name)).c_str());
      const auto again = repeated.find(number);
      if (again != repeated.end()) std::fprintf(out, "  (the name of %d again)", again->second);
      std::fputc('\n', out);
    }
  } catch (const std::exception& error) {
    std::fflush(out);
    Complain(err, path, "damaged archive: " + Printable(error.what()));
    return 1;
  }
  return 0;
}

// verify ARCHIVE [INDEX]: the findings as log lines, the run failing on a fault or where the
// folder no longer matches.
int Verify(const std::vector<std::string>& paths, std::FILE* out, std::FILE* err) {
  if (paths.size() == 2 && !IsExistingFile(paths[1], err)) return 1;
  const std::string index = paths.size() == 2 ? Absolute(paths[1]) : std::string();
  return RunEach(
      [&index](const std::string& path, OperationLog& log, LoggedFiles& files, FileSystem& fs) {
        return index.empty() ? VerifyVIV(path, log, files, fs)
                             : VerifyVIVAgainst(path, index, log, files, fs);
      },
      {paths[0]}, out, err);
}

// Whether the arguments are files and no command: the first is an archive or an index file,
// or is named like one.
bool FilesOnly(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  const DesktopFile kind = ClassifyDesktopFile(NativeFileSystem(), args[0]);
  return kind == DesktopFile::Archive || kind == DesktopFile::Index ||
         ClassifyByName(args[0]) != DesktopFile::Other;
}

// Files and no command, as when they are dropped onto the program: each archive (".viv", or a
// file that begins with "BIGF") is unpacked and each index file packed, in order; the same rule
// as the window's.
int RunFiles(const std::vector<std::string>& paths, std::FILE* out, std::FILE* err) {
  int status = 0;
  for (const std::string& path : paths) {
    if (CancelRequestedBy() != 0) break;
    switch (ClassifyDesktopFile(NativeFileSystem(), path)) {
      case DesktopFile::Archive: status |= RunEach(ExtractVIV, {path}, out, err); break;
      case DesktopFile::Index: status |= RunEach(PackVIV, {path}, out, err); break;
      case DesktopFile::Missing:
        status |= RunEach(ExtractVIV, {path}, out, err);
        break;  // says why
      case DesktopFile::Other:
        Complain(err, path,
                 "neither an archive (.viv, or tag BIGF or BIG4) nor an index file (.idx)");
        status = 1;
        break;
    }
  }
  return status;
}

int Dispatch(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    std::fputs(kUsage, out);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::fprintf(out, "quarnel-cli %s\n", kVersion);
    return 0;
  }
  if (args.size() >= 2) {
    const std::string& command = args[0];
    const std::vector<std::string> paths(args.begin() + 1, args.end());
    if (command == "unpack") return RunEach(ExtractVIV, paths, out, err);
    if (command == "pack") {
      if (const std::optional<int> status = Pack(paths, out, err)) return *status;
    }
    if (command == "list" && paths.size() == 1) return List(paths[0], out, err);
    if (command == "verify" && paths.size() <= 2) return Verify(paths, out, err);
  }
  if (FilesOnly(args)) return RunFiles(args, out, err);
  std::fputs(kUsage, err);
  return 2;
}

}  // namespace

void RequestCancel(int signal) noexcept { cancelSignal.store(signal); }

int CancelRequestedBy() noexcept { return cancelSignal.load(); }

int RunCli(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  int status = Dispatch(std::vector<std::string>(argv + 1, argv + argc), out, err);
  if (const int signal = CancelRequestedBy(); signal != 0) status = 128 + signal;
  // A full disk or a closed pipe behind standard output is a failure too.
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    const int code = errno;
    std::fprintf(err, "quarnel-cli: cannot write the output: %s\n", std::strerror(code));
    return status == 0 ? 1 : status;
  }
  return status;
}

}  // namespace quarnel
