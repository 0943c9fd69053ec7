#include "archive_commands.h"

#include <algorithm>
#include <memory>

#include "cli_run.h"
#include "quarnel/archive.h"
#include "quarnel/extract_viv.h"
#include "quarnel/paths.h"
#include "quarnel/viv_reader.h"

namespace quarnel {
namespace {

// The archive at `path` opened, or nothing, having said why.
std::unique_ptr<Archive> OpenArchive(const std::string& path, std::FILE* err) {
  if (!IsExistingFile(path, err)) return nullptr;
  try {
    return std::make_unique<Archive>(Absolute(path));
  } catch (const std::exception& error) {
    Complain(err, path, Printable(error.what()));
    return nullptr;
  }
}

// The largest of 128, 64, ... 1 that divides the offset: the boundary a member lies on.
std::int64_t BoundaryOf(std::int64_t offset) {
  std::int64_t boundary = 128;
  while (boundary > 1 && offset % boundary != 0) boundary /= 2;
  return boundary;
}

const char* SizeFieldWords(const Archive& archive) {
  if (!archive.SizeWayKnown()) return "in neither of the family's ways";
  const ArchiveVariant& v = archive.Variant();
  if (v.littleEndianSize) {
    return v.sizeMeaning == SizeMeaning::FileLength ? "little-endian, the file's length"
                                                    : "little-endian, the length less the fill";
  }
  return v.sizeMeaning == SizeMeaning::FileLength ? "big-endian, the file's length"
                                                  : "big-endian, the length less the fill";
}

std::string TagOf(const Archive& archive) {
  return archive.Variant().tag == kBig4Magic ? "BIG4" : "BIGF";
}

void PrintLong(const Archive& archive, std::FILE* out) {
  const std::map<std::int32_t, std::int32_t> repeated = archive.Repeats();
  std::fprintf(out, "Tag: %s; size field %s\n", TagOf(archive).c_str(), SizeFieldWords(archive));
  std::fprintf(out, "Header and directory: %lld bytes, %zu members, %lld bytes after the entries\n",
               static_cast<long long>(archive.DirectorySize()), archive.Members().size(),
               static_cast<long long>(archive.MarkLength()));
  if (archive.Alignment() > 1) {
    std::fprintf(out, "Members aligned to %lld bytes\n",
                 static_cast<long long>(archive.Alignment()));
  } else {
    std::fputs("Members on no common boundary\n", out);
  }
  std::fputs("  No.     Offset       Size  Align  Name\n", out);
  for (const ArchiveMember& m : archive.Members()) {
    std::fprintf(out, "%5d %10lld %10lld %6lld  %s", m.position, static_cast<long long>(m.offset),
                 static_cast<long long>(m.size), static_cast<long long>(BoundaryOf(m.offset)),
                 SystemName(Printable(m.name)).c_str());
    const auto again = repeated.find(m.position);
    if (again != repeated.end()) std::fprintf(out, "  (the name of %d again)", again->second);
    std::fputc('\n', out);
  }
}

// A JSON string of the name's bytes: each byte is the code point of its value, so a script
// gets the bytes back whatever code page the name was written in.
std::string JsonString(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      text += "\\u00";
      text += kDigits[byte >> 4];
      text += kDigits[byte & 0xF];
    } else {
      text += c;
    }
  }
  return text + "\"";
}

void PrintJson(const Archive& archive, std::FILE* out) {
  const ArchiveVariant& v = archive.Variant();
  const std::map<std::int32_t, std::int32_t> repeated = archive.Repeats();
  std::fprintf(out, "{\"tag\": \"%s\", \"byteOrder\": \"%s\", \"sizeField\": \"%s\",\n",
               TagOf(archive).c_str(),
               !archive.SizeWayKnown() ? "unknown"
               : v.littleEndianSize    ? "little-endian"
                                       : "big-endian",
               !archive.SizeWayKnown()                    ? "unknown"
               : v.sizeMeaning == SizeMeaning::FileLength ? "file-length"
                                                          : "length-less-fill");
  std::fprintf(
      out,
      " \"headerSize\": %lld, \"markLength\": %lld, \"alignment\": %lld, \"length\": "
      "%lld,\n \"members\": [",
      static_cast<long long>(archive.DirectorySize()), static_cast<long long>(archive.MarkLength()),
      static_cast<long long>(archive.Alignment()), static_cast<long long>(archive.Length()));
  bool first = true;
  for (const ArchiveMember& m : archive.Members()) {
    std::fprintf(out, "%s\n  {\"name\": %s, \"offset\": %lld, \"size\": %lld", first ? "" : ",",
                 JsonString(m.name).c_str(), static_cast<long long>(m.offset),
                 static_cast<long long>(m.size));
    const auto again = repeated.find(m.position);
    if (again != repeated.end()) std::fprintf(out, ", \"nameOf\": %d", again->second);
    std::fputc('}', out);
    first = false;
  }
  std::fputs(first ? "]}\n" : "\n ]}\n", out);
}

// The plain listing reads the directory as it goes, so a damaged archive still shows the
// members before the damage.
int ListPlain(const std::string& path, std::FILE* out, std::FILE* err) {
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

// One edit on an opened archive; throws with the reason where it cannot be made.
void ApplyEdit(Archive& archive, const std::string& command, const Words& words) {
  const std::vector<std::string>& w = words.plain;
  if (command == "add") {
    const auto as = words.values.find("--as");
    for (std::size_t i = 1; i < w.size(); ++i) {
      const std::string file = Absolute(w[i]);
      archive.Add(as != words.values.end() ? as->second : FileNameOf(file), file);
    }
  } else if (command == "replace") {
    archive.Replace(w[1], Absolute(w[2]));
  } else if (command == "delete") {
    for (std::size_t i = 1; i < w.size(); ++i) archive.Delete(w[i]);
  } else {
    archive.Rename(w[1], w[2]);
  }
}

}  // namespace

std::optional<Words> ParseWords(const std::vector<std::string>& words,
                                std::initializer_list<std::string_view> flags,
                                std::initializer_list<std::string_view> valued) {
  Words parsed;
  bool options = true;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!options || word.size() < 2 || word[0] != '-') {
      parsed.plain.push_back(word);
    } else if (word == "--") {
      options = false;
    } else if (std::find(flags.begin(), flags.end(), word) != flags.end()) {
      parsed.flags.insert(word);
    } else if (std::find(valued.begin(), valued.end(), word) != valued.end() &&
               i + 1 < words.size()) {
      parsed.values[word] = words[++i];
    } else {
      return std::nullopt;
    }
  }
  return parsed;
}

std::optional<int> ListCommand(const std::vector<std::string>& words, std::FILE* out,
                               std::FILE* err) {
  const std::optional<Words> w = ParseWords(words, {"--long", "--json"}, {});
  if (!w || w->plain.size() != 1 || w->flags.size() > 1) return std::nullopt;
  if (w->flags.empty()) return ListPlain(w->plain[0], out, err);
  const std::unique_ptr<Archive> archive = OpenArchive(w->plain[0], err);
  if (!archive) return 1;
  if (w->flags.count("--json")) {
    PrintJson(*archive, out);
  } else {
    PrintLong(*archive, out);
  }
  return 0;
}

std::optional<int> ExtractCommand(const std::vector<std::string>& words, std::FILE* out,
                                  std::FILE* err) {
  const std::optional<Words> w = ParseWords(words, {}, {"-C"});
  if (!w || w->plain.empty()) return std::nullopt;
  const std::vector<std::string> patterns(w->plain.begin() + 1, w->plain.end());
  const auto named = w->values.find("-C");
  const std::string folder = named == w->values.end() ? std::string() : Absolute(named->second);
  return RunEach(
      [&](const std::string& path, OperationLog& log, LoggedFiles& files, FileSystem& fs) {
        return ExtractVIVMembers(path, patterns, folder, log, files, fs);
      },
      {w->plain[0]}, out, err);
}

std::optional<int> CatCommand(const std::vector<std::string>& words, std::FILE* out,
                              std::FILE* err) {
  const std::optional<Words> w = ParseWords(words, {}, {});
  if (!w || w->plain.size() != 2) return std::nullopt;
  const std::unique_ptr<Archive> archive = OpenArchive(w->plain[0], err);
  if (!archive) return 1;
  const std::optional<std::size_t> member = archive->Find(w->plain[1]);
  if (!member) {
    Complain(err, w->plain[0],
             "the archive holds no member named \"" + Printable(w->plain[1]) + "\"");
    return 1;
  }
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  try {
    std::int64_t at = 0;
    while (const std::size_t got = archive->Read(*member, at, buffer.get(), kChunk)) {
      if (std::fwrite(buffer.get(), 1, got, out) != got) return 1;  // RunCli says why
      at += static_cast<std::int64_t>(got);
    }
  } catch (const std::exception& error) {
    std::fflush(out);
    Complain(err, w->plain[0], Printable(error.what()));
    return 1;
  }
  return 0;
}

std::optional<int> EditCommand(const std::string& command, const std::vector<std::string>& words,
                               std::FILE* out, std::FILE* err) {
  const std::optional<Words> w = command == "add" ? ParseWords(words, {"--no-backup"}, {"--as"})
                                                  : ParseWords(words, {"--no-backup"}, {});
  if (!w) return std::nullopt;
  const std::size_t n = w->plain.size();
  // --as names one file; replace and rename take two words after the archive.
  const bool fits = command == "add"      ? n >= 2 && (n == 2 || !w->values.count("--as"))
                    : command == "delete" ? n >= 2
                                          : n == 3;
  if (!fits) return std::nullopt;
  // The files an edit takes are checked before the archive is opened.
  if (command == "add") {
    for (std::size_t i = 1; i < n; ++i) {
      if (!IsExistingFile(w->plain[i], err)) return 1;
    }
  }
  if (command == "replace" && !IsExistingFile(w->plain[2], err)) return 1;
  const std::unique_ptr<Archive> archive = OpenArchive(w->plain[0], err);
  if (!archive) return 1;
  try {
    ApplyEdit(*archive, command, *w);
  } catch (const std::exception& error) {
    Complain(err, w->plain[0], Printable(error.what()) + "; nothing was written");
    return 1;
  }
  StreamLog log(out, err);
  log.StartRun(w->plain[0]);
  const Outcome outcome = archive->Save(log, w->flags.count("--no-backup") == 0);
  log.EndRun(outcome);
  return outcome == Outcome::Completed ? 0 : 1;
}

}  // namespace quarnel
