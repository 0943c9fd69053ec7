/*
 * Checks how an archive's start is judged and how its directory is read piece by piece. The tests
 * feed DirectoryWalk from strings through a read callback, so a header can claim things its bytes
 * do not bear out. They tell three results of Next apart: an entry, false once the counted entries
 * are used up, and a FormatError for an entry that does not fit. The last test measures the memory
 * the walk takes.
 */
#include "quarnel/viv_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "allocation_meter.h"
#include "archive_builder.h"

namespace quarnel {
namespace {

using testing::EntryBytes;
using testing::HeaderBytes;

// Needs at least the 16 bytes of a header, as no length is passed on.
VivHeader HeaderOf(const std::string& bytes) { return DecodeHeader(bytes.data()); }

// The callback keeps a reference to the string, so the string must outlive the walk; the tests
// hold it in a variable for that reason.
DirectoryWalk WalkOver(const std::string& bytes) {
  return DirectoryWalk(
      [&bytes](std::int64_t offset, char* buffer, std::size_t length) {
        // A read that reaches past the end is cut short and the true count returned, as at the end
        // of a file. The offset itself must lie within the bytes.
        const std::size_t n = std::min(length, bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer, bytes.data() + offset, n);
        return n;
      },
      HeaderOf(bytes));
}

// The directory size is true to the entries, but the count is the caller's, so it can promise more
// entries than there are. The archive size stays 0.
std::string Directory(std::int32_t count, const std::string& entries) {
  return HeaderBytes("BIGF", 0, count, static_cast<std::int32_t>(16 + entries.size())) + entries;
}

TEST(ArchiveHead, SaysWhatAFileThatIsNoArchiveIsInstead) {
  struct Case {
    std::string bytes;
    const char* why;
  };
  const Case cases[] = {
      {HeaderBytes("BIGH", 0, 0, 16), "its tag is BIGH, not BIGF or BIG4"},
      {std::string("\x10\xFB\x00\x01\x00", 5),
       "it starts with a compressed header, not the tag BIGF or BIG4"},
      {std::string("\x11\xFB\x00\x00\x00\x01\x00\x02", 8),
       "it starts with a compressed header, not the tag BIGF or BIG4"},
      {"not an archive",
       "it does not start with the tag BIGF or BIG4 (its first bytes are 6e 6f 74 20)"},
      {"", "the file is empty"},
  };
  // The length goes along with the bytes because some cases hold zeros. The last message but one
  // shows the first four bytes in hex: "not " is 6e 6f 74 20.
  for (const Case& c : cases)
    EXPECT_EQ(WhyNotAnArchive(c.bytes.data(), c.bytes.size()), c.why) << c.bytes;
}

TEST(DirectoryWalk, ReadsEveryEntryAcrossItsWindows) {
  // Far more directory than one window holds, with names of every length up to 300.
  std::string entries;
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    // The number in front makes each name unique, so a skipped or repeated entry shows up as a
    // wrong name.
    names.push_back(std::to_string(i) + std::string(static_cast<std::size_t>(i % 300), 'n'));
    entries += EntryBytes(i, i * 2, names.back());
  }
  // Keeps the premise true: if the entries shrank to fit one window, the test would pass without
  // crossing a border.
  ASSERT_GT(entries.size(), std::size_t{400} << 10);
  const std::string bytes = Directory(3000, entries);
  DirectoryWalk walk = WalkOver(bytes);
  VivEntry entry;
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(walk.Next(entry)) << i;
    EXPECT_EQ(entry.Offset, i);
    EXPECT_EQ(entry.Size, i * 2);
    ASSERT_EQ(entry.Name, names[static_cast<std::size_t>(i)]);
  }
  // All counted entries are used up, which is an ordinary end and not an error.
  EXPECT_FALSE(walk.Next(entry));
}

TEST(DirectoryWalk, NegativeCountsAreNoEntries) {
  for (const std::int32_t count : {0, -1, INT32_MIN}) {
    // The directory does hold a sound entry, so nothing but the count can stop the walk.
    const std::string bytes = Directory(count, EntryBytes(0, 0, "a"));
    DirectoryWalk walk = WalkOver(bytes);
    VivEntry entry;
    EXPECT_FALSE(walk.Next(entry)) << count;
    EXPECT_EQ(walk.Count(), 0);
  }
}

TEST(DirectoryWalk, AnEntryThatDoesNotFitEndsTheWalk) {
  const std::string longName(DirectoryWalk::kLongestName + 1, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    // How many entries come out before the one that throws.
    int good;
  };
  const Case cases[] = {
      {"count beyond the entries", Directory(2, EntryBytes(0, 0, "a")), 1},
      {"no room for Offset and Size", Directory(1, std::string(7, 'x')), 0},
      {"no terminator", Directory(1, EntryBytes(0, 0, "abc").substr(0, 11)), 0},
      // The directory ends before the archive does: the name may not run on into the data.
      {"name past the directory", HeaderBytes("BIGF", 0, 1, 16 + 10) + EntryBytes(0, 0, "abcdef"),
       0},
      {"name longer than any file name",
       Directory(2, EntryBytes(0, 0, "a") + EntryBytes(0, 0, longName)), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // For the name past the directory, the directory ends at byte 26 while the entry runs to 31.
    // The bytes are there to be read, but they are no longer the directory's.
    DirectoryWalk walk = WalkOver(c.bytes);
    VivEntry entry;
    for (int i = 0; i < c.good; ++i) ASSERT_TRUE(walk.Next(entry));
    // Throwing, where a plain false would pass a damaged directory off as one that is complete.
    EXPECT_THROW(walk.Next(entry), FormatError);
  }
}

// Whatever DirectorySize and EntryCount claim, the walk holds one window.
TEST(DirectoryWalk, MemoryStaysWithinAWindowWhateverTheHeaderClaims) {
  const VivHeader header{kArchiveTag, 0, 0x7FFFFFFF, 0x7FFFFFF0};
  std::int64_t served = 0;
  DirectoryWalk walk(
      [&](std::int64_t, char* buffer, std::size_t length) {
        std::memset(buffer, 0, length);  // entries of offset 0, size 0 and an empty name
        served += static_cast<std::int64_t>(length);
        return length;
      },
      header);
  // The walk exists already, so what is measured is the growth while reading.
  testing::ResetPeak();
  const std::size_t before = testing::HeldBytes();
  VivEntry entry;
  // Each entry of zeros takes 9 bytes, so two million of them use 18,000,000 bytes, more than the
  // 16 MiB asked for below, while the growth must stay under 512 KiB.
  for (int i = 0; i < 2000000; ++i) ASSERT_TRUE(walk.Next(entry));
  EXPECT_GT(served, std::int64_t{16} << 20);
  EXPECT_LT(testing::PeakBytes() - before, std::size_t{512} << 10);
}

}  // namespace
}  // namespace quarnel
