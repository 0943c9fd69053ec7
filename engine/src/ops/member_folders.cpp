#include "member_folders.h"

#include <algorithm>

#include "quarnel/operation_log.h"
#include "quarnel/viv_reader.h"

namespace quarnel {
namespace {

// A folder's parts joined by a byte no name holds.
void AddPart(std::string& key, const std::string& part) {
  if (!key.empty()) key += '\0';
  key += part;
}

std::string KeyOf(const std::vector<std::string>& parts) {
  std::string key;
  for (const std::string& part : parts) AddPart(key, part);
  return key;
}

// Where a kept name begins fits in the low half.
constexpr std::uint64_t kHighHalf = ~std::uint64_t{0} << 32;
static_assert(MemberFolders::kMostKeptBytes <= ~kHighHalf);

}  // namespace

const Folder& MemberFolders::For(const MemberName& member, std::string_view name) {
  if (member.folders.empty()) return output_;
  if (!held_.IsOpen() || member.folders != heldParts_) {
    Folder current;
    std::string key;
    for (const std::string& part : member.folders) {
      const Folder& at = key.empty() ? output_ : current;
      AddPart(key, part);
      // Made where nothing stands; whatever stands there is then opened as a folder, which
      // refuses a link. Past kMostMade folders they are no longer remembered: members go the
      // slower way of a lookup each, and memory stays bounded whatever the archive holds.
      if (made_.count(key) == 0 && fs_.MakeFolder(at, part) && made_.size() < kMostMade) {
        made_.insert(key);
      }
      try {
        current = fs_.OpenSubfolder(at, {part});
      } catch (const FileError& error) {
        if (error.Kind() != ErrorKind::NotFolder) throw;
        throw FormatError("the member \"" + Printable(name) + "\" needs the folder " +
                          Printable(PathInside(at.Path(), part)) + ", where a file stands");
      }
    }
    held_ = std::move(current);
    heldParts_ = member.folders;
  }
  return held_;
}

void MemberFolders::KnowOutput(std::vector<std::uint64_t> hashes) {
  std::sort(hashes.begin(), hashes.end());
  outputHashes_ = std::move(hashes);
  std::sort(kept_.begin(), kept_.end());
  outputKnown_ = true;
}

void MemberFolders::KeepListedFile(std::string_view name, std::uint64_t hash) {
  if (name.empty() || name.find('\0') != std::string_view::npos ||
      keptNames_.size() + name.size() + 1 > kMostKeptBytes) {
    return;
  }
  // Reserved whole: grown by doubling, both copies would be held at once. Pages never written
  // to cost nothing.
  if (keptNames_.capacity() < kMostKeptBytes) keptNames_.reserve(kMostKeptBytes);
  kept_.push_back((hash & kHighHalf) | keptNames_.size());
  keptNames_.append(name).push_back('\0');
}

bool MemberFolders::ListedAsFile(const MemberName& member) const {
  if (!outputKnown_ || !member.folders.empty()) return false;
  const std::uint64_t high = NameHash(member.file) & kHighHalf;
  for (auto at = std::lower_bound(kept_.begin(), kept_.end(), high);
       at != kept_.end() && (*at & kHighHalf) == high; ++at) {
    if (KeptName(*at) == member.file) return true;
  }
  return false;
}

// FNV-1a over the name's bytes, ASCII letters upper-cased: the same on every system.
std::uint64_t MemberFolders::NameHash(std::string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    hash = (hash ^ byte) * 0x100000001b3u;
  }
  return hash;
}

bool MemberFolders::NeedsNoLookup(const MemberName& member) const {
  if (!member.folders.empty()) return made_.count(KeyOf(member.folders)) != 0;
  return outputMade_ ||
         (outputKnown_ &&
          !std::binary_search(outputHashes_.begin(), outputHashes_.end(), NameHash(member.file)));
}

bool MemberFolders::IsMadeFolder(const MemberName& member) const {
  if (made_.empty()) return false;
  std::string key = KeyOf(member.folders);
  AddPart(key, member.file);
  return made_.count(key) != 0;
}

}  // namespace quarnel
