#include "cli.h"

#include "archive_commands.h"
#include "cli_run.h"
#include "help_text.h"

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

#include "quarnel/system.h"
#include "quarnel/operations.h"
#include "quarnel/archive.h"
#include "quarnel_version.h"

namespace quarnel {
namespace {

// Lock-free, so a signal handler may set it.
std::atomic<int> cancelSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// pack [-o ARCHIVE] [--tag BIGF|BIG4] [--keep-order] INDEX...; nothing when the words do not
// make a pack (a usage error).
std::optional<int> Pack(const std::vector<std::string>& words, std::FILE* out, std::FILE* err) {
  const std::optional<Words> w = ParseWords(words, OptionsOf("pack"));
  if (!w || w->plain.empty() || !WrongOptions(*w).empty()) return std::nullopt;
  PackOptions options;
  options.keepOrder = w->flags.count("--keep-order") != 0;
  options.tag = TagAsked(*w);
  const auto named = w->values.count("-o") ? w->values.find("-o") : w->values.find("--output");
  if (named != w->values.end()) {
    const std::string& archive = named->second;
    std::error_code error;
    if (std::filesystem::is_directory(PathOf(archive), error)) {
      Complain(err, archive, "is a folder; -o names the archive to write");
      return 1;
    }
    options.archivePath = Absolute(archive);
  }
  return RunEach([&options](const std::string& path, OperationLog& log, LoggedFiles& files,
                            FileSystem& fs) { return PackVIVWith(path, options, log, files, fs); },
                 w->plain, out, err);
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
    if (CancelRequestedBy() != 0) return 1;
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

// What is wrong with words that make no command: one line naming it.
std::string UsageReason(const std::vector<std::string>& args) {
  if (args.empty()) return "no command and no file given";
  const std::string& command = args[0];
  if (!IsCommand(command)) {
    // Built by appending: GCC 12 warns wrongly of an overlap in "..." + a temporary string.
    std::string reason(1, '"');
    return reason.append(Printable(command))
        .append("\" is no command, and no archive or index file");
  }
  const std::vector<std::string> words(args.begin() + 1, args.end());
  std::string wrong;
  const std::optional<Words> w = ParseWords(words, OptionsOf(command), &wrong);
  if (!w) return command + ": " + wrong;
  if (const std::string options = WrongOptions(*w); !options.empty()) {
    return command + ": " + options;
  }
  return command + ": not the words it takes (quarnel-cli " + std::string(CommandUsage(command)) +
         ")";
}

int UsageError(const std::vector<std::string>& args, std::FILE* err) {
  std::fprintf(err, "quarnel-cli: %s\n", UsageReason(args).c_str());
  const bool command = !args.empty() && IsCommand(args[0]);
  std::fprintf(err, "See \"quarnel-cli %s--help\".\n", command ? (args[0] + " ").c_str() : "");
  return 2;
}

bool AsksForHelp(const std::string& word) {
#ifdef _WIN32
  if (word == "/?") return true;  // as Windows programs take it
#endif
  return word == "-h" || word == "--help";
}

int Dispatch(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.size() == 1 && AsksForHelp(args[0])) {
    std::fputs(UsageText().c_str(), out);
    return 0;
  }
  if (args.size() == 2 && IsCommand(args[0]) && AsksForHelp(args[1])) {
    std::fputs(CommandHelp(args[0]).c_str(), out);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::fprintf(out, "quarnel-cli %s\n", kVersion);
    return 0;
  }
  if (args.size() >= 2) {
    const std::string& command = args[0];
    const std::vector<std::string> paths(args.begin() + 1, args.end());
    if (command == "unpack") {
      const std::optional<Words> w = ParseWords(paths, OptionsOf("unpack"));
      if (w && !w->plain.empty()) {
        return RunEach(w->flags.count("--decoded") ? ExtractVIVDecoded : ExtractVIV, w->plain, out,
                       err);
      }
    }
    if (command == "pack") {
      if (const std::optional<int> status = Pack(paths, out, err)) return *status;
    }
    if (command == "verify" && paths.size() <= 2) return Verify(paths, out, err);
    std::optional<int> status;
    if (command == "list") status = ListCommand(paths, out, err);
    if (command == "extract") status = ExtractCommand(paths, out, err);
    if (command == "cat") status = CatCommand(paths, out, err);
    if (command == "create") status = CreateCommand(paths, out, err);
    if (command == "diff") status = DiffCommand(paths, out, err);
    if (command == "grep") status = GrepCommand(paths, out, err);
    if (command == "overlay") status = OverlayCommand(paths, out, err);
    if (command == "add" || command == "replace" || command == "delete" || command == "rename") {
      status = EditCommand(command, paths, out, err);
    }
    if (status) return *status;
  }
  if (FilesOnly(args)) return RunFiles(args, out, err);
  return UsageError(args, err);
}

}  // namespace

bool IsCommand(std::string_view word) {
  for (const std::string_view command :
       {"unpack", "pack", "list", "verify", "extract", "cat", "add", "replace", "delete", "rename",
        "create", "diff", "grep", "overlay"}) {
    if (word == command) return true;
  }
  return false;
}

bool TakesMemberNames(std::string_view command) {
  return command == "extract" || command == "cat" || command == "replace" || command == "delete" ||
         command == "rename";
}

void RequestCancel(int signal) noexcept { cancelSignal.store(signal); }

int CancelRequestedBy() noexcept { return cancelSignal.load(); }

int RunCli(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  int status = Dispatch(std::vector<std::string>(argv + 1, argv + argc), out, err);
  // A stop that came once everything asked was done and in place is no cancel: the files are
  // as a run to its end leaves them, and the run has said so.
  if (const int signal = CancelRequestedBy(); signal != 0 && status != 0) status = 128 + signal;
  // A full disk or a closed pipe behind standard output is a failure too.
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    const int code = errno;
    std::fprintf(err, "quarnel-cli: cannot write the output: %s\n", std::strerror(code));
    return status == 0 ? 1 : status;
  }
  return status;
}

}  // namespace quarnel
