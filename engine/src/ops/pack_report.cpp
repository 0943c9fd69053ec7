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
  const auto unnamed = left.count - static_cast<int>(left.named.size());
  if (unnamed > 0) text += " and " + std::to_string(unnamed) + " more";
  remarks.push_back(text);
}

}  // namespace

void PackReport::Present(const std::string& name) {
  present_.push_back(std::hash<std::string>{}(CanonicalName(name)));
}

void PackReport::LeftOut(const PackListing& listing) {
  links_ = listing.Links();
  notRegular_ = listing.NotRegular();
  ownOutput_ = listing.OwnOutput();
  leftOutFolders_ = listing.LeftOutFolders();
}

std::string PackReport::MissingMembers(const std::string& indexName) {
  if (index_.Count() == 0) return {};
  std::sort(present_.begin(), present_.end());
  const std::string indexUpper = UpperCase(indexName);
  constexpr int kNamed = 20;
  int missing = 0;
  std::string named;
  try {
    index_.ForEachName([&](const std::string& name) {
      // A member named like the index was never unpacked: the index took its place.
      if (UpperCase(name) == indexUpper) return;
      const std::size_t hash = std::hash<std::string>{}(CanonicalName(name));
      if (std::binary_search(present_.begin(), present_.end(), hash)) return;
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
  for (const std::string& remark : remarks) text += (text.empty() ? "" : "; ") + remark;
  return text;
}

}  // namespace quarnel
