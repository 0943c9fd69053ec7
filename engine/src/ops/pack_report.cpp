/*
 * Finds which members of the index the packed folder no longer holds, and words that together with
 * what the listing left out. Names are tallied as hashes in buckets: Present adds the folder's,
 * MissingMembers takes the index's away, and only buckets that do not cancel out are listed again
 * in detail. Present therefore has to be done for the whole folder before MissingMembers, which
 * uses the tallies up and is good for one call. Its text is then handed to Remarks.
 */
#include "pack_report.h"

#include <algorithm>
#include <functional>

#include "quarnel/operation_log.h"
#include "quarnel/paths.h"

namespace quarnel {
namespace {

// "why: a b and 3 more", for what was left out of one kind; nothing where nothing was.
void AddRemark(std::vector<std::string>& remarks, const char* why,
               const PackListing::LeftOut& left) {
  if (left.count == 0) return;
  std::string text = why;
  for (const std::string& path : left.named) {
    text += ' ';
    text += Printable(path);
  }
  // The list of paths is capped while the count is not: 23 links give 20 paths and "and 3 more".
  const auto unnamed = left.count - static_cast<int>(left.named.size());
  if (unnamed > 0) text += " and " + std::to_string(unnamed) + " more";
  remarks.push_back(text);
}

}  // namespace

namespace {

// Folder and index names both pass through here, so they match whenever CanonicalName makes them
// equal. The hash is only good within this run, as std::hash promises no fixed values.
std::uint64_t HashOf(const std::string& name) {
  return static_cast<std::uint64_t>(std::hash<std::string>{}(CanonicalName(name)));
}

}  // namespace

void PackReport::Present(const std::string& name) {
  const std::uint64_t hash = HashOf(name);
  const std::size_t bucket = BucketOf(hash);
  ++difference_[bucket];
  // The sum catches what the count cannot: one name gone and another come in the same bucket leave
  // the count at 0 but not the sum.
  sums_[bucket] += hash;
  ++listed_[bucket];
}

void PackReport::LeftOut(const PackListing& listing) {
  links_ = listing.Links();
  notRegular_ = listing.NotRegular();
  ownOutput_ = listing.OwnOutput();
  leftOutFolders_ = listing.LeftOutFolders();
}

// Returns an empty text where nothing is missing. `listAgain` is called once for each share of
// differing buckets, so the folder may be read several times to keep few hashes in memory.
std::string PackReport::MissingMembers(const std::string& indexName, const ListAgain& listAgain) {
  if (index_.Count() == 0) return {};
  const std::string indexUpper = UpperCase(indexName);
  // A member named like the index was never unpacked: the index took its place.
  const auto counted = [&](const std::string& name) { return UpperCase(name) != indexUpper; };
  constexpr int kNamed = 20;
  int missing = 0;
  std::string named;
  try {
    index_.ForEachName([&](const std::string& name) {
      if (!counted(name)) return;
      const std::uint64_t hash = HashOf(name);
      --difference_[BucketOf(hash)];
      sums_[BucketOf(hash)] -= hash;
    });
    // The buckets where the folder and the index differ, a share at a time: the hashes
    // listed there, then which of the index's members there are not among them.
    std::vector<bool> gone(static_cast<std::size_t>(index_.Count()));
    // `gone` goes by position, so it relies on the index giving its names in the same order on
    // each pass.
    std::vector<bool> share(kBuckets);
    std::vector<std::uint64_t> listed;
    for (std::size_t first = 0; first < kBuckets;) {
      std::size_t held = 0;
      bool any = false;
      std::fill(share.begin(), share.end(), false);
      std::size_t b = first;
      // With a limit of 100 and differing buckets of 60, 30 and 20 names, the first two make a
      // share of 90 and the third waits for the next. While nothing is held a bucket is taken
      // whatever its size, or one above the limit would stall the outer loop.
      for (; b < kBuckets && (held == 0 || held + listed_[b] <= mostHashes_); ++b) {
        if (difference_[b] == 0 && sums_[b] == 0) continue;
        share[b] = any = true;
        held += listed_[b];
      }
      first = b;
      if (!any) continue;
      listed.clear();
      listed.reserve(held);
      listAgain([&](const std::string& name) {
        const std::uint64_t hash = HashOf(name);
        // Names of other buckets are dropped here, and the index pass below skips them too, so a
        // member is judged only in its own bucket's share.
        if (share[BucketOf(hash)]) listed.push_back(hash);
      });
      std::sort(listed.begin(), listed.end());
      std::size_t position = 0;
      index_.ForEachName([&](const std::string& name) {
        const std::size_t at = position++;
        if (!counted(name)) return;
        const std::uint64_t hash = HashOf(name);
        // The bound on `at` covers an index that yields more names than it counted.
        if (share[BucketOf(hash)] && at < gone.size() &&
            !std::binary_search(listed.begin(), listed.end(), hash))
          gone[at] = true;
      });
    }
    // The hashes are freed before the last pass, which needs only the marks.
    std::vector<std::uint64_t>().swap(listed);
    std::size_t position = 0;
    index_.ForEachName([&](const std::string& name) {
      const std::size_t at = position++;
      if (at >= gone.size() || !gone[at]) return;
      // Each missing member is counted, but only the first 20 are named.
      if (missing++ < kNamed) named += (named.empty() ? " " : ", ") + Printable(name);
    });
  } catch (const std::exception& error) {
    // Only this report is not done.
    return std::string("the index could not be read again to name missing members: ") +
           error.what();
  }
  if (missing == 0) return {};
  std::string text = "the index lists " + std::to_string(missing) +
                     (missing == 1 ? " member" : " members") +
                     " the folder no longer holds:" + named;
  if (missing > kNamed) text += " and " + std::to_string(missing - kNamed) + " more";
  return text;
}

std::string PackReport::Remarks(const std::string& missing) const {
  std::vector<std::string> remarks;
  AddRemark(remarks, "left out, as links are not followed:", links_);
  AddRemark(remarks, "left out, as they are not regular files:", notRegular_);
  AddRemark(remarks, "left out what this pack writes beside its archive:", ownOutput_);
  if (leftOutFolders_ > 0) {
    remarks.push_back("left out " + std::to_string(leftOutFolders_) +
                      (leftOutFolders_ == 1 ? " subfolder" : " subfolders") +
                      " that no member name of the index leads into");
  }
  if (!missing.empty()) remarks.push_back(missing);
  std::string text;
  // The separator goes before each remark but the first, so the text is empty where there is
  // nothing to say.
  for (const std::string& remark : remarks) text += (text.empty() ? "" : "; ") + remark;
  return text;
}

}  // namespace quarnel
