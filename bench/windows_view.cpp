// The Win32 window's archive view at 100,000 members, under Wine or on Windows: the seconds to
// its first rows painted, the longest a keystroke in the filter box took to be answered (the
// list painted again), and the working set a member beyond its name's bytes.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "archive_builder.h"
#include "main_window.h"
#include "remembered.h"

namespace quarnel::win32 {
namespace {

// The window's choices kept in memory: the bench leaves no settings behind.
class BenchSeams final : public Seams {
 public:
  SettingsStore& Settings() override { return settings_; }
  std::unique_ptr<TaskbarProgress> Taskbar() override { return nullptr; }

 private:
  class Memory final : public SettingsStore {
   public:
    std::string Read(const char*) override { return {}; }
    void Write(const char*, const std::string&) override {}
  } settings_;
};

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every message the change left handled, the list painted.
void Answered(HWND window) {
  ::UpdateWindow(window);
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

std::size_t WorkingSet() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize;
}

}  // namespace

void ViewTable(const std::filesystem::path& dir) {
  constexpr int kMembers = 100000;
  const std::string archive = (dir / "view.viv").string();
  testing::WriteGeneratedArchive(archive, 11, kMembers, 0, 64);
  BenchSeams seams;
  MainWindow window(seams);
  if (window.Handle() == nullptr) {
    std::printf("view: skipped, no window can be made here (no display)\n");
    return;
  }
  ::ShowWindow(window.Handle(), SW_SHOWNORMAL);
  Answered(window.Handle());
  const std::size_t before = WorkingSet();
  const auto start = std::chrono::steady_clock::now();
  if (!window.OpenArchive(archive)) return;
  Answered(window.Handle());
  const double shown = Since(start);
  std::size_t names = 0;
  const MemberTable& table = window.View().Session().Table();
  for (std::size_t row = 0; row < table.Total(); ++row)
    names += table.Text(row, MemberTable::kName).size() + 1;
  const double perMember = (static_cast<double>(WorkingSet()) - static_cast<double>(before) -
                            static_cast<double>(names)) /
                           kMembers;
  double longest = 0;
  for (const wchar_t* typed :
       {L"m", L"m0", L"m01", L"m012", L"m0123", L"m012", L"m01", L"m0", L"m", L""}) {
    const auto keystroke = std::chrono::steady_clock::now();
    ::SetWindowTextW(window.View().Filter(), typed);
    Answered(window.Handle());
    longest = std::max(longest, Since(keystroke));
  }
  std::printf(
      "the Win32 view of an archive of %d members: first rows in %.3f s (goal < 0.5), a "
      "keystroke in at most %.1f ms (goal 50), %.1f bytes a member beside its name (goal ~100)\n",
      kMembers, shown, longest * 1000, perMember);
}

}  // namespace quarnel::win32
