/*
 * Pins the byte layout of the archives, from single fields up to whole files. The lower tests
 * check byte order, tags and the decoding of headers and entries against byte strings made by the
 * test builders. The layout tests then work through one small archive in both pack kinds, and
 * check that the builders themselves produce it, since other tests lean on them. The last test
 * covers the header's size field, which can be written in two byte orders and with two meanings.
 */
#include "quarnel/viv_format.h"

#include <gtest/gtest.h>

#include "archive_builder.h"
#include "directory_image.h"

namespace quarnel {
namespace {

using testing::BigEndian;
using testing::EntryBytes;
using testing::HeaderBytes;

TEST(SwapDWord, ReversesTheFourBytesAndIsItsOwnInverse) {
  EXPECT_EQ(SwapDWord(std::uint32_t{0x12345678}), 0x78563412u);
  EXPECT_EQ(SwapDWord(SwapDWord(std::uint32_t{0xCAFEF00D})), 0xCAFEF00Du);
  // The signed form has to swap the same way: 1 becomes 0x01000000.
  EXPECT_EQ(SwapDWord(std::int32_t{1}), 0x01000000);
}

TEST(Fields, AreBigEndianAndSignedInHostOrder) {
  // The tag read as a big-endian number spells its own letters, so 0x42 'B' comes first in the
  // file on any host.
  const std::string bytes = BigEndian(0x42494746);
  EXPECT_EQ(bytes, "BIGF");
  // The top bit is the sign, so a field can come out negative and a reader has to expect that.
  EXPECT_EQ(LoadField("\x80\x00\x00\x00"), INT32_MIN);
  EXPECT_EQ(LoadField("\xFF\xFF\xFF\xFF"), -1);
}

// Four bytes are enough to decide and those after them do not matter. Case and letter order do, so
// bigf and FGIB are refused, and three bytes are too few even when they match.
TEST(HeaderCheck, OnlyTheFamilysTagsCount) {
  struct Case {
    const char* bytes;
    std::size_t length;
    bool archive;
  };
  const Case cases[] = {
      {"BIGF", 4, true},  {"BIGFxxxxxxxxxxxx", 16, true},
      {"BIG4", 4, true},  {"FGIB", 4, false},
      {"INDX", 4, false}, {"bigf", 4, false},
      {"BIGH", 4, false}, {"BIG", 3, false},
      {"", 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasArchiveTag(c.bytes, c.length), c.archive) << c.bytes;
}

TEST(Codec, DecodesEntriesInOrderAndTheHeaderInHostOrder) {
  // The directory size is 16 for the header, 10 for the entry a and 11 for bb, 37 in all.
  const std::string bytes =
      HeaderBytes("BIGF", 66, 2, 37) + EntryBytes(48, 10, "a") + EntryBytes(64, 20, "bb");
  const VivHeader header = DecodeHeader(bytes.data());
  EXPECT_EQ(header.Magic, kArchiveTag);
  EXPECT_EQ(header.ArchiveSize, 66);
  EXPECT_EQ(header.EntryCount, 2);
  EXPECT_EQ(header.DirectorySize, 37);
  std::string encoded(kHeaderSize, '\0');
  // Encoding the decoded header must give back the same 16 bytes, so neither direction can swap a
  // field the other leaves alone.
  EncodeHeader(header, encoded.data());
  EXPECT_EQ(encoded, bytes.substr(0, kHeaderSize));
  VivEntry entry;
  std::size_t at = kHeaderSize;
  // DecodeEntry returns the bytes it took, 8 + 1 + 1 = 10 for a, and that is the only way to find
  // the next entry, as names vary in length.
  at += DecodeEntry(bytes.data() + at, bytes.size() - at, entry);
  EXPECT_EQ(entry.Offset, 48);
  EXPECT_EQ(entry.Size, 10);
  EXPECT_EQ(entry.Name, "a");
  EXPECT_EQ(at, kHeaderSize + 10);
  at += DecodeEntry(bytes.data() + at, bytes.size() - at, entry);
  EXPECT_EQ(entry.Name, "bb");
  EXPECT_EQ(at, bytes.size());
}

// A return of 0 is the sign of failure. It cannot be mistaken for an entry, since the smallest one
// takes 9 bytes: two fields and the terminator of an empty name.
TEST(Codec, AnEntryThatDoesNotFitTakesNothing) {
  const std::string cases[] = {
      std::string(7, 'x'),                    // not even Offset and Size
      std::string(8, 'x'),                    // no room for a name
      EntryBytes(0, 0, "abc").substr(0, 11),  // no terminator before the end
  };
  VivEntry entry;
  for (const std::string& bytes : cases)
    EXPECT_EQ(DecodeEntry(bytes.data(), bytes.size(), entry), 0u) << bytes.size();
  const std::string longName = EntryBytes(0, 0, "abcdef");
  // The limit counts the name without its terminator: six letters fail at 5 and pass at 6, where
  // the entry takes 8 + 6 + 1 = 15 bytes.
  EXPECT_EQ(DecodeEntry(longName.data(), longName.size(), entry, 5), 0u);  // longer than allowed
  EXPECT_EQ(DecodeEntry(longName.data(), longName.size(), entry, 6), longName.size());
}

TEST(DirectoryImage, PackerSidePatchesFieldsAndHeaderInPlace) {
  DirectoryImage image;
  // Reserves the header's 16 bytes, so that the entries land at their final positions while the
  // header's values are still open.
  image.Bytes().assign(kHeaderSize, 0);
  image.AppendEntry("a");
  image.AppendEntry("b");
  // The first argument is where the entry starts in the image, not its number: 16 for a, and 26
  // for b because a's entry is 10 bytes long. Offset and size follow.
  image.WriteEntryFields(kHeaderSize, 48, 10);
  image.WriteEntryFields(kHeaderSize + 10, 64, 20);
  image.SetHeader({kArchiveTag, 66, 2, 36});
  EXPECT_EQ(std::string(image.Bytes().begin(), image.Bytes().end()),
            HeaderBytes("BIGF", 66, 2, 36) + EntryBytes(48, 10, "a") + EntryBytes(64, 20, "b"));
}

// The worked examples: members a (10 bytes) and b (20 bytes), and an empty archive.
TEST(Layout, FillAndArchiveSizeFollowTheWorkedExamples) {
  struct Case {
    PackKind kind;
    std::int64_t dirFill, aOffset, aFill, bOffset, length;
  };
  const Case cases[] = {{PackKind::Other, 12, 48, 6, 64, 84},
                        {PackKind::Car, 92, 128, 118, 256, 276}};
  // Two entries with two name bytes between them: 16 + 2 * (8 + 1) + 2 = 36.
  const std::int64_t directorySize = DirectorySizeFor(2, 2);
  EXPECT_EQ(directorySize, 36);
  // For Other: 36 + 12 = 48, then 48 + 10 + 6 = 64, then 64 + 20 = 84, and 84 less the fill of 18
  // is 66. For Car the fill is 92 + 118 = 210, and 276 - 210 gives the same 66, so this size does
  // not depend on the pack kind.
  for (const Case& c : cases) {
    EXPECT_EQ(FillAfter(directorySize, c.kind), c.dirFill);
    EXPECT_EQ(directorySize + c.dirFill, c.aOffset);
    EXPECT_EQ(FillAfter(10, c.kind), c.aFill);
    EXPECT_EQ(c.aOffset + 10 + c.aFill, c.bOffset);
    EXPECT_EQ(c.bOffset + 20, c.length);
    EXPECT_EQ(ArchiveSize(c.length, c.dirFill + c.aFill), 66);
  }
  // An empty archive is its 16-byte header. That already ends on a boundary for Other, while Car
  // fills it up to 128. A position on a boundary gets no fill, never a whole extra block.
  EXPECT_EQ(FillAfter(16, PackKind::Other), 0);
  EXPECT_EQ(FillAfter(16, PackKind::Car), 112);
  EXPECT_EQ(ArchiveSize(128, 112), 16);
  EXPECT_EQ(FillAfter(256, PackKind::Car), 0);
  EXPECT_EQ(FillAfter(0, PackKind::Car), 0);
}

TEST(Layout, BuilderMatchesTheWorkedExampleByteForByte) {
  const std::string archive =
      testing::BuildArchive({{"a", std::string(10, 'A')}, {"b", std::string(20, 'B')}});
  ASSERT_EQ(archive.size(), 84u);
  EXPECT_EQ(archive.substr(0, 36),
            HeaderBytes("BIGF", 66, 2, 36) + EntryBytes(48, 10, "a") + EntryBytes(64, 20, "b"));
  EXPECT_EQ(archive.substr(36, 12), std::string(12, '\0'));
  EXPECT_EQ(archive.substr(48, 10), std::string(10, 'A'));
  EXPECT_EQ(archive.substr(58, 6), std::string(6, '\0'));
  // The last member ends the file; no fill follows it.
  EXPECT_EQ(archive.substr(64), std::string(20, 'B'));
}

// One side is streamed to disk in pieces, the other built in memory. They must agree byte for
// byte, so a test may write a large archive and know its members without reading it back.
TEST(Layout, GeneratedArchivesOnDiskMatchTheBuilder) {
  testing::TempDir dir;
  for (const PackKind kind : {PackKind::Other, PackKind::Car}) {
    testing::WriteGeneratedArchive(dir / "g.viv", 3, 20, 0, 3000, kind);
    EXPECT_EQ(testing::ReadWholeFile(dir / "g.viv"),
              testing::BuildArchive(testing::GenerateMembers(3, 20, 0, 3000), kind));
  }
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// The size field each packer of the family writes, read back to the way it was written: the
// racing games' (big-endian, the length less the fill) and the strategy games' (little-endian,
// the file's length), and the other two.
TEST(SizeField, IsWrittenAndToldApartInEitherByteOrderAndMeaning) {
  // 276 is 0x114 and 66 is 0x42, which gives the four byte patterns below.
  constexpr std::int64_t kLength = 276;
  constexpr std::int64_t kLessFill = 66;
  struct Case {
    bool little;
    SizeMeaning meaning;
    const char* bytes;
  };
  const Case cases[] = {{false, SizeMeaning::LessFill, "\x00\x00\x00\x42"},
                        {true, SizeMeaning::FileLength, "\x14\x01\x00\x00"},
                        {false, SizeMeaning::FileLength, "\x00\x00\x01\x14"},
                        {true, SizeMeaning::LessFill, "\x42\x00\x00\x00"}};
  for (const Case& c : cases) {
    const ArchiveVariant written{kArchiveTag, c.little, c.meaning};
    char bytes[4];
    StoreSizeField(bytes, written, kLength, kLessFill);
    // Both strings are given their length, because the patterns hold zero bytes that would end a C
    // string early.
    EXPECT_EQ(std::string(bytes, 4), std::string(c.bytes, 4));
    // Starts from the opposite byte order and another tag, so the check below fails if the byte
    // order is left as it was or the tag is overwritten.
    ArchiveVariant read{kBig4Tag, !c.little, SizeMeaning::LessFill};
    ASSERT_TRUE(ReadSizeWay(bytes, kLength, kLessFill, read));
    EXPECT_EQ(read, (ArchiveVariant{kBig4Tag, c.little, c.meaning}));  // the tag is not its to tell
  }
  ArchiveVariant untouched;
  // 7 is neither 276 nor 66 in either byte order, and then the variant must stay as the caller had
  // it.
  EXPECT_FALSE(ReadSizeWay("\x00\x00\x00\x07", kLength, kLessFill, untouched));
  EXPECT_EQ(untouched, ArchiveVariant{});
}

}  // namespace
}  // namespace quarnel
