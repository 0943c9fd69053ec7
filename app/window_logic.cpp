/*
 * Builds the texts and small decisions the windows share. Most functions here depend only on their
 * arguments; RunFailures and SplashCountdown carry state between calls. RunFailures gathers counts
 * and reasons until TakeReport empties it, and SplashCountdown is driven by timer ticks. RunText
 * takes the progress as ready text, in the form ProgressText gives.
 */
#include "window_logic.h"

#include <algorithm>
#include <utility>

#include "quarnel/operations.h"
#include "quarnel/archive.h"
#include "window_texts.h"

namespace quarnel {

PackStart DerivePackStart(const std::string& lastArchive, const std::string& home) {
  if (lastArchive.empty()) return {home, {}};
  // Where the unpack wrote, by the unpack's own rule.
  const UnpackPaths unpacked = DeriveUnpackPaths(lastArchive);
  return {unpacked.archiveFolder + unpacked.outputName, unpacked.indexName};
}

HintParts SplitHint(std::string_view hint) {
  const std::size_t bar = hint.find('|');
  // Only the first bar splits, so any later one stays in the status text.
  if (bar == std::string_view::npos) return {std::string(hint), std::string(hint)};
  return {std::string(hint.substr(0, bar)), std::string(hint.substr(bar + 1))};
}

int FilterCount(std::string_view filter) {
  const auto bars = static_cast<int>(std::count(filter.begin(), filter.end(), '|'));
  // Pairs are joined by one bar fewer than they have fields: "A|*.a|B|*.b" has 3 bars, giving (3 +
  // 1) / 2 = 2, and an empty text gives 0.
  return (bars + 1) / 2;
}

std::string DesktopFileLine(DesktopFile kind, const std::string& path) {
  if (kind == DesktopFile::Missing) return "*** ERROR: No such file: " + Printable(path);
  return "*** ERROR: Neither a Viv-file nor an Idx-file: " + Printable(path);
}

std::optional<std::string> LinkedPath(std::int32_t link, const LoggedFiles* files) {
  // Link 0, the log's default, means the line opens no file.
  if (files == nullptr || link < 1 || link >= files->Count()) return std::nullopt;
  return files->At(link);
}

std::string WithChosenExtension(const std::string& name, const std::string& patterns,
                                const std::string& fallback) {
  if (FileNameOf(name).empty() || !ExtensionOf(name).empty()) return name;
  // One pattern of the form "*.ext" names the extension; anything else leaves it to the archive.
  std::string only = patterns;
  while (!only.empty() && (only.front() == ' ' || only.front() == ';')) only.erase(0, 1);
  while (!only.empty() && (only.back() == ' ' || only.back() == ';')) only.pop_back();
  // "*.big" passes and yields ".big" below. "*.viv *.big" fails on its space and "*.*" on its
  // second star, so both take the fallback.
  const bool one = only.size() > 2 && only.compare(0, 2, "*.") == 0 &&
                   only.find_first_of(" ;*?", 2) == std::string::npos;
  return name + (one ? only.substr(1) : fallback);
}

std::string FilterPatternsAt(const std::string& filter, int index) {
  std::size_t start = 0;
  // Filter `index` has its patterns in field 2 * index, behind 2 * index - 1 bars: for index 2,
  // three bars are skipped. Too few bars give an empty text.
  for (int field = 1; field < 2 * index; ++field) {
    start = filter.find('|', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  const std::size_t end = filter.find('|', start);
  return filter.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string StopWaitingText(std::size_t waiting) {
  std::string text = kAskWhichText;
  // kAskWhichText must contain "%1"; without it, replace would throw std::out_of_range.
  return text.replace(text.find("%1"), 2, std::to_string(waiting));
}

std::string OpenErrorText(const std::string& path, bool openerMissing) {
  // The bracket opened here has to be closed by whichever constant follows the extension.
  return "File type (" + ExtensionOf(path) + (openerMissing ? kNoOpener : kNoProgramFor) + "\n\n" +
         path;
}

std::string GoneFileText(const std::string& path) { return std::string(kFileGone) + "\n\n" + path; }

std::string ProgressText(std::int64_t done, std::int64_t total) {
  if (total < 0) return {};
  return std::to_string(done) + " of " + std::to_string(total);
}

std::string RunText(const std::string& file, const std::string& progress, std::size_t waiting) {
  std::string text = file;
  // Each separator appears only after earlier text, so without a file name the result reads "5 of
  // 9, 2 waiting".
  if (!progress.empty()) text += (text.empty() ? "" : ": ") + progress;
  if (waiting > 0) text += (text.empty() ? "" : ", ") + std::to_string(waiting) + " waiting";
  return text;
}

void RunFailures::Failed(std::string path, std::string reason) {
  failed_.emplace_back(std::move(path), std::move(reason));
}

std::string RunFailures::TakeReport() {
  // Both are reset before the early return, so a stretch without failures does not add its runs to
  // the next report.
  const int runs = std::exchange(runs_, 0);
  const auto failed = std::exchange(failed_, {});
  if (failed.empty()) return {};
  // Chosen by runs, not failures: one failure among three runs still gets the list, headed "1 of
  // 3".
  if (runs == 1)
    return "Quarnel could not finish with\n" + Printable(failed[0].first) + "\n\n" +
           failed[0].second;
  constexpr std::size_t kNamed = 20;
  std::string text = std::to_string(failed.size()) + " of " + std::to_string(runs) +
                     " files could not be finished:\n";
  for (std::size_t i = 0; i < failed.size() && i < kNamed; ++i) {
    text.append("\n").append(Printable(failed[i].first)).append("\n    ").append(failed[i].second);
  }
  // With 23 failures, 20 are listed and this adds "and 3 more", which keeps the box to a bounded
  // number of entries.
  if (failed.size() > kNamed) text += "\n\nand " + std::to_string(failed.size() - kNamed) + " more";
  return text;
}

bool SplashCountdown::Tick(bool boxOpen) {
  // At zero the count is stopped, by Click or by running out, so later ticks never ask to close
  // again. From 6, the sixth counted tick returns true.
  if (secondsLeft_ <= 0 || boxOpen) return false;
  return --secondsLeft_ == 0;
}

}  // namespace quarnel
