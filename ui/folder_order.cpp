// The dialog's order of names, its file types and the types it shows: pure functions of the
// names, shared by the listing's thread and the window's.
#include <algorithm>
#include <cstdint>
#include <string>

#include "folder_listing.h"
#include "member_table.h"

namespace quarnel {
namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool Matches(const QString& pattern, qsizetype p, const QString& name, qsizetype n) {
  while (p < pattern.size()) {
    const QChar c = pattern[p];
    if (c == u'*') {
      while (p < pattern.size() && pattern[p] == u'*') ++p;
      if (p == pattern.size()) return true;
      for (; n <= name.size(); ++n) {
        if (Matches(pattern, p, name, n)) return true;
      }
      return false;
    }
    if (n == name.size()) return false;
    if (c != u'?' && c.toCaseFolded() != name[n].toCaseFolded()) return false;
    ++p;
    ++n;
  }
  return n == name.size();
}

}  // namespace

// A name as a person sorts it, as bytes for memcmp: case folded, each unit as UTF-8 writes
// it, and each run of digits as a "0", a byte for its count of digits (leading zeros aside)
// and the digits, so "m2" comes before "m10". Made once a name: comparing the names
// themselves costs ten times as much.
std::string NaturalKey(const QString& name) {
  std::string key;
  key.reserve(static_cast<std::size_t>(name.size()) + 8);
  for (qsizetype i = 0; i < name.size();) {
    const char16_t unit = name[i].unicode();
    if (IsDigit(name[i])) {
      while (i < name.size() && name[i] == u'0') ++i;
      const qsizetype start = i;
      while (i < name.size() && IsDigit(name[i])) ++i;
      key += '0';
      key += static_cast<char>(std::min<qsizetype>(i - start, 0xFF));
      for (qsizetype k = start; k < i; ++k) key += static_cast<char>(name[k].unicode());
      continue;
    }
    ++i;
    if (unit < 0x80) {
      key += static_cast<char>(unit >= u'A' && unit <= u'Z' ? unit + 32 : unit);
      continue;
    }
    const char16_t folded = QChar(unit).toCaseFolded().unicode();
    if (folded < 0x800) {
      key += static_cast<char>(0xC0 | folded >> 6);
    } else {
      key += static_cast<char>(0xE0 | folded >> 12);
      key += static_cast<char>(0x80 | (folded >> 6 & 0x3F));
    }
    key += static_cast<char>(0x80 | (folded & 0x3F));
  }
  return key;
}

bool NaturalLess(const QString& a, const QString& b) {
  const int order = NaturalKey(a).compare(NaturalKey(b));
  return order != 0 ? order < 0 : a < b;  // names that differ only in case or zeros keep one order
}

bool MatchesAny(const QStringList& patterns, const QString& name) {
  for (const QString& pattern : patterns) {
    if (pattern == u"*" || pattern == u"*.*") return true;
    // "*.viv", the usual kind, by the name's end alone.
    const QStringView tail = QStringView(pattern).mid(1);
    if (pattern.startsWith(u'*') && !tail.contains(u'*') && !tail.contains(u'?')) {
      if (name.endsWith(tail, Qt::CaseInsensitive)) return true;
    } else if (Matches(pattern, 0, name, 0)) {
      return true;
    }
  }
  return patterns.isEmpty();
}

QStringList FilterPatterns(const QString& filter) {
  const qsizetype open = filter.lastIndexOf(u'(');
  const qsizetype close = filter.lastIndexOf(u')');
  const QString inside =
      open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
  return inside.split(u' ', Qt::SkipEmptyParts);
}

QString TypeByName(const FolderEntry& entry) {
  if (entry.folder) return QStringLiteral("Folder");
  return QString::fromStdString(TypeOfName(entry.name.toStdString()));
}

namespace {

// What a comparison needs, side by side: reaching into the entries themselves, scattered over
// memory, cost more than the rest of the sort.
struct SortKey {
  bool folder;
  qint64 number;          // the size or date, where the sort is by one
  std::uint64_t head[2];  // the key's first bytes, which tell most names apart
  std::string key;
  int at;
};

std::uint64_t Head(const std::string& key, std::size_t from) {
  std::uint64_t head = 0;
  for (std::size_t i = from; i < from + 8; ++i)
    head = head << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
  return head;
}

}  // namespace

void SortEntries(std::vector<FolderEntry>& entries, int column, Qt::SortOrder order) {
  std::vector<SortKey> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FolderEntry& entry = entries[i];
    std::string key = NaturalKey(entry.name);
    if (column == FolderListing::Type) {
      std::string typed = NaturalKey(TypeByName(entry));
      key = std::move(typed.append(2, '\0').append(key));
    }
    const qint64 number = column == FolderListing::Size       ? entry.size
                          : column == FolderListing::Modified ? entry.modified
                                                              : 0;
    const std::uint64_t first = Head(key, 0), second = Head(key, 8);
    keys.push_back({entry.folder, number, {first, second}, std::move(key), static_cast<int>(i)});
  }
  const auto byColumn = [&](const SortKey& x, const SortKey& y) {
    if (x.number != y.number) return x.number < y.number;
    if (x.head[0] != y.head[0]) return x.head[0] < y.head[0];
    if (x.head[1] != y.head[1]) return x.head[1] < y.head[1];
    const int byKey = x.key.compare(y.key);
    return byKey != 0 ? byKey < 0 : entries[x.at].name < entries[y.at].name;
  };
  std::sort(keys.begin(), keys.end(), [&](const SortKey& x, const SortKey& y) {
    if (x.folder != y.folder) return x.folder;
    return order == Qt::AscendingOrder ? byColumn(x, y) : byColumn(y, x);
  });
  std::vector<FolderEntry> sorted;
  sorted.reserve(entries.size());
  for (const SortKey& key : keys) sorted.push_back(std::move(entries[key.at]));
  entries = std::move(sorted);
}

}  // namespace quarnel
