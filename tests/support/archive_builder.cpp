/*
 * Builds archives for the tests, and offers the file and folder helpers they share. Every archive
 * begins with HeadFor, which works out the directory, the offsets and the size field from names
 * and sizes alone; the data is then appended in memory or streamed to disk. Generated members come
 * from a seed, so the in-memory and the on-disk form of the same plan have equal bytes. The
 * remaining helpers read, write and list files, hold temporary folders, and describe in words
 * where two archives part.
 */
#include "archive_builder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "quarnel/paths.h"
#include "quarnel/viv_reader.h"

namespace quarnel::testing {

std::string BigEndian(std::int32_t value) {
  std::string bytes(4, '\0');
  StoreField(bytes.data(), value);
  return bytes;
}

// Only the first four characters of the tag are used, and it needs that many for the header to
// come out at 16 bytes. The numbers are not checked, so a test can state false ones.
std::string HeaderBytes(std::string_view tag, std::int32_t archiveSize, std::int32_t count,
                        std::int32_t directorySize) {
  return std::string(tag.substr(0, 4)) + BigEndian(archiveSize) + BigEndian(count) +
         BigEndian(directorySize);
}

// Takes 8 bytes for the two fields, then the name and one zero to end it: "a" makes 10 bytes.
std::string EntryBytes(std::int32_t offset, std::int32_t size, std::string_view name) {
  return BigEndian(offset) + BigEndian(size) + std::string(name) + std::string(1, '\0');
}

// Compares names in upper case with both separators as a backslash. The separator matters for the
// order: a backslash sorts after the letters, so "AB" comes before "a/b", where a slash would put
// it after.
void SortAsPacked(std::vector<Member>& members) {
  std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
    std::string x = UpperCase(a.name), y = UpperCase(b.name);
    for (char& c : x) c = c == '/' ? '\\' : c;
    for (char& c : y) c = c == '/' ? '\\' : c;
    // Names that differ only in case or separator fall back to their raw bytes, so the order does
    // not hang on how std::sort treats equals: "A" comes before "a".
    return x != y ? x < y : a.name < b.name;
  });
}

// The order is the one the disk layer reports; nothing is sorted here.
std::vector<ListedEntry> Listing(const std::string& folder) {
  std::vector<ListedEntry> entries;
  FileSystem& disk = NativeFileSystem();
  disk.List(disk.OpenFolder(folder), [&](const ListedEntry& entry) { entries.push_back(entry); });
  return entries;
}

std::vector<VivEntry> DirectoryOf(const std::string& archivePath) {
  OpenedArchive archive;
  // A file that is no archive throws here, and a damaged entry makes the walk below throw, so a
  // returned list is always complete.
  if (ReadArchiveHead(NativeFileSystem(), archivePath, archive) != HeadStatus::Read) {
    throw std::runtime_error(archivePath + " is not an archive");
  }
  DirectoryWalk walk(NativeFileSystem(), archive);
  std::vector<VivEntry> entries;
  VivEntry entry;
  while (walk.Next(entry)) entries.push_back(entry);
  return entries;
}

namespace {

// A member without its data, which is all HeadFor needs, so a large archive can be laid out
// without being held in memory.
struct Planned {
  std::string name;
  std::size_t size;
};

// Header, directory and the fill after it, for members of these names and sizes.
std::string HeadFor(const std::vector<Planned>& members, PackKind kind,
                    const ArchiveShape& shape = {}) {
  // With a gap given, an alignment of 1 switches off the fill between members; the gap's own bytes
  // then stand between directory and data.
  const std::int64_t alignment = shape.gap ? 1 : AlignmentOf(kind);
  // The mark after the entries counts as part of the directory, so a mark of four bytes makes the
  // directory size four larger.
  std::int64_t directorySize = kHeaderSize + static_cast<std::int64_t>(shape.mark.size());
  for (const Planned& m : members) directorySize += kEntryFixedSize + m.name.size() + 1;
  const std::string after =
      shape.gap ? *shape.gap
                : std::string(static_cast<std::size_t>(FillFor(directorySize, alignment)), '\0');
  std::int64_t position = directorySize + static_cast<std::int64_t>(after.size());
  // Whatever stands between the directory and the first member counts as fill, a given gap
  // included.
  std::int64_t fill = position - directorySize;
  std::string entries;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto size = static_cast<std::int64_t>(members[i].size);
    // Offsets and sizes are 32-bit fields, so both must stay below 2 GiB.
    entries += EntryBytes(static_cast<std::int32_t>(position), static_cast<std::int32_t>(size),
                          members[i].name);
    position += size;
    // The last member gets no fill. For a (10 bytes) and b (20) in an Other pack, position goes
    // 48, 58, 64, 84 and fill goes 12, 18, so the size without fill is 66.
    if (i + 1 < members.size()) {
      position += FillFor(size, alignment);
      fill += FillFor(size, alignment);
    }
  }
  // The size field is 0 at first, because the variant that says how to write it is made from the
  // tag in these very bytes.
  std::string head = HeaderBytes(shape.tag, 0, static_cast<std::int32_t>(members.size()),
                                 static_cast<std::int32_t>(directorySize));
  const ArchiveVariant variant{
      LoadField(head.data()), shape.littleEndianFileLength,
      shape.littleEndianFileLength ? SizeMeaning::FileLength : SizeMeaning::LessFill};
  // After the loop, position is the length of the whole file. Both candidates are passed, and the
  // variant picks which one is stored and in which byte order.
  StoreSizeField(head.data() + 4, variant, position, position - fill);
  return head + entries + shape.mark + after;
}

}  // namespace

std::string BuildArchive(const std::vector<Member>& members, PackKind kind,
                         const ArchiveShape& shape) {
  std::vector<Planned> planned;
  for (const Member& m : members) planned.push_back({m.name, m.data.size()});
  std::string archive = HeadFor(planned, kind, shape);
  for (std::size_t i = 0; i < members.size(); ++i) {
    archive += members[i].data;
    // Has to add exactly the fill that HeadFor counted, none after the last member and none when a
    // gap is given; otherwise the offsets in the directory would miss the data.
    if (i + 1 < members.size() && !shape.gap) {
      archive.append(static_cast<std::size_t>(
                         FillAfter(static_cast<std::int64_t>(members[i].data.size()), kind)),
                     '\0');
    }
  }
  return archive;
}

namespace {

// Names and sizes first, so the directory can be written before any data.
std::vector<Planned> PlanMembers(std::uint32_t seed, int count, std::size_t minSize,
                                 std::size_t maxSize) {
  // A fixed seed repeats the same sizes on every run. The distribution's results may differ
  // between standard libraries, so tests should not rely on particular sizes.
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> sizes(minSize, maxSize);
  std::vector<Planned> members;
  for (int i = 0; i < count; ++i) {
    char name[32];
    // The zero-padded number makes the names sort in the order they are made, up to 99999.
    std::snprintf(name, sizeof name, "m%05d.dat", i);
    members.push_back({name, sizes(random)});
  }
  return members;
}

// A member's bytes: a few varying ones, so no two members are alike, in a run of zeros.
void FillData(std::uint32_t seed, std::size_t index, std::size_t from, char* bytes,
              std::size_t length) {
  // Starts at the first byte whose position in the member is a multiple of 64. For from = 100 that
  // is j = 28, position 128; for from = 0 it is j = 0. The bytes between are left alone, so the
  // caller must hand in zeros.
  for (std::size_t j = (64 - from % 64) % 64; j < length; j += 64) {
    // Uses the position in the member, not in the buffer, so the content is the same however it is
    // cut into pieces. With seed 3, member 1 has 3 + 131 + 14 = 148 at position 128.
    bytes[j] = static_cast<char>((seed + index * 131 + (from + j) / 64 * 7) & 0xFF);
  }
}

void WritePlanned(const std::string& path, std::uint32_t seed, const std::vector<Planned>& planned,
                  PackKind kind) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string head = HeadFor(planned, kind);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  // One buffer of 1 MiB serves all members, so memory does not grow with their size.
  std::vector<char> chunk(std::size_t{1} << 20);
  for (std::size_t i = 0; i < planned.size(); ++i) {
    const std::size_t size = planned[i].size;
    for (std::size_t from = 0; from < size; from += chunk.size()) {
      const std::size_t length = std::min(chunk.size(), size - from);
      // Clears what the previous piece left, since FillData sets only every 64th byte.
      std::fill_n(chunk.begin(), length, '\0');
      FillData(seed, i, from, chunk.data(), length);
      out.write(chunk.data(), static_cast<std::streamsize>(length));
    }
    if (i + 1 < planned.size()) {
      const std::string zeros(
          static_cast<std::size_t>(FillAfter(static_cast<std::int64_t>(size), kind)), '\0');
      out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
  }
  // The stream keeps its failed state, so this one test also catches a failed open or an earlier
  // failed write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Uses the same plan and the same bytes as WritePlanned, which is why its result can stand for the
// members of an archive written with these arguments.
std::vector<Member> GenerateMembers(std::uint32_t seed, int count, std::size_t minSize,
                                    std::size_t maxSize) {
  std::vector<Member> members;
  for (const Planned& p : PlanMembers(seed, count, minSize, maxSize)) {
    members.push_back({p.name, std::string(p.size, '\0')});
    // The index is the member's place in the list, so the push_back must come first.
    FillData(seed, members.size() - 1, 0, members.back().data.data(), p.size);
  }
  return members;
}

// Makes game-like text files out of a small vocabulary, so words repeat often, unlike the nearly
// empty members of FillData. The names hold folders, set off by backslashes.
std::vector<Member> GenerateIniMembers(std::uint32_t seed, int count) {
  static const char* const kWords[] = {
      "Speed",       "Armor",  "Weapon",      "Damage",    "Range",    "Model",     "Texture",
      "Sound",       "Health", "Cost",        "BuildTime", "Upgrade",  "Locomotor", "Infantry",
      "Vehicle",     "Radius", "Delay",       "Scale",     "Turret",   "Shadow",    "Experience",
      "VisionRange", "Side",   "DisplayName", "Priority",  "Behavior", "Module",    "Condition"};
  constexpr std::size_t kCount = sizeof kWords / sizeof kWords[0];
  std::mt19937 random(seed);
  // Each call draws from the shared generator, so adding or removing a call changes all the text
  // after it.
  const auto word = [&] { return std::string(kWords[random() % kCount]); };
  std::vector<Member> members;
  for (int i = 0; i < count; ++i) {
    std::string text = "; generated objects\r\n\r\n";
    // Gives 4 to 27 objects, each with 3 to 16 keys.
    const int objects = 4 + static_cast<int>(random() % 24);
    for (int o = 0; o < objects; ++o) {
      text += "Object " + word() + "_" + std::to_string(random() % 500) + "\r\n";
      const int keys = 3 + static_cast<int>(random() % 14);
      for (int k = 0; k < keys; ++k) {
        text += "  " + word() + " = ";
        // A value takes one of three forms: a whole number, two numbers joined by a point, or two
        // words joined by a colon with a digit at the end.
        switch (random() % 3) {
          case 0: text += std::to_string(random() % 2000); break;
          case 1:
            text += std::to_string(random() % 100) + "." + std::to_string(random() % 100);
            break;
          default: text += word() + ":" + word() + std::to_string(random() % 9); break;
        }
        text += "\r\n";
      }
      text += "End\r\n\r\n";
    }
    members.push_back({"data\\ini\\object" + std::to_string(i) + ".ini", std::move(text)});
  }
  return members;
}

void WriteGeneratedArchive(const std::string& path, std::uint32_t seed, int count,
                           std::size_t minSize, std::size_t maxSize, PackKind kind) {
  WritePlanned(path, seed, PlanMembers(seed, count, minSize, maxSize), kind);
}

void WriteSizedArchive(const std::string& path, std::uint32_t seed,
                       const std::vector<std::size_t>& sizes, PackKind kind) {
  // The plan supplies only the names here; its sizes are all 0 and are replaced by the given ones.
  std::vector<Planned> planned = PlanMembers(seed, static_cast<int>(sizes.size()), 0, 0);
  for (std::size_t i = 0; i < sizes.size(); ++i) planned[i].size = sizes[i];
  WritePlanned(path, seed, planned, kind);
}

// Through the engine's own disk layer, which shares a file the way the engine holds it open.
std::string ReadWholeFile(const std::string& path) {
  FileSystem& disk = NativeFileSystem();
  const File file = disk.OpenRead(path);
  std::string bytes(static_cast<std::size_t>(disk.SizeOf(file)), '\0');
  // Shrinks the string to what was really read, so a short read leaves no zeros at the end.
  bytes.resize(disk.ReadAt(file, 0, bytes.data(), bytes.size()));
  return bytes;
}

// Replaces a file that exists already. It makes no folders, so the one in the path must be there.
void WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Looks at one level only, where a subfolder appears as a name like any other. The sort is needed
// because directory_iterator promises no order.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Maps each open descriptor to its device and inode, so two snapshots show not only whether a
// descriptor stayed open but also whether it still means the same file.
std::map<int, std::pair<std::uint64_t, std::uint64_t>> OpenDescriptors() {
  std::map<int, std::pair<std::uint64_t, std::uint64_t>> open;
  // Where /proc/self/fd does not exist, the error is taken here, the loop has no passes and the
  // map is empty.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const int fd = std::atoi(entry.path().filename().string().c_str());
    struct stat info;
    if (::fstat(fd, &info) == 0) open[fd] = {info.st_dev, info.st_ino};
  }
  return open;
}

bool CanMakeLinks() {
  // Tried once per process and remembered, as the answer depends on the system and the user's
  // rights.
  static const bool can = [] {
    const TempDir probe;
    std::error_code error;
    // The target is never created: a link may point at nothing, and is_symlink looks at the link
    // itself.
    std::filesystem::create_symlink(probe / "target", probe / "link", error);
    return !error && std::filesystem::is_symlink(probe / "link");
  }();
  return can;
}

TempDir::TempDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("quarnel-" + std::to_string(random()));
    std::error_code error;
    // True only when this call made the folder. A name already taken gives false and another is
    // tried, so two test programs never share a folder.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

// Tests write names with '/', and each one becomes the system's own separator, so the result can
// be compared with paths the engine reports.
std::string TempDir::operator/(std::string_view name) const {
  std::string path = path_ + kNativeRules.separator;
  for (const char c : name) path += c == '/' ? kNativeRules.separator : c;
  return path;
}

TempDir::~TempDir() {
  // With an error code, remove_all reports a failure to delete without throwing, as an exception
  // must not leave a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    // The cast matters where char is signed: a byte such as 0xFB would be negative and index
    // before the digits. Here it gives "fb".
    text += kDigits[static_cast<unsigned char>(c) >> 4];
    text += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return text;
}

}  // namespace

// Returns an empty string for equal archives, so a test can expect that and print the text
// otherwise. Differences are told from the header down, because a wrong field there explains more
// than a byte position.
std::string ArchiveDifferences(const std::string& got, const std::string& want) {
  if (got == want) return {};
  if (got.size() < kHeaderSize || want.size() < kHeaderSize)
    return "an archive shorter than its header";
  std::string report;
  const char* fields[] = {"tag", "size field", "entry count", "directory size"};
  // Each of the four header fields is 4 bytes wide; they are shown as raw hex, so a wrong byte
  // order can be seen.
  for (int i = 0; i < 4; ++i) {
    const std::string_view a = std::string_view(got).substr(4 * i, 4);
    const std::string_view b = std::string_view(want).substr(4 * i, 4);
    if (a != b) report += std::string(fields[i]) + ": " + Hex(a) + ", not " + Hex(b) + "\n";
  }
  // Two positions, because names of different lengths put the following entries at different
  // places.
  std::size_t at = kHeaderSize;
  std::size_t wantAt = kHeaderSize;
  // The entry count is at byte 8. Only entries that both archives claim are compared; a difference
  // in the counts is already in the report.
  for (std::int32_t i = 0; i < std::min(LoadField(got.data() + 8), LoadField(want.data() + 8));
       ++i) {
    VivEntry a;
    VivEntry b;
    const std::size_t took = DecodeEntry(got.data() + at, got.size() - at, a);
    const std::size_t wanted = DecodeEntry(want.data() + wantAt, want.size() - wantAt, b);
    // Without the length of this entry the next one cannot be found, so the comparison stops with
    // what it has.
    if (took == 0 || wanted == 0) return report + "an entry that does not fit\n";
    if (a.Name != b.Name || a.Offset != b.Offset || a.Size != b.Size) {
      report += "entry " + std::to_string(i + 1) + ": " + a.Name + " at " +
                std::to_string(a.Offset) + ", " + std::to_string(a.Size) + " bytes, not " + b.Name +
                " at " + std::to_string(b.Offset) + ", " + std::to_string(b.Size) + " bytes\n";
    }
    at += took;
    wantAt += wanted;
  }
  if (got.size() != want.size()) {
    report += std::to_string(got.size()) + " bytes, not " + std::to_string(want.size()) + "\n";
  }
  // Given both ends, mismatch stops at the shorter archive.
  const auto first = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  // Reached with an empty report only if header, entries and length agree, so the difference lies
  // in the bytes behind the compared entries, and the first such position is named.
  if (report.empty())
    report = "the bytes from " + std::to_string(first.first - got.begin()) + " on\n";
  return report;
}

}  // namespace quarnel::testing
