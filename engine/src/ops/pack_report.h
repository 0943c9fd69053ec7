// What a pack tells beside its log once its archive is written: what it left out of the
// folder, and which members its index lists that the folder no longer holds. Names are kept
// up to a bound and counted all, so a folder of a million links costs no memory; the missing
// members are found in memory that does not grow with the members (see MissingMembers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pack_index.h"
#include "pack_listing.h"

namespace quarnel {

class PackReport {
 public:
  // `mostHashes`: how many hashes a look at the buckets again keeps at once.
  explicit PackReport(const PackIndex& index, std::size_t mostHashes = kMostHashes)
      : index_(index), mostHashes_(mostHashes) {}

  // A member, or what stands where one could be (left out, but there): never missing.
  void Present(const std::string& name);
  void LeftOut(const PackListing& listing);

  // The index's members the folder no longer holds, named; empty when none is missing. Asked
  // once, after the listing. The names are not kept: each one listed, and each the index
  // lists, only adds its hash to one of kBuckets sums. A bucket whose two sums agree holds
  // no missing member; for those that do not, `listAgain` lists the folder again (as the
  // pack did, writing nothing), giving each name to the function it is handed, and their
  // hashes are kept a bounded share of the buckets at a time.
  using ListAgain = std::function<void(const std::function<void(const std::string&)>& each)>;
  std::string MissingMembers(const std::string& indexName, const ListAgain& listAgain);
  // Everything to say, missing members included; empty when there is nothing.
  std::string Remarks(const std::string& missing) const;

 private:
  // Hashes kept at once while a share of the buckets is looked at again: 1 MiB.
  static constexpr std::size_t kMostHashes = std::size_t{1} << 17;
  const PackIndex& index_;
  std::size_t mostHashes_;
  PackListing::LeftOut links_;
  PackListing::LeftOut notRegular_;
  PackListing::LeftOut ownOutput_;
  int leftOutFolders_ = 0;
  static constexpr std::size_t kBuckets = std::size_t{1} << 16;
  static std::size_t BucketOf(std::uint64_t hash) { return hash >> 48; }
  // Per bucket: the names listed less those the index lists, in number and in hash sums.
  std::vector<std::int32_t> difference_ = std::vector<std::int32_t>(kBuckets);
  std::vector<std::uint64_t> sums_ = std::vector<std::uint64_t>(kBuckets);
  std::vector<std::uint32_t> listed_ = std::vector<std::uint32_t>(kBuckets);
};

}  // namespace quarnel
