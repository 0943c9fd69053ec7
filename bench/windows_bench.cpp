// Quarnel on Windows against a reference run side by side, under Wine or on Windows:
//   quarnel-bench-windows [--repeat N] [--dir D] [--tables disk,process,console,view]
// disk: the unpack of 5,000 members of 1 B..64 KiB beside a plain writer (CreateFileW with
// CREATE_NEW and one WriteFile a member, from the archive read into memory).
// process: the driver's unpack and pack as a user runs them (quarnel-cli.exe, its output to
// NUL), each beside a plain program of the same work, each side a process of its own.
// console: the driver's unpack of 3,000 members to this console beside the same run
// redirected to a file; it needs a console, so run it in a terminal.
// view: the Win32 window's archive view at 100,000 members (see windows_view.cpp); it needs a
// display.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "quarnel/operations.h"
#include "quarnel/system.h"

namespace fs = std::filesystem;
namespace quarnel::win32 {
void ViewTable(const std::filesystem::path& dir);
}
using quarnel::testing::DirectoryOf;
using quarnel::testing::WriteGeneratedArchive;

namespace {

struct Times {
  double seconds = 0;
  double processorSeconds = 0;
};

double Seconds(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<double>(value.QuadPart) / 1e7;
}

double ProcessorSeconds(HANDLE process) {
  FILETIME created, ended, kernel, user;
  if (!::GetProcessTimes(process, &created, &ended, &kernel, &user)) return 0;
  return Seconds(kernel) + Seconds(user);
}

Times Timed(const std::function<void()>& work) {
  const double before = ProcessorSeconds(::GetCurrentProcess());
  const auto start = std::chrono::steady_clock::now();
  work();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  return {wall.count(), ProcessorSeconds(::GetCurrentProcess()) - before};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void Compare(const char* name, const char* goal, int repeat, const std::function<void()>& prepare,
             const std::function<Times()>& quarnel, const std::function<Times()>& reference) {
  std::vector<double> ours, theirs, ratios, processorRatios;
  // The first runs on a scene just made cost more than the rest: one pair goes uncounted.
  prepare();
  quarnel();
  prepare();
  reference();
  for (int i = 0; i < repeat; ++i) {
    // Alternated, so a slow moment of the machine falls on both.
    prepare();
    const Times a = quarnel();
    prepare();
    const Times b = reference();
    ours.push_back(a.seconds);
    theirs.push_back(b.seconds);
    ratios.push_back(a.seconds / b.seconds);
    if (b.processorSeconds > 0) processorRatios.push_back(a.processorSeconds / b.processorSeconds);
  }
  std::printf("%-58s %8.3f s %8.3f s  ratio %5.2f (goal %s)", name, Median(ours), Median(theirs),
              Median(ratios), goal);
  if (!processorRatios.empty()) std::printf("  processor %5.2f", Median(processorRatios));
  std::printf("\n");
  std::fflush(stdout);
}

class QuietLog final : public quarnel::OperationLog {
 public:
  void AppendLine(std::string_view, std::int32_t, bool) override {}
};

std::string ReadAll(const fs::path& path) {
  const HANDLE file = ::CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
  DWORD got = 0;
  ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  ::CloseHandle(file);
  bytes.resize(got);
  return bytes;
}

// What a writer that knows nothing of batches does: each member created and written whole.
void PlainWriter(const fs::path& archive, const fs::path& folder) {
  const std::string bytes = ReadAll(archive);
  ::CreateDirectoryW(folder.wstring().c_str(), nullptr);
  for (const auto& entry : DirectoryOf(archive.string())) {
    const std::wstring path = (folder / quarnel::Wide(entry.Name)).wstring();
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, bytes.data() + entry.Offset, static_cast<DWORD>(entry.Size), &written,
                nullptr);
    ::CloseHandle(file);
  }
}

void DiskTable(const fs::path& dir, int repeat) {
  const fs::path root = dir / "disk";
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path archive = root / "car.viv";
  WriteGeneratedArchive(archive.string(), 42, 5000, 1, 64 * 1024);
  Compare(
      "unpack 5000 members of 1 B..64 KiB vs a plain writer", "<= 1.2", repeat,
      [&] {
        fs::remove_all(root / "car");
        fs::remove_all(root / "plain");
        fs::remove(root / "car.idx");
      },
      [&] {
        return Timed([&] {
          QuietLog log;
          quarnel::LoggedFiles files = quarnel::LoggedFiles::Counting();
          quarnel::ExtractVIV(archive.string(), log, files);
        });
      },
      [&] { return Timed([&] { PlainWriter(archive, root / "plain"); }); });
}

// What a packer that stages nothing does: the folder listed, each file read whole and written
// after the one before into one output, flushed once.
void PlainReaderWriter(const fs::path& folder, const fs::path& output) {
  const HANDLE out =
      ::CreateFileW(output.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  WIN32_FIND_DATAW found{};
  const HANDLE listing = ::FindFirstFileW((folder / L"*").wstring().c_str(), &found);
  std::vector<char> buffer;
  if (listing != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      const HANDLE in = ::CreateFileW((folder / found.cFileName).wstring().c_str(), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      buffer.resize(found.nFileSizeLow);
      DWORD got = 0, written = 0;
      ::ReadFile(in, buffer.data(), found.nFileSizeLow, &got, nullptr);
      ::CloseHandle(in);
      ::WriteFile(out, buffer.data(), got, &written, nullptr);
    } while (::FindNextFileW(listing, &found));
    ::FindClose(listing);
  }
  ::FlushFileBuffers(out);
  ::CloseHandle(out);
}

// A program of its own, its output and errors on `out`, until it ends.
Times Spawned(std::wstring line, HANDLE out) {
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = out;
  start.hStdError = out;
  PROCESS_INFORMATION process{};
  const auto begin = std::chrono::steady_clock::now();
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                        &process)) {
    std::fprintf(stderr, "could not start %ls\n", line.c_str());
    return {};
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - begin;
  const Times times{wall.count(), ProcessorSeconds(process.hProcess)};
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return times;
}

// The same, its output to NUL.
Times Process(std::wstring line) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE nul =
      ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  const Times times = Spawned(std::move(line), nul);
  ::CloseHandle(nul);
  return times;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The driver's unpack and pack as a user runs them, each beside a plain program of the same
// work, each side a process of its own.
void ProcessTable(const fs::path& dir, int repeat, const std::wstring& self) {
  const fs::path root = dir / "process";
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path archive = root / "car.viv";
  WriteGeneratedArchive(archive.string(), 42, 5000, 1, 64 * 1024);
  const std::wstring cli = Quoted(quarnel::Wide(quarnel::testing::HostPath(QUARNEL_CLI)));
  Compare(
      "quarnel-cli unpack of 5000 members vs a plain writer, processes", "<= 1.2", repeat,
      [&] {
        fs::remove_all(root / "car");
        fs::remove_all(root / "plain");
      },
      [&] { return Process(cli + L" unpack " + Quoted(archive.wstring())); },
      [&] {
        return Process(Quoted(self) + L" --plain-unpack " + Quoted(archive.wstring()) + L" " +
                       Quoted((root / "plain").wstring()));
      });
  fs::remove_all(root / "car");
  Process(cli + L" unpack " + Quoted(archive.wstring()));
  Compare(
      "quarnel-cli pack of them vs a plain reader-writer, processes", "<= 1.5", repeat,
      [&] {
        for (const auto& entry : fs::directory_iterator(root)) {
          if (entry.path().filename().wstring().rfind(L"car_", 0) == 0) fs::remove(entry.path());
        }
      },
      [&] { return Process(cli + L" pack " + Quoted((root / "car" / "car.idx").wstring())); },
      [&] {
        return Process(Quoted(self) + L" --plain-pack " + Quoted((root / "car").wstring()) + L" " +
                       Quoted((root / "plain.out").wstring()));
      });
}

// The driver's unpack of `archive`, its output on `out`, until it ends.
Times Driver(const fs::path& archive, HANDLE out) {
  return Spawned(Quoted(quarnel::Wide(quarnel::testing::HostPath(QUARNEL_CLI))) + L" unpack " +
                     Quoted(archive.wstring()),
                 out);
}

void ConsoleTable(const fs::path& dir, int repeat) {
  DWORD mode = 0;
  const HANDLE console = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (!::GetConsoleMode(console, &mode)) {
    std::printf("console: skipped, standard output is not a console\n");
    return;
  }
  const fs::path root = dir / "console";
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path archive = root / "car.viv";
  WriteGeneratedArchive(archive.string(), 7, 3000, 1, 4096);
  const fs::path logPath = root / "log.txt";
  Compare(
      "unpack 3000 members to the console vs redirected", "<= 1.2", repeat,
      [&] {
        fs::remove_all(root / "car");
        fs::remove(root / "car.idx");
      },
      [&] { return Driver(archive, console); },
      [&] {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const HANDLE file = ::CreateFileW(logPath.wstring().c_str(), GENERIC_WRITE, 0, &inherit,
                                          CREATE_ALWAYS, 0, nullptr);
        const Times times = Driver(archive, file);
        ::CloseHandle(file);
        return times;
      });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--plain-unpack") {
    PlainWriter(argv[2], argv[3]);
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--plain-pack") {
    PlainReaderWriter(argv[2], argv[3]);
    return 0;
  }
  int repeat = 5;
  fs::path dir = fs::temp_directory_path() / "quarnel-bench-windows";
  std::string tables = "disk,process,console,view";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--repeat") repeat = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--dir") dir = argv[i + 1];
    if (option == "--tables") tables = argv[i + 1];
  }
  fs::create_directories(dir);
  if (tables.find("disk") != std::string::npos) DiskTable(dir, repeat);
  if (tables.find("process") != std::string::npos) {
    wchar_t self[MAX_PATH * 4] = {};
    ::GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
    ProcessTable(dir, repeat, self);
  }
  if (tables.find("console") != std::string::npos) ConsoleTable(dir, repeat);
  if (tables.find("view") != std::string::npos) quarnel::win32::ViewTable(dir);
  fs::remove_all(dir);
  return 0;
}
