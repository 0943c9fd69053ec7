// What a pack tells beside its log once its archive is written: what it left out of the
// folder, and which members its index lists that the folder no longer holds. Names are kept
// up to a bound and counted all, so a folder of a million links costs no memory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pack_index.h"
#include "pack_listing.h"

namespace quarnel {

class PackReport {
 public:
  explicit PackReport(const PackIndex& index) : index_(index) {}

  // A member, or what stands where one could be (left out, but there): never missing.
  void Present(const std::string& name);
  void LeftOut(const PackListing& listing);

  // The index's members the folder no longer holds, named; empty when none is missing. Asked
  // once, after the listing.
  std::string MissingMembers(const std::string& indexName);
  // Everything to say, missing members included; empty when there is nothing.
  std::string Remarks(const std::string& missing) const;

 private:
  const PackIndex& index_;
  PackListing::LeftOut links_;
  PackListing::LeftOut notRegular_;
  PackListing::LeftOut ownOutput_;
  int leftOutFolders_ = 0;
  // The names of the members and of what stands in their place, hashed.
  std::vector<std::size_t> present_;
};

}  // namespace quarnel
