#include "quarnel/paths.h"
#include "disk_helpers.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "quarnel/system.h"
#include "quarnel/file_system.h"

namespace quarnel {
namespace {

std::size_t FolderEnd(std::string_view path, const PathRules& rules) {
  for (std::size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (c == rules.separator || (rules.driveColon && c == ':')) return i;
  }
  return 0;
}

std::string_view UpToFirstDot(std::string_view name) { return name.substr(0, name.find('.')); }

bool IsMemberSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsAbsolute(std::string_view path, const PathRules& rules) {
  if (!rules.driveColon) return !path.empty() && path[0] == rules.separator;
  const bool unc = path.size() >= 2 && path[0] == rules.separator && path[1] == rules.separator;
  const bool drive =
      path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && path[2] == rules.separator;
  return unc || drive;
}

bool IsDeviceName(std::string_view part) {
  std::string_view base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const std::string upper = UpperCase(base);
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : kDevices) {
    if (upper == device) return true;
  }
  if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) {
    return false;
  }
  const std::string_view digit = std::string_view(upper).substr(3);
  // A digit, or a superscript one, two or three (UTF-8 or the ANSI code page's byte).
  return (digit.size() == 1 && ((digit[0] >= '0' && digit[0] <= '9') || digit[0] == '\xB9' ||
                                digit[0] == '\xB2' || digit[0] == '\xB3')) ||
         digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// A part of a member name that Windows takes as it stands.
bool IsWindowsSafePart(std::string_view part) {
  if (part.back() == '.' || part.back() == ' ') return false;
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || std::string_view("<>\":|?*").find(c) != std::string_view::npos) return false;
  }
  return !IsDeviceName(part);
}

}  // namespace

bool IsPlainName(std::string_view name, const PathRules& rules) {
  const char* separators = rules.driveColon ? "\\/:" : "/";
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(separators) == std::string_view::npos;
}

std::optional<std::string> NormalisedAbsolute(std::string_view path, const PathRules& rules) {
  std::string text(path);
  if (rules.driveColon) {
    for (char& c : text) {
      if (c == '/') c = rules.separator;
    }
  }
  if (!IsAbsolute(text, rules)) return std::nullopt;
  // A share's two leading separators are its own; every other run of them is one.
  const bool unc = rules.driveColon && text[0] == rules.separator;
  std::string result = unc ? std::string(2, rules.separator) : std::string();
  std::size_t start = unc ? 2 : 0;
  while (start <= text.size()) {
    std::size_t end = text.find(rules.separator, start);
    if (end == std::string::npos) end = text.size();
    const std::string_view part = std::string_view(text).substr(start, end - start);
    if (part == "..") return std::nullopt;
    const bool first = start == 0;
    if (!part.empty() && part != ".") {
      result += part;
      if (end < text.size()) result += rules.separator;
    } else if (first) {
      result += rules.separator;  // the root
    }
    start = end + 1;
  }
  // "/a/." leaves "/a/": the separator stays, as after any folder.
  return result;
}

std::string FolderOf(std::string_view path, const PathRules& rules) {
  return std::string(path.substr(0, FolderEnd(path, rules)));
}

std::string FileNameOf(std::string_view path, const PathRules& rules) {
  return std::string(path.substr(FolderEnd(path, rules)));
}

std::string ExtensionOf(std::string_view path, const PathRules& rules) {
  const std::string name = FileNameOf(path, rules);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string WithTrailingSeparator(std::string_view folder, const PathRules& rules) {
  std::string result(folder);
  if (result.empty() || result.back() != rules.separator) result += rules.separator;
  return result;
}

UnpackPaths DeriveUnpackPaths(std::string_view archivePath, const PathRules& rules) {
  UnpackPaths paths;
  const std::string folder = FolderOf(archivePath, rules);
  const std::string name = FileNameOf(archivePath, rules);
  paths.shownFolder = WithTrailingSeparator(folder, rules);
  paths.archiveFolder = paths.shownFolder;
  // Cut at the file name's own dot, so dots in folder names cannot move the output folder out
  // of the archive's folder: for a ".viv" its first, as the racing games' tools always have;
  // for the rest of the family its last, as their names carry versions ("Mod_1.0.big" and
  // "Mod_1.1.big" are two archives, never one folder).
  const bool viv = UpperCase(ExtensionOf(name, rules)) == ".VIV";
  const std::size_t dot = viv ? name.find('.') : name.rfind('.');
  // A name with nothing before that dot (or no dot: an archive known by its tag) gets a
  // folder of its own beside it, and an index a pack takes back.
  const bool named = dot != std::string::npos && dot > 0;
  paths.indexName = named ? name.substr(0, dot + 1) + "idx" : name + ".idx";
  paths.outputName = named ? name.substr(0, dot) : name + "_unpacked";
  paths.outputDirectory = folder + paths.outputName + rules.separator;
  return paths;
}

PackPaths DerivePackPaths(std::string_view indexPath, const PathRules& rules) {
  PackPaths paths;
  paths.importDirectory = FolderOf(indexPath, rules);
  paths.listingFolder = WithTrailingSeparator(paths.importDirectory, rules);
  std::string_view above(paths.listingFolder);
  above.remove_suffix(1);
  const std::size_t end = FolderEnd(above, rules);
  paths.outputDirectory = end == 0 ? paths.listingFolder : std::string(above.substr(0, end));
  paths.temporaryFile = paths.outputDirectory + kTemporaryName;
  paths.indexName = FileNameOf(indexPath, rules);
  paths.baseName = std::string(UpToFirstDot(paths.indexName));
  paths.archiveName = paths.baseName + ".viv";
  const std::string upper = UpperCase(indexPath);
  paths.kind = upper.find("CAR.IDX") != std::string::npos ? PackKind::Car : PackKind::Other;
  paths.isIndex = ClassifyByName(indexPath, rules) == DesktopFile::Index;
  return paths;
}

PackPaths DerivePackPaths(std::string_view indexPath, std::string_view archivePath,
                          const PathRules& rules) {
  PackPaths paths = DerivePackPaths(indexPath, rules);
  const PackPaths archive = ArchivePaths(archivePath, rules);
  paths.outputDirectory = archive.outputDirectory;
  paths.temporaryFile = archive.temporaryFile;
  paths.archiveName = archive.archiveName;
  paths.baseName = archive.baseName;
  paths.extension = archive.extension;
  return paths;
}

PackPaths ArchivePaths(std::string_view archivePath, const PathRules& rules) {
  PackPaths paths;
  paths.outputDirectory = FolderOf(archivePath, rules);
  paths.temporaryFile = paths.outputDirectory + kTemporaryName;
  paths.archiveName = FileNameOf(archivePath, rules);
  const std::size_t dot = paths.archiveName.rfind('.');
  paths.baseName = paths.archiveName.substr(0, dot);
  paths.extension = dot == std::string::npos ? std::string() : paths.archiveName.substr(dot);
  return paths;
}

std::string BackupSuffix(int number, std::string_view extension) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "_%4.4d", number);
  return suffix + std::string(extension);
}

std::string BackupName(const PackPaths& paths, int number) {
  return paths.baseName + BackupSuffix(number, paths.extension);
}

bool IsBackupName(const PackPaths& paths, std::string_view name) {
  const std::string upper = UpperCase(name);
  const std::string head = UpperCase(paths.baseName) + "_";
  const std::string tail = UpperCase(paths.extension);
  if (upper.size() < head.size() + 4 + tail.size() || !upper.starts_with(head) ||
      !upper.ends_with(tail)) {
    return false;
  }
  const std::string_view digits =
      std::string_view(upper).substr(head.size(), upper.size() - head.size() - tail.size());
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsPackOutputName(const PackPaths& paths, std::string_view name) {
  return UpperCase(name) == UpperCase(paths.archiveName) || name == kTemporaryName ||
         IsStagingName(name) || IsBackupName(paths, name);
}

std::optional<MemberName> SplitMemberName(std::string_view name, const PathRules& rules) {
  if (name.empty() || IsMemberSeparator(name.front())) return std::nullopt;
  if (name.size() >= 2 && IsDriveLetter(name[0]) && name[1] == ':') return std::nullopt;
  MemberName member;
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < name.size() && !IsMemberSeparator(name[end])) ++end;
    const std::string_view part = name.substr(start, end - start);
    // "." and empty parts too: the folder they name has another name, which a pack would write
    // back, so the member would not come back as it was.
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    if (rules.driveColon && !IsWindowsSafePart(part)) return std::nullopt;
    if (end == name.size()) {
      member.file = std::string(part);
      return member;
    }
    if (member.folders.size() == kDeepestMember) return std::nullopt;
    member.folders.emplace_back(part);
    start = end + 1;
  }
}

std::string MemberPath(std::string_view outputDirectory, const MemberName& member,
                       const PathRules& rules) {
  std::string path(outputDirectory);
  for (const std::string& folder : member.folders) {
    path += folder;
    path += rules.separator;
  }
  path += member.file;
  return path;
}

namespace {

// A member name's byte as the games compare it: letters in either case and both separators
// alike.
char Folded(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c == '\\' ? '/' : c;
}

}  // namespace

bool SameMemberName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Folded(x) == Folded(y); });
}

bool FileAndFolder(std::string_view a, std::string_view b) {
  const std::string_view shorter = a.size() < b.size() ? a : b;
  const std::string_view longer = a.size() < b.size() ? b : a;
  return longer.size() > shorter.size() && IsMemberSeparator(longer[shorter.size()]) &&
         SameMemberName(longer.substr(0, shorter.size()), shorter);
}

std::string FoldedMemberName(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = Folded(c);
  return key;
}

std::vector<std::pair<std::size_t, std::size_t>> FileAndFolderPairs(
    const std::vector<std::string_view>& names) {
  std::unordered_map<std::string, std::size_t> byName;
  byName.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) byName.emplace(FoldedMemberName(names[i]), i);
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string key = FoldedMemberName(names[i]);
    for (std::size_t at = key.find('/'); at != std::string::npos; at = key.find('/', at + 1)) {
      const auto found = byName.find(key.substr(0, at));
      if (found != byName.end()) {
        pairs.emplace_back(found->second, i);
        break;
      }
    }
  }
  return pairs;
}

bool PartsFit(std::string_view name) {
  std::size_t part = 0;
  for (const char c : name) {
    part = IsMemberSeparator(c) ? 0 : part + 1;
    if (part > kLongestFileName) return false;
  }
  return true;
}

std::string WithSeparator(std::string name, char separator) {
  for (char& c : name) {
    if (IsMemberSeparator(c)) c = separator;
  }
  return name;
}

namespace {

// The length of each UTF-8 sequence of `text`, from its first byte; empty where the text is no
// valid UTF-8 (a sequence cut short, a stray continuation byte, an overlong or surrogate form).
bool ValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80                ? 1
                               : c >= 0xC2 && c < 0xE0 ? 2
                               : c >= 0xE0 && c < 0xF0 ? 3
                               : c >= 0xF0 && c < 0xF5 ? 4
                                                       : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    const auto second = static_cast<unsigned char>(length > 1 ? text[i + 1] : 0);
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) ||
        (c == 0xF0 && second < 0x90) || (c == 0xF4 && second >= 0x90)) {
      return false;
    }
    i += length;
  }
  return true;
}

// How many bytes the character at `at` takes: one a byte where characters are bytes.
std::size_t CharacterAt(std::string_view text, std::size_t at, bool utf8) {
  if (!utf8) return 1;
  const auto c = static_cast<unsigned char>(text[at]);
  const std::size_t length = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return std::min(length, text.size() - at);
}

}  // namespace

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  // A name in UTF-8 with a character past ASCII counts its characters; any other name, an old
  // 8-bit name among them, its bytes, a byte a character in the games' code pages.
  const bool utf8 = std::any_of(name.begin(), name.end(),
                                [](char c) { return static_cast<unsigned char>(c) > 0x7F; }) &&
                    ValidUtf8(name);
  const bool patternUtf8 = utf8 && ValidUtf8(pattern);
  // One pass, going back only to just after the last "*": linear in practice, never exponential.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    const std::size_t here = CharacterAt(name, n, utf8);
    const std::size_t wanted = p < pattern.size() ? CharacterAt(pattern, p, patternUtf8) : 0;
    const bool same =
        p < pattern.size() &&
        (pattern[p] == '?' ||
         (wanted == here && std::equal(name.begin() + static_cast<std::ptrdiff_t>(n),
                                       name.begin() + static_cast<std::ptrdiff_t>(n + here),
                                       pattern.begin() + static_cast<std::ptrdiff_t>(p),
                                       [](char x, char y) { return Folded(x) == Folded(y); })));
    if (same) {
      p += pattern[p] == '?' ? 1 : wanted;
      n += here;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      resume += CharacterAt(name, resume, utf8);
      n = resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace quarnel
