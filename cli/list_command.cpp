// The driver's listings of an archive: plain as it reads the directory, long with the layout,
// and JSON for scripts.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "archive_commands.h"
#include "cli.h"
#include "cli_run.h"
#include "quarnel/archive.h"

namespace quarnel {
namespace {

// The largest of 128, 64, ... 1 that divides the offset: the boundary a member lies on.
std::int64_t BoundaryOf(std::int64_t offset) {
  // Halves from 128 until the offset divides evenly: 96 fails at 128 and 64 and gives 32. Offset 0
  // divides by all of them and gives 128; an odd offset ends at 1, where the loop stops without
  // testing.
  std::int64_t boundary = 128;
  while (boundary > 1 && offset % boundary != 0) boundary /= 2;
  return boundary;
}

// The other two flags count only once sizeWayKnown holds, so it is tested first. PrintJson makes
// the same choice in its own words and has to stay in step.
const char* SizeFieldWords(const ArchiveShape& shape) {
  if (!shape.sizeWayKnown) return "in neither of the family's ways";
  if (shape.littleEndianSize) {
    return shape.sizeIsFileLength ? "little-endian, the file's length"
                                  : "little-endian, the length less the fill";
  }
  return shape.sizeIsFileLength ? "big-endian, the file's length"
                                : "big-endian, the length less the fill";
}

// Either result is plain ASCII without quotes, which lets PrintJson put it between quotes
// unescaped.
std::string TagOf(const ArchiveShape& shape) { return shape.tag == kBig4Tag ? "BIG4" : "BIGF"; }

// How a compressed member is kept, after its name.
void FormWords(LineWriter& line, const MemberForm& form) {
  // decodedSize and wrapped are used only for a refpack member; any other adds nothing to its
  // line.
  if (!form.refpack) return;
  line.Text(form.wrapped ? "  (refpack in EAR, " : "  (refpack, ")
      .Text(GroupedCount(form.decodedSize))
      .Text(" bytes unpacked)");
}

// A member's name as the system shows it, and where it repeats an earlier one, which.
void EndMemberLine(LineWriter& line, std::string_view name, std::int32_t nameOf,
                   const MemberForm* form = nullptr) {
  // Plain ASCII reads the same on every system and in every code page.
  const bool plain =
      std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  // An empty name counts as plain. Bytes from 0x80 up fail the test whether char is signed or not.
  if (plain) {
    line.Text("  ").Text(name);
  } else {
    line.Text("  ").Text(SystemName(Printable(name)));
  }
  // Positions count from 1, so 0 is free to mean that the name repeats no earlier one.
  if (nameOf != 0) line.Text("  (the name of ").Number(nameOf).Text(" again)");
  // Null from ListPlain, which goes by the directory alone and has no forms to show.
  if (form != nullptr) FormWords(line, *form);
  line.EndLine();
}

// Each member's form, read and checked by decoding where it looks compressed.
std::optional<std::vector<MemberForm>> FormsOf(Archive& archive, std::FILE* err) {
  // One form per member in the order of Members(), which lets the printers find a form by
  // position.
  std::vector<MemberForm> forms(archive.Members().size());
  for (std::size_t i = 0; i < forms.size(); ++i) {
    // The first failure ends the whole listing. It is reported here, so the caller only has to
    // return its status.
    if (const Result read = archive.FormOf(i, forms[i]); !read) {
      Complain(err, read);
      return std::nullopt;
    }
  }
  return forms;
}

void PrintLong(const Archive& archive, const std::vector<MemberForm>& forms, std::FILE* out) {
  const std::map<std::int32_t, std::int32_t> repeated = archive.Repeats();
  const ArchiveShape shape = archive.Shape();
  std::fprintf(out, "Tag: %s; size field %s\n", TagOf(shape).c_str(), SizeFieldWords(shape));
  std::fprintf(out, "Header and directory: %lld bytes, %zu members, %lld bytes after the entries\n",
               static_cast<long long>(shape.directorySize), archive.Members().size(),
               static_cast<long long>(shape.markLength));
  // An alignment of 1 says nothing about the layout, so it is worded as none.
  if (shape.alignment > 1) {
    std::fprintf(out, "Members aligned to %lld bytes\n", static_cast<long long>(shape.alignment));
  } else {
    std::fputs("Members on no common boundary\n", out);
  }
  std::fputs("  No.     Offset       Size  Align  Name\n", out);
  // Made after the last direct print to `out`: the writer holds text back, and mixing the two
  // could put lines out of order.
  LineWriter line(out);
  for (const ArchiveMember& m : archive.Members()) {
    line.Number(m.position, 5).Text(" ").Number(m.offset, 10).Text(" ").Number(m.size, 10);
    line.Text(" ").Number(BoundaryOf(m.offset), 6);
    const auto again = repeated.find(m.position);
    // Position 1 has its form at index 0.
    EndMemberLine(line, m.name, again == repeated.end() ? 0 : again->second,
                  &forms[static_cast<std::size_t>(m.position - 1)]);
  }
}

void PrintJson(const Archive& archive, const std::vector<MemberForm>& forms, std::FILE* out) {
  const ArchiveShape shape = archive.Shape();
  const std::map<std::int32_t, std::int32_t> repeated = archive.Repeats();
  // An unknown size field gives "unknown" for both byteOrder and sizeField, so the keys are there
  // either way.
  std::fprintf(out, "{\"tag\": \"%s\", \"byteOrder\": \"%s\", \"sizeField\": \"%s\",\n",
               TagOf(shape).c_str(),
               !shape.sizeWayKnown      ? "unknown"
               : shape.littleEndianSize ? "little-endian"
                                        : "big-endian",
               !shape.sizeWayKnown      ? "unknown"
               : shape.sizeIsFileLength ? "file-length"
                                        : "length-less-fill");
  std::fprintf(out,
               " \"headerSize\": %lld, \"markLength\": %lld, \"alignment\": %lld, \"length\": "
               "%lld,\n \"members\": [",
               static_cast<long long>(shape.directorySize),
               static_cast<long long>(shape.markLength), static_cast<long long>(shape.alignment),
               static_cast<long long>(shape.length));
  LineWriter line(out);
  bool first = true;
  // The comma goes before each member but the first, so none trails. With no members the array
  // closes at once as [].
  for (const ArchiveMember& m : archive.Members()) {
    line.Text(first ? "\n  {\"name\": " : ",\n  {\"name\": ");
    // No quotes stand around the name here: JsonString has to supply them along with the escaping.
    JsonString(line, m.name);
    line.Text(", \"offset\": ").Number(m.offset).Text(", \"size\": ").Number(m.size);
    const auto again = repeated.find(m.position);
    // nameOf, compression, unpackedSize and wrapper are left out where they don't apply, rather
    // than written as null or 0.
    if (again != repeated.end()) line.Text(", \"nameOf\": ").Number(again->second);
    const MemberForm& form = forms[static_cast<std::size_t>(m.position - 1)];
    if (form.refpack) {
      line.Text(", \"compression\": \"refpack\", \"unpackedSize\": ").Number(form.decodedSize);
      if (form.wrapped) line.Text(", \"wrapper\": \"EAR\"");
    }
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
  // Written out before a reason for damage is, as the writer goes with the block.
  std::optional<LineWriter> line(out);
  // Each member is printed from the callback, before the outcome for the whole directory is known.
  const Result listed =
      ListArchive(Absolute(path), [&](const ArchiveMember& m, std::int32_t nameOf) {
        line->Number(m.position, 5).Text(" ").Number(m.offset, 10).Text(" ").Number(m.size, 10);
        EndMemberLine(*line, m.name, nameOf);
      });
  line.reset();
  if (listed) return 0;
  // Pushes the listed members out ahead of the complaint, which goes to another stream; on one
  // terminal they could otherwise appear after it.
  std::fflush(out);
  Complain(err, listed);
  return 1;
}

}  // namespace

// No value means the words don't fit the command and nothing was printed here; a number is the
// exit status, 0 or 1.
std::optional<int> ListCommand(const std::vector<std::string>& words, std::FILE* out,
                               std::FILE* err) {
  const std::optional<Words> w = ParseWords(words, OptionsOf("list"));
  if (!w || !WrongOptions(*w).empty() || w->plain.size() != 1) return std::nullopt;
  // Without options the archive is never opened as a whole, which keeps the listing of a damaged
  // one possible.
  if (w->flags.empty()) return ListPlain(w->plain[0], out, err);
  const std::unique_ptr<Archive> archive = OpenArchive(w->plain[0], err);
  if (!archive) return 1;
  // Done before any printing, so a member that fails leaves `out` empty rather than holding half a
  // JSON object.
  const std::optional<std::vector<MemberForm>> forms = FormsOf(*archive, err);
  if (!forms) return 1;
  // --json wins when given along with another accepted option.
  if (w->flags.count("--json")) {
    PrintJson(*archive, *forms, out);
  } else {
    PrintLong(*archive, *forms, out);
  }
  return 0;
}

}  // namespace quarnel
