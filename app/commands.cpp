#include "commands.h"

#include "quarnel/extract_viv.h"
#include "quarnel/pack_viv.h"
#include "window_texts.h"

namespace quarnel {

WindowCommands::WindowCommands(WindowSide& side, OperationLog& log, FileSystem& fs)
    : side_(side), log_(log), fs_(fs) {}

void WindowCommands::FormCreate() { files_ = std::make_unique<LoggedFiles>(kWebAddress); }

void WindowCommands::FormClose() { files_.reset(); }

void WindowCommands::Run(Operation operation, const std::string& path) {
  if (!files_) return;
  runs_.Begin();
  operation(path, log_, *files_, fs_);
  side_.RunEnded();
  // A close asked for during the run waited for it to end; files dropped meanwhile go next.
  if (runs_.End()) {
    side_.CloseNow();
    return;
  }
  const std::vector<std::string> waiting = runs_.TakeWaiting();
  if (!waiting.empty()) RunFiles(waiting);
}

void WindowCommands::Unpack() {
  log_.ProcessPendingEvents();
  const std::optional<std::string> path = side_.ChooseArchive(lastArchive_);
  if (!path) return;
  lastArchive_ = *path;
  log_.ProcessPendingEvents();
  if (ClassifyDesktopFile(fs_, *path) != DesktopFile::Missing) Run(ExtractVIV, *path);
}

void WindowCommands::Pack() {
  log_.ProcessPendingEvents();
  const std::optional<std::string> path = side_.ChooseIndex(DeriveSaveStart(lastArchive_));
  if (!path) return;
  log_.ProcessPendingEvents();
  if (ClassifyDesktopFile(fs_, *path) != DesktopFile::Missing) Run(PackVIV, *path);
}

void WindowCommands::OpenLine(std::int32_t link) {
  const std::optional<std::string> path = LinkedPath(link, files_.get());
  if (!path) return;
  // The desktop's opener may fail after it started, where nobody sees it: a file that is
  // gone gets the box at once.
  if (ClassifyDesktopFile(fs_, *path) != DesktopFile::Missing && side_.OpenFile(*path)) return;
  side_.ShowError(OpenErrorText(*path));
}

void WindowCommands::RunFiles(const std::vector<std::string>& files) {
  for (const std::string& path : runs_.Arrived(files)) {
    switch (const DesktopFile kind = ClassifyDesktopFile(fs_, path)) {
      case DesktopFile::Index: Run(PackVIV, path); break;
      case DesktopFile::Archive:
        lastArchive_ = path;
        Run(ExtractVIV, path);
        break;
      default: AppendSelected(log_, DesktopFileLine(kind, path));
    }
    if (!files_) return;  // the window closed meanwhile
  }
  side_.RunEnded();
}

bool WindowCommands::AskToClose() {
  if (runs_.MayCloseNow()) return true;
  side_.ShowStatus(kClosingAfterTheRun);
  return false;
}

}  // namespace quarnel
