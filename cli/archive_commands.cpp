/*
 * Runs the extract, cat, create and edit commands, and holds the option table and word parser that
 * other commands use too. Each command hands its words to ParseWords with its row of OptionsOf,
 * and an empty optional goes back to Dispatch when they do not fit, ending in a usage error unless
 * the words turn out to be files. Past that point the result is an exit status, 0 or 1.
 * WrongOptions judges combinations the parser cannot see, and has to pass before TagAsked is
 * trusted. An edit goes through open, ApplyEdit and Save in that order, so a refused edit returns
 * before the save.
 */
#include "archive_commands.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "cli_run.h"
#include "quarnel/archive.h"
#include "quarnel/operations.h"

namespace quarnel {
namespace {

// One edit on an opened archive; the reason where it cannot be made.
Result ApplyEdit(Archive& archive, const std::string& command, const Words& words) {
  // w[0] is the archive, so the operands start at w[1]; EditCommand has checked the count before
  // the fixed indexes below are used.
  const std::vector<std::string>& w = words.plain;
  if (command == "add") {
    const auto as = words.values.find("--as");
    for (std::size_t i = 1; i < w.size(); ++i) {
      const std::string file = Absolute(w[i]);
      // One --as value would name every file of the loop; WrongOptions has already refused --as
      // with more than one file.
      const Result added = archive.Add(as != words.values.end() ? as->second : FileNameOf(file),
                                       file, words.flags.count("--refpack") != 0);
      // Files added earlier in the loop are dropped with the archive object, since the caller
      // returns without saving.
      if (!added) return added;
    }
    return {};
  }
  if (command == "replace") {
    return archive.Replace(w[1], Absolute(w[2]), words.flags.count("--stored") != 0);
  }
  if (command == "delete") {
    for (std::size_t i = 1; i < w.size(); ++i) {
      if (const Result deleted = archive.Delete(w[i]); !deleted) return deleted;
    }
    return {};
  }
  // Whatever is not matched above is taken as a rename, so a new edit command needs its own branch
  // before this line.
  return archive.Rename(w[1], w[2]);
}

}  // namespace

const CommandOptions& OptionsOf(std::string_view command) {
  // Static, because callers get a reference into the table. A command without a row, such as
  // verify, falls to kNone, and ParseWords then rejects any option given to it.
  static const std::map<std::string_view, CommandOptions> kOptions = {
      {"pack", {{"--keep-order"}, {"-o", "--output", "--tag"}}},
      {"unpack", {{"--decoded"}, {}}},
      {"list", {{"--long", "--json"}, {}}},
      {"extract", {{"--decoded"}, {"-C"}}},
      {"cat", {{"--decoded"}, {}}},
      {"add", {{"--no-backup", "--refpack"}, {"--as"}}},
      {"replace", {{"--no-backup", "--stored"}, {}}},
      {"delete", {{"--no-backup"}, {}}},
      {"rename", {{"--no-backup"}, {}}},
      {"create", {{}, {"--tag", "--like"}}},
      {"diff", {{"--json", "--names-only"}, {}}},
      {"grep", {{"-i", "-E"}, {}}},
      {"overlay", {{}, {}}},
  };
  static const CommandOptions kNone;
  const auto found = kOptions.find(command);
  return found == kOptions.end() ? kNone : found->second;
}

std::string WrongOptions(const Words& w) {
  const auto value = [&](const char* option) {
    const auto found = w.values.find(option);
    return found == w.values.end() ? std::optional<std::string>() : found->second;
  };
  if (const auto tag = value("--tag"); tag && *tag != "BIGF" && *tag != "BIG4") {
    return "--tag takes BIGF or BIG4, not \"" + Printable(*tag) + "\"";
  }
  if (value("-o") && value("--output")) return "-o and --output name one archive";
  // For pack, plain holds just the index files, so one is the limit here; for add it starts with
  // the archive, so the --as check below allows two. With "add a.viv x y --as n" plain has three
  // words and the message says 2 were given.
  if ((value("-o") || value("--output")) && w.plain.size() > 1) {
    return "-o names the archive of one index, and " + std::to_string(w.plain.size()) +
           " were given";
  }
  if (value("--as") && w.plain.size() > 2) {
    return "--as names one file, and " + std::to_string(w.plain.size() - 1) + " were given";
  }
  if (w.flags.count("--long") && w.flags.count("--json")) return "--long or --json, not both";
  if (w.flags.count("--names-only") && w.flags.count("--json")) {
    return "--names-only or --json, not both";
  }
  return {};
}

std::int32_t TagAsked(const Words& words) {
  const auto tag = words.values.find("--tag");
  if (tag == words.values.end()) return 0;
  // Any value other than BIGF comes out as BIG4, which is why WrongOptions must run first.
  return tag->second == "BIGF" ? kArchiveTag : kBig4Tag;
}

std::optional<Words> ParseWords(const std::vector<std::string>& words,
                                const CommandOptions& options, std::string* wrong) {
  const auto knows = [](const std::vector<std::string_view>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
  };
  Words parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" is shorter than two characters and counts as a plain word. For extract, "-C out
    // a.viv -- -x" gives the value out for -C and the plain words a.viv and -x.
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      parsed.plain.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (knows(options.flags, word)) {
      parsed.flags.insert(word);
    } else if (knows(options.valued, word) && i + 1 < words.size()) {
      // The next word is consumed whatever it looks like, even "--" or another option. Giving an
      // option twice keeps the later value.
      parsed.values[word] = words[++i];
    } else {
      if (wrong) {
        *wrong = knows(options.valued, word)
                     ? "the option \"" + Printable(word) + "\" needs a value after it"
                     : "unknown option \"" + Printable(word) + "\"";
      }
      return std::nullopt;
    }
  }
  return parsed;
}

std::optional<int> ExtractCommand(const std::vector<std::string>& words, std::FILE* out,
                                  std::FILE* err) {
  const std::optional<Words> w = ParseWords(words, OptionsOf("extract"));
  if (!w || w->plain.empty()) return std::nullopt;
  // The check for an empty plain above keeps begin() + 1 valid; with the archive alone, patterns
  // is empty.
  const std::vector<std::string> patterns(w->plain.begin() + 1, w->plain.end());
  const auto named = w->values.find("-C");
  const std::string folder = named == w->values.end() ? std::string() : Absolute(named->second);
  return RunEach(
      [&](const std::string& path, OperationLog& log, LoggedFiles& files, FileSystem& fs) {
        return ExtractVIVMembers(path, patterns, folder, log, files, fs,
                                 w->flags.count("--decoded") != 0);
      },
      {w->plain[0]}, out, err);
}

std::optional<int> CatCommand(const std::vector<std::string>& words, std::FILE* out,
                              std::FILE* err) {
  const std::optional<Words> w = ParseWords(words, OptionsOf("cat"));
  if (!w || w->plain.size() != 2) return std::nullopt;
  const std::unique_ptr<Archive> archive = OpenArchive(w->plain[0], err);
  if (!archive) return 1;
  const std::optional<std::size_t> member = archive->Find(w->plain[1]);
  if (!member) {
    Complain(err, w->plain[0],
             "the archive holds no member named \"" + Printable(w->plain[1]) + "\"");
    return 1;
  }
  // Decoded content is held in memory whole before it is written, while the stored bytes below are
  // streamed in pieces.
  if (w->flags.count("--decoded")) {
    std::string bytes;
    if (const Result read = archive->ReadDecoded(*member, bytes); !read) {
      Complain(err, read);
      return 1;
    }
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() ? 0 : 1;
  }
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (std::int64_t at = 0;;) {
    std::size_t got = 0;
    if (const Result read = archive->Read(*member, at, buffer.get(), kChunk, got); !read) {
      // Pushes out the bytes already copied before the complaint is made, so the two keep their
      // order when both streams share a terminal.
      std::fflush(out);
      Complain(err, read);
      return 1;
    }
    // A read of zero bytes marks the end, so an empty member succeeds with no output.
    if (got == 0) return 0;
    if (std::fwrite(buffer.get(), 1, got, out) != got) return 1;  // RunCli says why
    // Advances by what was read and not by kChunk, so a short read leaves no gap. A member of 2.5
    // MiB read in full chunks is fetched at 0, 1048576 and 2097152, then once more to find the
    // end.
    at += static_cast<std::int64_t>(got);
  }
}

std::optional<int> CreateCommand(const std::vector<std::string>& words, std::FILE* out,
                                 std::FILE* err) {
  const std::optional<Words> w = ParseWords(words, OptionsOf("create"));
  if (!w || w->plain.size() != 2 || !WrongOptions(*w).empty()) return std::nullopt;
  CreateOptions options;
  options.tag = TagAsked(*w);
  if (const auto like = w->values.find("--like"); like != w->values.end()) {
    if (!IsExistingFile(like->second, err)) return 1;
    options.like = Absolute(like->second);
  }
  const std::string& archive = w->plain[0];
  const std::string& folder = w->plain[1];
  std::error_code error;
  // The error_code overload makes a failed lookup count as not a folder instead of throwing.
  if (!std::filesystem::is_directory(PathOf(folder), error)) {
    Complain(err, folder,
             std::filesystem::exists(PathOf(folder), error) ? "is not a folder" : "no such folder");
    return 1;
  }
  if (std::filesystem::is_directory(PathOf(archive), error)) {
    Complain(err, archive, "is a folder; create names the archive to write");
    return 1;
  }
  StreamLog log(out, err);
  LoggedFiles files = LoggedFiles::Counting();
  log.StartRun(archive);
  // Paths are made absolute for the work, while the log and the complaints keep them as typed.
  const Outcome outcome =
      CreateArchive(Absolute(archive), Absolute(folder), options, log, files, NativeFileSystem());
  log.EndRun(outcome);
  return outcome == Outcome::Completed ? 0 : 1;
}

std::optional<int> EditCommand(const std::string& command, const std::vector<std::string>& words,
                               std::FILE* out, std::FILE* err) {
  const std::optional<Words> w = ParseWords(words, OptionsOf(command));
  if (!w || !WrongOptions(*w).empty()) return std::nullopt;
  const std::size_t n = w->plain.size();
  // replace and rename take two words after the archive.
  const bool fits = command == "add" || command == "delete" ? n >= 2 : n == 3;
  if (!fits) return std::nullopt;
  // The files an edit takes are checked before the archive is opened.
  if (command == "add") {
    for (std::size_t i = 1; i < n; ++i) {
      if (!IsExistingFile(w->plain[i], err)) return 1;
    }
  }
  // Index 2 exists because the count check has already required exactly three words for replace.
  if (command == "replace" && !IsExistingFile(w->plain[2], err)) return 1;
  StreamLog log(out, err);
  // The run is started before the open, since OpenArchive is handed this log.
  log.StartRun(w->plain[0]);
  // Held before it is read: an edit running meanwhile is waited for, and this one is made on
  // the archive that one wrote.
  const std::unique_ptr<Archive> archive = OpenArchive(w->plain[0], err, &log);
  if (!archive) return 1;
  if (const Result edited = ApplyEdit(*archive, command, *w); !edited) {
    Complain(err, w->plain[0], Printable(edited.reason) + "; nothing was written");
    return 1;
  }
  // The second argument is true unless --no-backup was given.
  const Outcome outcome = archive->Save(log, w->flags.count("--no-backup") == 0);
  log.EndRun(outcome);
  return outcome == Outcome::Completed ? 0 : 1;
}

}  // namespace quarnel
