/*
 * Measures RefPack against gzip -6 on generated .ini text. RefPackTable writes the text and both
 * compressed forms, prints their sizes, then times this binary, started again with --refpack,
 * beside gzip. RefPackMode is the work done in that second process, so the codec is measured as a
 * whole program, just as gzip is.
 */
#include "refpack_rows.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "archive_builder.h"
#include "refpack.h"

namespace quarnel::bench {
namespace {

// Binary mode keeps the bytes as they are; a file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

// Any word but "encode" means decoding. Data that does not decode returns 1.
int RefPackMode(const std::string& what, const std::string& file) {
  const std::string bytes = ReadAll(file);
  std::string out;
  if (what == "encode") {
    out = EncodeRefPack(bytes);
  } else if (!DecodeRefPack(bytes, out)) {
    std::fprintf(stderr, "%s does not decode\n", file.c_str());
    return 1;
  }
  // Only the size is printed; the result itself stays in memory.
  std::printf("%zu\n", out.size());
  return 0;
}

std::vector<Row> RefPackTable(const Options& o) {
  const fs::path dir = o.dir / "refpack";
  Reset(dir);
  const fs::path text = dir / "objects.ini";
  const std::size_t wanted = o.quick ? (std::size_t{2} << 20) : (std::size_t{64} << 20);
  {
    // The block closes the stream, so that the whole text is on file before it is read back below.
    std::ofstream out(text, std::ios::binary);
    std::size_t written = 0;
    // Each seed adds 50 members, and the size is checked between batches, so the text may run past
    // the wanted size.
    for (std::uint32_t seed = 1; written < wanted; ++seed) {
      for (const testing::Member& m : testing::GenerateIniMembers(seed, 50)) {
        out << m.data;
        written += m.data.size();
      }
    }
  }
  const fs::path packed = dir / "objects.refpack";
  std::ofstream(packed, std::ios::binary) << EncodeRefPack(ReadAll(text));
  const fs::path gzipped = dir / "objects.ini.gz";
  // The redirection needs a shell, as Spawn passes its arguments to the program directly.
  Spawn({"sh", "-c", "gzip -6 -c '" + text.string() + "' > '" + gzipped.string() + "'"});
  std::printf("RefPack: %ju bytes of %ju; gzip -6: %ju\n",
              static_cast<std::uintmax_t>(fs::file_size(packed)),
              static_cast<std::uintmax_t>(fs::file_size(text)),
              static_cast<std::uintmax_t>(fs::file_size(gzipped)));
  const std::string shown = std::to_string(fs::file_size(text) >> 20) + " MiB of .ini text";
  std::vector<Row> rows;
  const auto nothing = [] {};
  rows.push_back(Compare(
      "RefPack encode of " + shown + " vs gzip -6", "<= 1.0", o.repeat, nothing,
      [&] {
        return Spawn({SelfPath(), "--refpack", "encode", text.string()});
      },
      [&] {
        return Spawn({"gzip", "-6", "-c", text.string()});
      }));
  rows.push_back(Compare(
      "RefPack decode of it vs gzip -dc", "<= 1.0", o.repeat, nothing,
      [&] {
        return Spawn({SelfPath(), "--refpack", "decode", packed.string()});
      },
      [&] {
        return Spawn({"gzip", "-dc", gzipped.string()});
      }));
  fs::remove_all(dir);
  return rows;
}

}  // namespace quarnel::bench
