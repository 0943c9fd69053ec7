// The driver's listings of an archive: plain as it reads the directory, long with the layout,
// and JSON for scripts.
#include <algorithm>
#include <map>
#include <memory>

#include "archive_commands.h"
#include "cli.h"
#include "cli_run.h"
#include "quarnel/archive.h"
#include "quarnel/viv_reader.h"

namespace quarnel {
namespace {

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
  return archive.Variant().tag == kBig4Tag ? "BIG4" : "BIGF";
}

// A member's name as the system shows it, and where it repeats an earlier one, which.
void EndMemberLine(LineWriter& line, std::string_view name,
                   const std::map<std::int32_t, std::int32_t>& repeated, std::int32_t number) {
  // Plain ASCII reads the same on every system and in every code page.
  const bool plain =
      std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (plain) {
    line.Text("  ").Text(name);
  } else {
    line.Text("  ").Text(SystemName(Printable(name)));
  }
  const auto again = repeated.find(number);
  if (again != repeated.end()) line.Text("  (the name of ").Number(again->second).Text(" again)");
  line.EndLine();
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
  LineWriter line(out);
  for (const ArchiveMember& m : archive.Members()) {
    line.Number(m.position, 5).Text(" ").Number(m.offset, 10).Text(" ").Number(m.size, 10);
    line.Text(" ").Number(BoundaryOf(m.offset), 6);
    EndMemberLine(line, m.name, repeated, m.position);
  }
}

// A JSON string of the name's bytes: each byte is the code point of its value, so a script
// gets the bytes back whatever code page the name was written in.
void JsonString(LineWriter& line, std::string_view bytes) {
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
  line.Text(text).Text("\"");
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
  LineWriter line(out);
  bool first = true;
  for (const ArchiveMember& m : archive.Members()) {
    line.Text(first ? "\n  {\"name\": " : ",\n  {\"name\": ");
    JsonString(line, m.name);
    line.Text(", \"offset\": ").Number(m.offset).Text(", \"size\": ").Number(m.size);
    const auto again = repeated.find(m.position);
    if (again != repeated.end()) line.Text(", \"nameOf\": ").Number(again->second);
    line.Text("}");
    first = false;
  }
  line.Text(first ? "]}" : "\n ]}");
  line.EndLine();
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
    // Written out before a reason for damage is, as the writer goes with the block.
    LineWriter line(out);
    for (std::int32_t number = 1; walk.Next(entry); ++number) {
      CheckMemberRange(archive, entry);
      line.Number(number, 5).Text(" ").Number(entry.Offset, 10).Text(" ").Number(entry.Size, 10);
      EndMemberLine(line, entry.Name, repeated, number);
    }
  } catch (const std::exception& error) {
    std::fflush(out);
    Complain(err, path, "damaged archive: " + Printable(error.what()));
    return 1;
  }
  return 0;
}

}  // namespace

std::optional<int> ListCommand(const std::vector<std::string>& words, std::FILE* out,
                               std::FILE* err) {
  const std::optional<Words> w = ParseWords(words, OptionsOf("list"));
  if (!w || !WrongOptions(*w).empty() || w->plain.size() != 1) return std::nullopt;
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

}  // namespace quarnel
