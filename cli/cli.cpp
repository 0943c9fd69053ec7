#include "cli.h"

#include "archive_commands.h"
#include "cli_run.h"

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
    "  list [--long|--json] ARCHIVE\n"
    "                     Print the archive's directory, one member a line: number,\n"
    "                     offset, size and name; a name that comes again is marked.\n"
    "                     --long adds the tag, the size field's way, the directory's\n"
    "                     size, the bytes after its entries, the members' boundary and\n"
    "                     each member's; --json prints one object for scripts (tag,\n"
    "                     byteOrder, sizeField, headerSize, markLength, alignment,\n"
    "                     length, members with name, offset, size and nameOf for a\n"
    "                     name again), each byte of a name above 127 as \\u0080 to\n"
    "                     \\u00ff.\n"
    "  verify ARCHIVE [INDEX]\n"
    "                     Read the whole archive and check its header, every member's\n"
    "                     range, the names, names twice and shared bytes; with the index\n"
    "                     of its folder, also compare every member with its file there.\n"
    "                     Exit 1 for a fault or a folder that differs; remarks leave 0.\n"
    "  extract ARCHIVE [MEMBER|PATTERN...] [-C FOLDER]\n"
    "                     Write the members named (\"*\" and \"?\" match any run and any\n"
    "                     one character, letters in either case, \"\\\" and \"/\" alike;\n"
    "                     every member where none is named) into FOLDER, made if\n"
    "                     missing, or into the folder an unpack makes; member folders\n"
    "                     are made as an unpack makes them, no index is written, and a\n"
    "                     file already there is never overwritten.\n"
    "  cat ARCHIVE MEMBER Write the member's bytes to standard output, unchanged (where\n"
    "                     two have its name, the later, which the games read).\n"
    "  add [--as NAME] ARCHIVE FILE...\n"
    "                     Add each file, under its own name or (one file) under NAME,\n"
    "                     which may lead through folders (data/x.ini), after the\n"
    "                     members there.\n"
    "  replace ARCHIVE MEMBER FILE\n"
    "                     Put the file's bytes in place of the member's.\n"
    "  delete ARCHIVE MEMBER|PATTERN...\n"
    "                     Take out every member each names.\n"
    "  rename ARCHIVE OLD NEW\n"
    "                     Give the member OLD the name NEW.\n"
    "    --no-backup      add, replace, delete and rename save the archive as a pack\n"
    "                     does: written whole beside it first, the earlier one kept as\n"
    "                     NAME_0001.viv (or the next free number); with this option\n"
    "                     the earlier one is replaced and not kept. Everything not\n"
    "                     edited stays as it was: the members' order and bytes, the tag,\n"
    "                     the size field's way, the bytes after the directory and the\n"
    "                     alignment. A member that is not there, a pattern that names\n"
    "                     none, a name an unpack would refuse or one the archive would\n"
    "                     then hold twice: the reason, and nothing written.\n"
    "  \"--\" ends the options, for a name that begins with \"-\".\n"
    "\n"
    "unpack, pack, verify, extract and the edits print every log line to standard output\n"
    "as the window's log shows it; a path that is not an existing file, and the reason a\n"
    "run failed, are reported on standard error. Control characters in names are shown\n"
    "as escapes (\\n, \\x1b). list, verify and cat write nothing to the disk.\n"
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

// pack [-o ARCHIVE] [--tag BIGF|BIG4] [--keep-order] INDEX...; nothing when the words do not
// make a pack (a usage error).
std::optional<int> Pack(const std::vector<std::string>& words, std::FILE* out, std::FILE* err) {
  const std::optional<Words> w = ParseWords(words, {"--keep-order"}, {"-o", "--output", "--tag"});
  if (!w || w->plain.empty()) return std::nullopt;
  PackOptions options;
  options.keepOrder = w->flags.count("--keep-order") != 0;
  if (const auto tag = w->values.find("--tag"); tag != w->values.end()) {
    if (tag->second != "BIGF" && tag->second != "BIG4") return std::nullopt;
    options.tag = tag->second == "BIGF" ? kArchiveMagic : kBig4Magic;
  }
  if (w->values.count("-o") && w->values.count("--output")) return std::nullopt;
  const auto named = w->values.count("-o") ? w->values.find("-o") : w->values.find("--output");
  if (named != w->values.end()) {
    const std::string& archive = named->second;
    if (w->plain.size() != 1) return std::nullopt;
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
  if (args.size() == 2 && IsCommand(args[0]) && (args[1] == "-h" || args[1] == "--help")) {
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
    if (command == "verify" && paths.size() <= 2) return Verify(paths, out, err);
    std::optional<int> status;
    if (command == "list") status = ListCommand(paths, out, err);
    if (command == "extract") status = ExtractCommand(paths, out, err);
    if (command == "cat") status = CatCommand(paths, out, err);
    if (command == "add" || command == "replace" || command == "delete" || command == "rename") {
      status = EditCommand(command, paths, out, err);
    }
    if (status) return *status;
  }
  if (FilesOnly(args)) return RunFiles(args, out, err);
  std::fputs(kUsage, err);
  return 2;
}

}  // namespace

bool IsCommand(std::string_view word) {
  for (const std::string_view command : {"unpack", "pack", "list", "verify", "extract", "cat",
                                         "add", "replace", "delete", "rename"}) {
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
