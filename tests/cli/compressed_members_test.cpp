// Members compressed with the games' RefPack through the driver: listed with their unpacked
// size, given stored or decoded as asked, checked by verify, and compressed again in their own
// form when replaced or packed back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "cli_runner.h"
#include "refpack.h"

namespace quarnel {
namespace {

using testing::BuildArchive;
using testing::Cli;
using testing::CliRun;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

// Follows compressed members through the driver: listing, reading, checking, replacing and a full
// unpack and pack. Each test starts from a fresh archive with a plain member, one compressed in
// the default form, one in the EAR wrapper, and one that merely looks compressed. Expected bytes
// come from EncodeRefPack with the same options, so the checks cover the exact stored form and not
// just what it decodes to.
class CompressedMembersTest : public ::testing::Test {
 protected:
  // The body runs after the fields below are initialised, so it can use archive, ini, map and
  // fake.
  CompressedMembersTest() {
    WriteWholeFile(archive, BuildArchive({{"readme.txt", "plain"},
                                          {"data\\objects.ini", EncodeRefPack(ini)},
                                          {"maps\\m.map", EncodeRefPack(map, {0x10, true})},
                                          {"fake.bin", fake}},
                                         PackKind::Other));
  }
  CliRun Cat(const std::string& member, bool decoded = false) {
    return decoded ? Cli({"cat", "--decoded", archive, member}) : Cli({"cat", archive, member});
  }

  // Must stay ahead of archive, whose initialiser uses it: fields are initialised in the order
  // they are declared.
  testing::TempDir dir;
  std::string archive = dir / "mod.big";
  const std::string ini = testing::GenerateIniMembers(5, 1)[0].data;
  // 4 + 3000 + 3 = 3007 bytes, the unpacked size the listings must show.
  const std::string map = "CkMp" + std::string(3000, 'm') + "end";
  // Begins as a stream does, but is plain bytes.
  const std::string fake = std::string("\x10\xFB\0\0\x20", 5) + "not compressed at all";
};

TEST_F(CompressedMembersTest, TheyAreListedGivenAsAskedAndCheckedByVerify) {
  const CliRun listed = Cli({"list", "--long", archive});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("data\\objects.ini  (refpack, " + GroupedCount(ini.size()) +
                            " bytes unpacked)"),
            std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("maps\\m.map  (refpack in EAR, 3,007 bytes unpacked)"),
            std::string::npos);
  // The first bytes alone do not make a member compressed, so the listing must not call this one
  // so.
  EXPECT_EQ(listed.out.find("fake.bin  (refpack"), std::string::npos);
  const CliRun json = Cli({"list", "--json", archive});
  EXPECT_NE(json.out.find("\"compression\": \"refpack\", \"unpackedSize\": 3007, \"wrapper\": "
                          "\"EAR\"}"),
            std::string::npos)
      << json.out;

  EXPECT_EQ(Cat("data/objects.ini").out, EncodeRefPack(ini));  // stored, as it is
  EXPECT_EQ(Cat("data/objects.ini", true).out, ini);
  EXPECT_EQ(Cat("maps\\m.map", true).out, map);
  // Asked for decoded, a member that does not decode comes out as it is stored, without an error.
  EXPECT_EQ(Cat("fake.bin", true).out, fake);

  // The pattern has no folder in it and still matches data\objects.ini, which lands in a folder
  // data below out.
  ASSERT_EQ(Cli({"extract", "--decoded", archive, "*.ini", "-C", dir / "out"}).status, 0);
  EXPECT_EQ(ReadWholeFile(dir / "out/data/objects.ini"), ini);
  ASSERT_EQ(Cli({"extract", archive, "*.map", "-C", dir / "stored"}).status, 0);
  EXPECT_EQ(ReadWholeFile(dir / "stored/maps/m.map"), EncodeRefPack(map, {0x10, true}));

  const CliRun verified = Cli({"verify", archive});
  // A member that fails to decode is a remark and not a fault, since it may be plain data, so the
  // status stays 0.
  EXPECT_EQ(verified.status, 0) << verified.out;
  EXPECT_NE(verified.out.find("member 4 (fake.bin): looks compressed but does not decode"),
            std::string::npos)
      << verified.out;
}

TEST_F(CompressedMembersTest, AFilePutInTheirPlaceIsCompressedInTheirForm) {
  const std::string newer = dir / "new.map";
  WriteWholeFile(newer, "CkMp the map, changed");
  ASSERT_EQ(Cli({"replace", archive, "maps/m.map", newer}).status, 0);
  // The new file is plain, but the member it replaces was in the EAR wrapper, so the same form is
  // used again.
  EXPECT_EQ(Cat("maps/m.map").out, EncodeRefPack("CkMp the map, changed", {0x10, true}));
  // Stored as it is where asked, or where it is compressed already.
  const std::string stream = dir / "stream.ini";
  // This stream is in another form than the member it replaces. Finding its exact bytes in the
  // archive shows that it was neither compressed twice nor encoded anew.
  WriteWholeFile(stream, EncodeRefPack("already", {0x90, false}));
  ASSERT_EQ(Cli({"replace", archive, "data\\objects.ini", stream}).status, 0);
  EXPECT_EQ(Cat("data\\objects.ini").out, ReadWholeFile(stream));
  // The member is compressed at this point, so without --stored the new bytes would be compressed
  // as well.
  ASSERT_EQ(Cli({"replace", "--stored", archive, "maps/m.map", newer}).status, 0);
  EXPECT_EQ(Cat("maps/m.map").out, "CkMp the map, changed");
  // No old member sets the form here, so the option asks for compression and the default form is
  // used. The member takes the file's name without its folder.
  ASSERT_EQ(Cli({"add", "--refpack", archive, newer}).status, 0);
  EXPECT_EQ(Cat("new.map").out, EncodeRefPack("CkMp the map, changed"));
}

// The unpacked files no longer show which of them were compressed or how, yet the pack must give
// each member its earlier form, also the one edited in between.
TEST_F(CompressedMembersTest, AnUnpackDecodedPacksBackCompressedAsBefore) {
  ASSERT_EQ(Cli({"unpack", "--decoded", archive}).status, 0);
  EXPECT_EQ(ReadWholeFile(dir / "mod/maps/m.map"), map);
  EXPECT_EQ(ReadWholeFile(dir / "mod/fake.bin"), fake);
  WriteWholeFile(dir / "mod/data/objects.ini", ini + "; one more line\r\n");
  // The whole archive is compared below, so the members have to keep their places. No output is
  // named, and the pack still writes back to mod.big.
  const CliRun packed = Cli({"pack", "--keep-order", dir / "mod/mod.idx"});
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  // readme.txt and fake.bin must stay plain: compressing them, or wrapping the map differently,
  // would change these bytes.
  EXPECT_EQ(ReadWholeFile(archive),
            BuildArchive({{"readme.txt", "plain"},
                          {"data\\objects.ini", EncodeRefPack(ini + "; one more line\r\n")},
                          {"maps\\m.map", EncodeRefPack(map, {0x10, true})},
                          {"fake.bin", fake}},
                         PackKind::Other));
}

}  // namespace
}  // namespace quarnel
