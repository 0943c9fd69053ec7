// What changed between two archives, or folders read as a pack of them would be: members of
// different sizes differ without a read; those of one size are compared in large reads.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "member_sources.h"
#include "quarnel/operations.h"
#include "quarnel/paths.h"
#include "result_of.h"

namespace quarnel {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

// The later member of each name, as the games read it.
std::unordered_map<std::string, std::size_t> ByName(const MemberSource& source) {
  std::unordered_map<std::string, std::size_t> names;
  for (std::size_t i = 0; i < source.Entries().size(); ++i) {
    names[FoldedMemberName(source.Entries()[i].name)] = i;
  }
  return names;
}

class Comparer {
 public:
  Comparer(MemberSource& a, MemberSource& b)
      : a_(a), b_(b), x_(new char[kChunk]), y_(new char[kChunk]) {}

  bool SameBytes(const MemberSource::Entry& x, const MemberSource::Entry& y) {
    if (x.size != y.size) return false;
    for (std::int64_t at = 0; at < x.size;) {
      const std::size_t got = a_.Read(x, at, x_.get(), kChunk);
      if (got == 0 || b_.Read(y, at, y_.get(), got) != got) return false;
      if (std::memcmp(x_.get(), y_.get(), got) != 0) return false;
      at += static_cast<std::int64_t>(got);
    }
    return true;
  }

 private:
  MemberSource& a_;
  MemberSource& b_;
  std::unique_ptr<char[]> x_;
  std::unique_ptr<char[]> y_;
};

}  // namespace

Result CompareArchives(const std::string& a, const std::string& b,
                       std::vector<MemberChange>& changes, FileSystem& fs) {
  changes.clear();
  std::unique_ptr<MemberSource> first, second;
  if (Result opened = ResultOf(a, [&] { first = std::make_unique<MemberSource>(fs, a); });
      !opened) {
    return opened;
  }
  if (Result opened = ResultOf(b, [&] { second = std::make_unique<MemberSource>(fs, b); });
      !opened) {
    return opened;
  }
  return ResultOf(b, [&] {
    Comparer comparer(*first, *second);
    const auto inA = ByName(*first);
    const auto inB = ByName(*second);
    const auto& entriesA = first->Entries();
    const auto& entriesB = second->Entries();
    std::vector<std::size_t> onlyB;
    // Those only in A, by size: a member only in B is looked for among them as moved.
    std::multimap<std::int64_t, std::size_t> onlyA;
    for (std::size_t i = 0; i < entriesA.size(); ++i) {
      const auto found = inA.find(FoldedMemberName(entriesA[i].name));
      if (found->second == i && !inB.count(found->first)) onlyA.emplace(entriesA[i].size, i);
    }
    std::vector<bool> moved(entriesA.size(), false);
    std::vector<std::size_t> removedOrder;
    for (const auto& [size, i] : onlyA) {
      (void)size;
      removedOrder.push_back(i);
    }
    std::sort(removedOrder.begin(), removedOrder.end());
    for (std::size_t j = 0; j < entriesB.size(); ++j) {
      const MemberSource::Entry& y = entriesB[j];
      const std::string key = FoldedMemberName(y.name);
      if (inB.at(key) != j) continue;  // an earlier copy the games do not read
      const auto there = inA.find(key);
      if (there == inA.end()) {
        // The same bytes under another name of A's: moved.
        bool found = false;
        const auto sized = onlyA.equal_range(y.size);
        for (auto c = sized.first; c != sized.second && !found; ++c) {
          if (moved[c->second] || !comparer.SameBytes(entriesA[c->second], y)) continue;
          moved[c->second] = true;
          changes.push_back({MemberChange::Kind::kMoved, y.name, entriesA[c->second].name});
          found = true;
        }
        if (!found) changes.push_back({MemberChange::Kind::kOnlyInB, y.name, {}});
        continue;
      }
      const MemberSource::Entry& x = entriesA[there->second];
      if (comparer.SameBytes(x, y)) continue;
      MemberChange change{MemberChange::Kind::kChanged, y.name, {}};
      // Only a member that begins as a compressed one is read whole, to decode it.
      if (first->LooksCompressed(x) || second->LooksCompressed(y)) {
        bool xPacked = false, yPacked = false;
        const std::string xs = first->ReadDecoded(x, &xPacked);
        const std::string ys = second->ReadDecoded(y, &yPacked);
        if (xPacked || yPacked) {
          change.compressed = true;
          change.decodedDiffer = xs != ys;
        }
      }
      changes.push_back(std::move(change));
    }
    for (const std::size_t i : removedOrder) {
      if (!moved[i]) changes.push_back({MemberChange::Kind::kOnlyInA, entriesA[i].name, {}});
    }
  });
}

Result OverlayOf(const std::string& folder, std::vector<OverlaidName>& names, FileSystem& fs) {
  names.clear();
  return ResultOf(folder, [&] {
    const std::vector<std::string> archives = ArchivesInFolder(fs, folder);
    std::unordered_map<std::string, std::size_t> seen;  // a name's place in `all`
    std::vector<OverlaidName> all;
    for (const std::string& archive : archives) {
      const MemberSource source(fs, archive);
      for (const MemberSource::Entry& entry : source.Entries()) {
        const auto [at, added] = seen.try_emplace(FoldedMemberName(entry.name), all.size());
        if (added) all.push_back({entry.name, {}});
        std::vector<std::string>& holders = all[at->second].archives;
        if (holders.empty() || holders.back() != archive) holders.push_back(archive);
      }
    }
    for (OverlaidName& name : all) {
      if (name.archives.size() > 1) names.push_back(std::move(name));
    }
  });
}

}  // namespace quarnel
