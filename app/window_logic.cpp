#include "window_logic.h"

#include "window_texts.h"

#include <utility>

#include "quarnel/paths.h"
#include "quarnel/viv_format.h"

namespace quarnel {

SaveStart DeriveSaveStart(const std::string& lastArchive) {
  const std::string folder = WithTrailingSeparator(FolderOf(lastArchive));
  const std::string name = FileNameOf(lastArchive);
  const std::string base = name.substr(0, name.find('.'));
  return {folder + base, base + ".idx"};
}

std::string DesktopFileLine(DesktopFile kind, const std::string& path) {
  if (kind == DesktopFile::Missing) return "*** ERROR: No such file: " + Printable(path);
  return "*** ERROR: Neither a Viv-file nor an Idx-file: " + Printable(path);
}

std::optional<std::string> LinkedPath(std::int32_t link, const LoggedFiles* files) {
  if (files == nullptr || link < 1 || link >= files->Count()) return std::nullopt;
  return files->At(link);
}

std::string OpenErrorText(const std::string& path) {
  return "File type (" + ExtensionOf(path) + kNoProgramFor + "\n\n" + path;
}

bool RunBookkeeping::End() {
  --running_;
  if (running_ > 0 || !closePending_) return false;
  closePending_ = false;
  return true;
}

bool RunBookkeeping::MayCloseNow() {
  if (running_ == 0) return true;
  closePending_ = true;
  return false;
}

std::vector<std::string> RunBookkeeping::Arrived(std::vector<std::string> files) {
  if (running_ == 0) return files;
  waiting_.insert(waiting_.end(), files.begin(), files.end());
  return {};
}

std::vector<std::string> RunBookkeeping::TakeWaiting() {
  if (running_ > 0) return {};
  return std::exchange(waiting_, {});
}

bool SplashCountdown::Tick(bool boxOpen) {
  if (tag_ <= 0 || boxOpen) return false;
  return --tag_ == 0;
}

}  // namespace quarnel
