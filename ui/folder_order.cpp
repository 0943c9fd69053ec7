// The dialog's order of names, its file types and the types it shows: pure functions of the
// names, shared by the listing's thread and the window's.
#include <QCollator>

#include <algorithm>
#include <cstdint>
#include <string>

#include "folder_listing.h"
#include "member_table.h"

namespace quarnel {
// A name as a person sorts it, in the user's language: case aside, runs of digits by their
// value, so "m2" comes before "m10", as file managers sort.
QCollator PersonsOrder() {
  // The "C" locale compares plain units, digits and case and all: a person's order needs a
  // language, and English's is the plainest.
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English);
  QCollator collator(locale);
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

bool NaturalLess(const QString& a, const QString& b) {
  const int order = PersonsOrder().compare(a, b);
  return order != 0 ? order < 0 : a < b;  // names that differ only in case or zeros keep one order
}

namespace {

// Both already case folded. A regular expression of the pattern (QRegularExpression's wildcard
// conversion) backtracks without end on many stars, and gives up with no match.
bool MatchesWildcard(QStringView pattern, QStringView name) {
  qsizetype p = 0, n = 0, star = -1, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star >= 0) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

NameFilter::NameFilter(const QStringList& patterns) {
  for (const QString& pattern : patterns) {
    if (pattern == u"*" || pattern == u"*.*") return;
    folded_.push_back(pattern.toCaseFolded());
  }
  everyName_ = folded_.isEmpty();
}

bool NameFilter::Matches(const QString& name) const {
  if (everyName_) return true;
  const QString folded = name.toCaseFolded();
  return std::any_of(folded_.begin(), folded_.end(),
                     [&](const QString& pattern) { return MatchesWildcard(pattern, folded); });
}

bool MatchesAny(const QStringList& patterns, const QString& name) {
  return NameFilter(patterns).Matches(name);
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

void SortEntries(std::vector<FolderEntry>& entries, int column, Qt::SortOrder order) {
  // Each name's key made once: comparing the names themselves costs many times as much.
  const QCollator collator = PersonsOrder();
  struct SortKey {
    bool folder;
    qint64 number;  // the size or date, where the sort is by one
    QCollatorSortKey type;
    QCollatorSortKey name;
    int at;
  };
  std::vector<SortKey> keys;
  keys.reserve(entries.size());
  const QCollatorSortKey none = collator.sortKey(QString());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FolderEntry& entry = entries[i];
    const qint64 number = column == FolderListing::Size       ? entry.size
                          : column == FolderListing::Modified ? entry.modified
                                                              : 0;
    keys.push_back({entry.folder, number,
                    column == FolderListing::Type ? collator.sortKey(TypeByName(entry)) : none,
                    collator.sortKey(entry.name), static_cast<int>(i)});
  }
  const auto byColumn = [&](const SortKey& x, const SortKey& y) {
    if (x.number != y.number) return x.number < y.number;
    if (const int byType = x.type.compare(y.type); byType != 0) return byType < 0;
    const int byName = x.name.compare(y.name);
    return byName != 0 ? byName < 0 : entries[x.at].name < entries[y.at].name;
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
