#include "cli.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "extract_viv.h"
#include "pack_viv.h"

namespace quarnel {
namespace {

constexpr char kUsage[] =
    "Usage: quarnel-cli COMMAND FILE...\n"
    "\n"
    "Unpacks .viv archives (tag BIGF) and packs unpacked folders back into them.\n"
    "\n"
    "Commands:\n"
    "  unpack ARCHIVE...  Unpack each archive into a folder next to it, named after the\n"
    "                     archive's file name up to its first \".\", with an index file\n"
    "                     NAME.idx in it. Member files already there are never\n"
    "                     overwritten.\n"
    "  pack INDEX...      Pack every file of each index file's folder into NAME.viv in\n"
    "                     the folder above it. An earlier NAME.viv is kept as\n"
    "                     NAME_0001.viv (or the next free number). Members are aligned to\n"
    "                     128 bytes when the index path contains CAR.IDX, else to 16.\n"
    "  list ARCHIVE       Print the archive's directory, one member a line: number,\n"
    "                     offset, size and name. Writes nothing.\n"
    "\n"
    "unpack and pack print every log line to standard output as the window's log shows\n"
    "it; a path that is not an existing file is reported on standard error.\n"
    "\n"
    "Options:\n"
    "  -h, --help         Show this text.\n"
    "\n"
    "Exit status: 0 when every run completed, 1 when any did not, 2 for a usage error.\n";

// Log lines go out as they come, in one buffered stream.
class StreamLog final : public OperationLog {
 public:
  explicit StreamLog(std::FILE* out) : out_(out) {}
  void AppendLine(std::string_view text, std::int32_t) override {
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fputc('\n', out_);
  }
  void SelectLastLine() override {}
  void ProcessPendingEvents() override {}

 private:
  std::FILE* out_;
};

// Says so on `err` when the path is not an existing file.
bool IsExistingFile(const std::string& path, std::FILE* err) {
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) return true;
  std::fprintf(err, "quarnel-cli: %s: no such file\n", path.c_str());
  return false;
}

// The log lines name the folders; a relative path would show as the root.
std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

int RunEach(Operation operation, const std::vector<std::string>& paths, std::FILE* out,
            std::FILE* err) {
  StreamLog log(out);
  LoggedFiles files;
  int status = 0;
  for (const std::string& path : paths) {
    if (!IsExistingFile(path, err)) {
      status = 1;
      continue;
    }
    if (operation(Absolute(path), log, files, NativeFileSystem()) != Outcome::Completed) {
      status = 1;
    }
    std::fflush(out);
  }
  return status;
}

int List(const std::string& path, std::FILE* out, std::FILE* err) {
  if (!IsExistingFile(path, err)) return 1;
  OpenedArchive archive;
  try {
    if (ReadArchiveHead(NativeFileSystem(), path, archive) == HeadStatus::NotAnArchive) {
      std::fprintf(err, "quarnel-cli: %s: not a VIV file\n", path.c_str());
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(err, "quarnel-cli: %s: damaged archive (%s)\n", path.c_str(), error.what());
    return 1;
  }
  const std::int32_t count = archive.header.EntryCount < 0 ? 0 : archive.header.EntryCount;
  VivEntry entry;
  for (std::int32_t number = 1; number <= count; ++number) {
    if (!archive.image.ReadEntry(entry)) {
      std::fprintf(err, "quarnel-cli: %s: damaged directory, entry %d does not fit\n",
                   path.c_str(), number);
      return 1;
    }
    std::fprintf(out, "%5d %10d %10d  ", number, entry.Offset, entry.Size);
    std::fwrite(entry.Name.data(), 1, entry.Name.size(), out);
    std::fputc('\n', out);
  }
  return 0;
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    std::fputs(kUsage, out);
    return 0;
  }
  if (args.size() >= 2) {
    const std::string command = args[0];
    const std::vector<std::string> paths(args.begin() + 1, args.end());
    if (command == "unpack") return RunEach(ExtractVIV, paths, out, err);
    if (command == "pack") return RunEach(PackVIV, paths, out, err);
    if (command == "list" && paths.size() == 1) return List(paths[0], out, err);
  }
  std::fputs(kUsage, err);
  return 2;
}

}  // namespace quarnel
