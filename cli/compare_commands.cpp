// The driver's read-only looks across archives: what changed between two (diff), where a text
// stands in their members (grep), and which archive's copy of a name a game reads (overlay).
#include <algorithm>
#include <filesystem>

#include "archive_commands.h"
#include "cli.h"
#include "cli_run.h"
#include "quarnel/operations.h"

namespace quarnel {
namespace {

// As the system shows a name: on Windows an 8-bit name is printed in UTF-8.
std::string Shown(std::string_view name) { return SystemName(Printable(name)); }

const char* KindWords(MemberChange::Kind kind, bool json) {
  switch (kind) {
    case MemberChange::Kind::kOnlyInA: return json ? "onlyInA" : "only in A";
    case MemberChange::Kind::kOnlyInB: return json ? "onlyInB" : "only in B";
    case MemberChange::Kind::kMoved: return "moved";
    default: return "changed";
  }
}

void PrintChanges(const std::vector<MemberChange>& changes, const Words& w, std::FILE* out) {
  LineWriter line(out);
  if (w.flags.count("--names-only")) {
    for (const MemberChange& c : changes) line.Text(Shown(c.name)).EndLine();
    return;
  }
  if (w.flags.count("--json")) {
    line.Text("{\"changes\": [");
    bool first = true;
    for (const MemberChange& c : changes) {
      line.Text(first ? "\n  {\"change\": \"" : ",\n  {\"change\": \"")
          .Text(KindWords(c.kind, true))
          .Text("\", \"name\": ");
      JsonString(line, c.name);
      if (c.kind == MemberChange::Kind::kMoved) {
        line.Text(", \"from\": ");
        JsonString(line, c.from);
      }
      if (c.compressed) {
        line.Text(c.decodedDiffer ? ", \"decodedDiffer\": true" : ", \"decodedDiffer\": false");
      }
      line.Text("}");
      first = false;
    }
    line.Text(first ? "]}" : "\n]}").EndLine();
    return;
  }
  for (const MemberChange& c : changes) {
    line.Text(KindWords(c.kind, false)).Text(": ");
    if (c.kind == MemberChange::Kind::kMoved) line.Text(Shown(c.from)).Text(" -> ");
    line.Text(Shown(c.name));
    if (c.compressed) {
      line.Text(c.decodedDiffer ? "  (RefPack; the decoded bytes differ too)"
                                : "  (RefPack; the decoded bytes are the same)");
    }
    line.EndLine();
  }
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(PathOf(path), error);
}

// Says so where the path is neither an existing file nor a folder.
bool Exists(const std::string& path, std::FILE* err) {
  return IsFolder(path) || IsExistingFile(path, err);
}

}  // namespace

std::optional<int> DiffCommand(const std::vector<std::string>& words, std::FILE* out,
                               std::FILE* err) {
  const std::optional<Words> w = ParseWords(words, OptionsOf("diff"));
  if (!w || w->plain.size() != 2 || !WrongOptions(*w).empty()) return std::nullopt;
  if (!Exists(w->plain[0], err) || !Exists(w->plain[1], err)) return 2;
  std::vector<MemberChange> changes;
  const Result compared = CompareArchives(Absolute(w->plain[0]), Absolute(w->plain[1]), changes);
  if (!compared) {
    Complain(err, compared);
    return 2;  // trouble, never "different"
  }
  PrintChanges(changes, *w, out);
  return changes.empty() ? 0 : 1;
}

std::optional<int> GrepCommand(const std::vector<std::string>& words, std::FILE* out,
                               std::FILE* err) {
  const std::optional<Words> w = ParseWords(words, OptionsOf("grep"));
  if (!w || w->plain.size() < 2) return std::nullopt;
  SearchOptions options{w->plain[0], w->flags.count("-i") != 0, w->flags.count("-E") != 0};
  // Each archive named, and those of each folder named in the order Windows lists them.
  // Each with the path it is shown by: as named, or a folder's as named with the file's name.
  std::vector<std::pair<std::string, std::string>> archives;
  for (std::size_t i = 1; i < w->plain.size(); ++i) {
    const std::string& named = w->plain[i];
    if (!IsFolder(named)) {
      if (!IsExistingFile(named, err)) return 2;
      archives.emplace_back(Absolute(named), named);
      continue;
    }
    std::vector<std::string> inside;
    if (const Result listed = ArchivesIn(Absolute(named), inside); !listed) {
      Complain(err, listed);
      return 2;
    }
    for (const std::string& archive : inside) {
      archives.emplace_back(archive, PathInside(named, FileNameOf(archive)));
    }
  }
  bool any = false;
  LineWriter line(out);
  for (const auto& named : archives) {
    // Named apart: Clang 14 lets no lambda capture a structured binding.
    const std::string& archive = named.first;
    const std::string& shown = named.second;
    const Result searched = SearchMembers(archive, options, [&](const SearchHit& hit) {
      any = true;
      line.Text(SystemName(Printable(shown))).Text(": ").Text(Shown(hit.member)).Text(": ");
      if (hit.text) {
        line.Text(SystemName(Printable(hit.line)));
      } else {
        line.Text("offset ").Number(hit.offset);
      }
      line.EndLine();
    });
    if (!searched) {
      line.Flush();
      Complain(err, searched);
      return 2;
    }
  }
  return any ? 0 : 1;
}

std::optional<int> OverlayCommand(const std::vector<std::string>& words, std::FILE* out,
                                  std::FILE* err) {
  const std::optional<Words> w = ParseWords(words, OptionsOf("overlay"));
  if (!w || w->plain.size() != 1) return std::nullopt;
  if (!IsFolder(w->plain[0])) {
    Complain(err, w->plain[0], "is not a folder");
    return 2;
  }
  std::vector<OverlaidName> names;
  if (const Result read = OverlayOf(Absolute(w->plain[0]), names); !read) {
    Complain(err, read);
    return 2;
  }
  LineWriter line(out);
  for (const OverlaidName& name : names) {
    line.Text(Shown(name.name)).Text(": read from ").Text(Shown(FileNameOf(name.archives[0])));
    line.Text("; also in ");
    for (std::size_t i = 1; i < name.archives.size(); ++i) {
      line.Text(i == 1 ? "" : ", ").Text(Shown(FileNameOf(name.archives[i])));
    }
    line.EndLine();
  }
  return 0;
}

}  // namespace quarnel
