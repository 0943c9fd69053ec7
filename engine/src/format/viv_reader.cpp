/*
 * Opens archives, checks their headers and walks their directories, for callers that then read
 * members. ReadArchiveHead fills the OpenedArchive that the range and change checks and the
 * repeated-name search work from. DirectoryWalk reads the directory through a sliding window: Next
 * parses from the bytes it has, and refills from the current entry when that fails. Damage is
 * thrown as FormatError, though ReadArchiveVariant turns it into false and ReadArchiveHead reports
 * a wrong tag by its status.
 */
#include "quarnel/viv_reader.h"
#include "disk_helpers.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace quarnel {
namespace {

// Room for the longest entry, and many short ones.
constexpr std::size_t kWindow = 2 * (DirectoryWalk::kLongestName + kEntryFixedSize + 1);

// FNV-1a of the name upper-cased from a to z, its bits mixed so that the low ones alone
// spread names well.
std::uint64_t FoldedHash(std::string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Data\a.viv and DATA/A.VIV therefore get the same hash and count as one name.
    if (c == '\\') c = '/';  // one separator, as the games take it
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  }
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdu;
  return hash ^ (hash >> 33);
}

}  // namespace

HeadStatus ReadArchiveHead(FileSystem& fs, const std::string& path, OpenedArchive& archive) {
  archive.file = fs.OpenRead(path);
  // The stamp is taken before anything is read, so CheckArchiveUnchanged covers the header as
  // well.
  archive.stamp = fs.StampOf(archive.file);
  archive.length = archive.stamp.size;
  char bytes[kHeaderSize] = {};
  const std::size_t got = fs.ReadAt(archive.file, 0, bytes, kHeaderSize);
  if (!HasArchiveTag(bytes, got)) {
    archive.notAnArchive = WhyNotAnArchive(bytes, got);
    return HeadStatus::NotAnArchive;
  }
  // A file of 10 bytes with the right tag is a damaged archive and throws; without the tag it is
  // reported as no archive.
  if (got < kHeaderSize) throw FormatError("the header is cut short");
  archive.header = DecodeHeader(bytes);
  const std::int64_t directorySize = archive.header.DirectorySize;
  // The stated size includes the header itself, so a smaller one cannot be right.
  if (directorySize < static_cast<std::int64_t>(kHeaderSize) || directorySize > archive.length) {
    throw FormatError("the directory size does not fit the archive");
  }
  return HeadStatus::Read;
}

bool ReadArchiveVariant(FileSystem& fs, const File& file, ArchiveVariant& variant,
                        std::optional<ArchiveLayout>* layout) {
  char bytes[kHeaderSize] = {};
  if (fs.ReadAt(file, 0, bytes, kHeaderSize) < kHeaderSize || !HasArchiveTag(bytes, kHeaderSize))
    return false;
  // The tag is set even when the result turns out false later, and so is `layout`: false at the
  // end speaks of the size field alone.
  variant.tag = LoadField(bytes);
  const VivHeader header = DecodeHeader(bytes);
  std::int64_t sizes = 0;
  LayoutFinder finder;
  std::int64_t entriesEnd = 0;
  try {
    DirectoryWalk walk([&](std::int64_t offset, char* buffer,
                           std::size_t length) { return fs.ReadAt(file, offset, buffer, length); },
                       header);
    VivEntry entry;
    while (walk.Next(entry)) {
      sizes += std::max(entry.Size, 0);
      finder.Add(entry.Offset);
    }
    entriesEnd = walk.Position();
  } catch (const FormatError&) {
    return false;
  }
  if (layout != nullptr && finder.Any()) {
    ArchiveLayout found;
    found.alignment = finder.Alignment(header.DirectorySize);
    found.markStart = entriesEnd;
    // A header that states less than its entries take gives no mark, and one that states far too
    // much is held to kLargestGap.
    found.markLength = std::clamp<std::int64_t>(header.DirectorySize - entriesEnd, 0, kLargestGap);
    // Only a gap of the packer's own, on no boundary; one as large as a member is none.
    if (found.alignment == 1 && finder.Gap(header.DirectorySize) <= kLargestGap) {
      found.gap = finder.Gap(header.DirectorySize);
      found.gapBytes.resize(static_cast<std::size_t>(found.gap));
      // The buffer is cut to what was read, so at the end of a short file gapBytes may hold fewer
      // bytes than `gap` says.
      found.gapBytes.resize(
          fs.ReadAt(file, header.DirectorySize, found.gapBytes.data(), found.gapBytes.size()));
    }
    *layout = found;
  }
  return ReadSizeWay(bytes + 4, fs.SizeOf(file), std::int64_t{header.DirectorySize} + sizes,
                     variant);
}

std::string WhyNotAnArchive(const char* bytes, std::size_t length) {
  if (length == 0) return "the file is empty";
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // The family's compressed files begin with a two-byte RefPack signature.
  if (length >= 2 && (byte(0) & 0x3E) == 0x10 && byte(1) == 0xFB) {
    return "it starts with a compressed header, not the tag BIGF or BIG4";
  }
  const std::size_t tagLength = std::min<std::size_t>(length, 4);
  const bool printable =
      std::all_of(bytes, bytes + tagLength, [](char c) { return c > 0x20 && c < 0x7F; });
  if (printable && tagLength == 4)
    return "its tag is " + std::string(bytes, 4) + ", not BIGF or BIG4";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string first;
  for (std::size_t i = 0; i < tagLength; ++i) {
    first += (i == 0 ? "" : " ");
    first += kDigits[byte(i) >> 4];
    first += kDigits[byte(i) & 0xF];
  }
  return "it does not start with the tag BIGF or BIG4 (its first bytes are " + first + ")";
}

std::map<std::int32_t, std::int32_t> RepeatedNames(FileSystem& fs, const OpenedArchive& archive) {
  DirectoryWalk walk(fs, archive);
  VivEntry entry;
  return RepeatedNames(
      [&](std::string_view& name) {
        if (!walk.Next(entry)) return false;
        // The view points into `entry` and lasts until the next call, which is enough because each
        // name is hashed before another is asked for.
        name = entry.Name;
        return true;
      },
      // No more than the file can hold, whatever its header claims.
      static_cast<std::size_t>(std::min<std::int64_t>(
          walk.Count(), archive.length / static_cast<std::int64_t>(kEntryFixedSize + 1))));
}

std::map<std::int32_t, std::int32_t> RepeatedNames(
    const std::function<bool(std::string_view&)>& next, std::size_t expected) {
  // Each name's hash, upper-cased as it is taken. A set of a bit a hash, small enough to stay
  // in the processor's cache, finds the few hashes that may come twice; only those are looked
  // up whole, in a sorted list as small.
  std::vector<std::uint64_t> hashes;
  hashes.reserve(expected);
  std::string_view name;
  while (next(name)) hashes.push_back(FoldedHash(name));
  // A power of two, so that a mask can pick the bit, and at least eight bits a name: 1000 names
  // get 8192, which keeps chance collisions few.
  std::size_t bits = 1024;
  while (bits < 8 * hashes.size()) bits *= 2;
  const auto bitOf = [mask = bits - 1](std::uint64_t hash, int shift) {
    const std::size_t at = (hash >> shift) & mask;
    return std::pair<std::size_t, std::uint64_t>{at / 64, std::uint64_t{1} << (at % 64)};
  };
  std::vector<std::uint64_t> seen(bits / 64);
  std::vector<std::uint64_t> suspects;
  for (const std::uint64_t hash : hashes) {
    const auto [word, bit] = bitOf(hash, 0);
    // A bit already set means a repeat or a chance collision. A real repeat finds its bit set
    // without fail, so none is missed here, and the second pass sorts out the rest.
    if (seen[word] & bit) suspects.push_back(hash);
    seen[word] |= bit;
  }
  std::map<std::int32_t, std::int32_t> repeated;
  if (suspects.empty()) return repeated;
  std::sort(suspects.begin(), suspects.end());
  suspects.erase(std::unique(suspects.begin(), suspects.end()), suspects.end());
  // The suspects' own bits, from other bits of the hash, spare most names the search.
  std::fill(seen.begin(), seen.end(), 0);
  for (const std::uint64_t hash : suspects) {
    // Names that collided in the low bits would collide again there, so this set uses the hash
    // from bit 32 up.
    const auto [word, bit] = bitOf(hash, 32);
    seen[word] |= bit;
  }
  std::vector<std::int32_t> first(suspects.size(), 0);
  // Going through in listing order makes the first hit the earliest. Names are numbered from 1,
  // which leaves 0 for none yet: A, b, a, a gives 3 to 1 and 4 to 1.
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    const auto [word, bit] = bitOf(hashes[i], 32);
    if (!(seen[word] & bit)) continue;
    const auto at = std::lower_bound(suspects.begin(), suspects.end(), hashes[i]);
    if (at == suspects.end() || *at != hashes[i]) continue;
    std::int32_t& earliest = first[static_cast<std::size_t>(at - suspects.begin())];
    const auto number = static_cast<std::int32_t>(i + 1);
    if (earliest == 0) {
      earliest = number;
    } else {
      repeated.emplace(number, earliest);
    }
  }
  return repeated;
}

bool MemberInRange(const OpenedArchive& archive, const VivEntry& entry) {
  // The sum is taken in 64 bits, since two valid 32-bit fields can add up past the 32-bit range
  // and would then seem to fit.
  return entry.Offset >= 0 && entry.Size >= 0 &&
         std::int64_t{entry.Offset} + entry.Size <= archive.length;
}

void CheckMemberRange(const OpenedArchive& archive, const VivEntry& entry) {
  if (!MemberInRange(archive, entry)) {
    throw FormatError("the data of " + entry.Name + " lies outside the archive");
  }
}

void ThrowArchiveFailure(const OpenedArchive& archive, const FileError& failure) {
  // A change to the archive itself gets its own wording. Any other failure, such as one on another
  // file, is passed on as it came.
  if (failure.Kind() == ErrorKind::Changed && failure.Path() == archive.file.Path()) {
    throw FileError("cannot read all of", failure.Path(), ErrorKind::Changed, 0,
                    "the archive changed while it was read");
  }
  throw failure;
}

void CheckArchiveUnchanged(FileSystem& fs, const OpenedArchive& archive) {
  try {
    CheckUnchanged(fs, archive.file, archive.stamp);
  } catch (const FileError& error) {
    ThrowArchiveFailure(archive, error);
  }
}

DirectoryWalk::DirectoryWalk(ReadBytes read, const VivHeader& header)
    : read_(std::move(read)),
      end_(std::max<std::int64_t>(header.DirectorySize, kHeaderSize)),
      count_(std::max<std::int32_t>(header.EntryCount, 0)),
      position_(kHeaderSize) {}

// The reader keeps a reference to the archive's file, so `archive` must outlive the walk.
DirectoryWalk::DirectoryWalk(FileSystem& fs, const OpenedArchive& archive)
    : DirectoryWalk(
          [&fs, &file = archive.file](std::int64_t offset, char* buffer, std::size_t length) {
            return fs.ReadAt(file, offset, buffer, length);
          },
          archive.header) {}

void DirectoryWalk::Fill(std::int64_t from) {
  // `from` must lie before end_, or the size would wrap; Next checks that before it calls.
  const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(kWindow, end_ - from));
  window_.resize(wanted);
  const std::size_t got = read_(from, window_.data(), wanted);
  window_.resize(got);
  windowStart_ = from;
  // Pulling end_ in makes a later Next report a missing entry instead of reading past the file's
  // end again.
  if (got < wanted) end_ = from + static_cast<std::int64_t>(got);  // the file ended early
}

bool DirectoryWalk::TryParse(VivEntry& entry) {
  const std::int64_t inWindow = position_ - windowStart_;
  if (inWindow < 0 || inWindow > static_cast<std::int64_t>(window_.size())) return false;
  const char* start = window_.data() + inWindow;
  const std::size_t left = window_.size() - static_cast<std::size_t>(inWindow);
  const std::size_t taken = DecodeEntry(start, left, entry, kLongestName);
  // position_ and done_ move only after a whole entry, so Next can refill and parse the same one
  // again.
  if (taken == 0) return false;
  position_ += static_cast<std::int64_t>(taken);
  ++done_;
  return true;
}

bool DirectoryWalk::Next(VivEntry& entry) {
  // The header's count ends the walk, not its size, so bytes left after the last entry are not
  // parsed and Position() shows where they begin.
  if (done_ >= count_) return false;
  if (TryParse(entry)) return true;
  const std::string which = "entry " + std::to_string(done_ + 1);
  if (position_ >= end_) throw FormatError(which + " does not fit the directory");
  // The window restarts at this entry, so only a name longer than any window fails to fit.
  Fill(position_);
  if (TryParse(entry)) return true;
  // A window this large holds the fixed fields and one byte more than the longest name, so the
  // lack of a 0 byte means the name is too long. In a smaller one the directory ended first.
  if (window_.size() > kEntryFixedSize + kLongestName) {
    throw FormatError("the name of " + which + " is too long");
  }
  throw FormatError(which + " does not fit the directory");
}

}  // namespace quarnel
