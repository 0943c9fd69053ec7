// The games' compression: each kind of command read as the games write it, a stream that lies
// refused, the encoder's output read back whatever it is given, and no bigger than a
// longest-match parse.
#include "refpack.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive_builder.h"

namespace quarnel {
namespace {

using namespace std::string_literals;

TEST(RefPack, EachKindOfCommandDecodesAndAStreamThatLiesIsRefused) {
  // Each stored stream is its header, commands and literal bytes by hand. In the two-byte copy, 06
  // is the size and 06 01 the command: two literals, then four bytes from two back, so "ab" grows
  // to "ababab" by reading what the copy itself has just written.
  struct Case {
    const char* what;
    // The s suffix keeps the zero bytes, which would otherwise end the string. Literals are split
    // before letters such as "abcd" because a hex escape takes every hex digit that follows it.
    std::string stored;
    bool decodes;
    std::string decoded;
  } cases[] = {
      {"literals, then the stop with one more",
       "\x10\xFB\0\0\x05\xE0"
       "abcd\xFD"
       "e"s,
       true, "abcde"},
      {"a two-byte copy over what it writes",
       "\x10\xFB\0\0\x06\x06\x01"
       "ab\xFC"s,
       true, "ababab"},
      {"a three-byte copy", "\x10\xFB\0\0\x06\x81\x40\x00x\xFC"s, true, "xxxxxx"},
      {"a four-byte copy",
       "\x10\xFB\0\0\x17\xC3\x00\x02\x0F"
       "abc\xFC"s,
       true, "abcabcabcabcabcabcabcab"},
      {"four-byte sizes and the compressed size", "\x91\xFB\0\0\0\x0C\0\0\0\x03\xFFxyz"s, true,
       "xyz"},
      {"in the maps' wrapper", "EAR\0\x03\0\0\0\x10\xFB\0\0\x03\xFFxyz"s, true, "xyz"},
      {"the end without a stop",
       "\x10\xFB\0\0\x04\xE0"
       "abcd"s,
       true, "abcd"},
      {"literals past the input",
       "\x10\xFB\0\0\x05\xE0"
       "ab"s,
       false, ""},
      {"literals past the stated size",
       "\x10\xFB\0\0\x02\xE0"
       "abcd"s,
       false, ""},
      {"a copy from before the start", "\x10\xFB\0\0\x05\x08\x05"s, false, ""},
      {"a copy past the stated size",
       "\x10\xFB\0\0\x03\x01\x00"
       "a\xFC"s,
       false, ""},
      {"a command cut short", "\x10\xFB\0\0\x05\xC3\x00"s, false, ""},
      {"a stop short of the stated size",
       "\x10\xFB\0\0\x09\xFD"
       "a"s,
       false, ""},
      {"a wrapper whose size disagrees", "EAR\0\x04\0\0\0\x10\xFB\0\0\x03\xFFxyz"s, false, ""},
      {"a size no stream of its length gives", "\x90\xFB\x7F\0\0\0\xFC"s, false, ""},
      {"another first byte",
       "\x12\xFB\0\0\x01\xFD"
       "a"s,
       false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    ASSERT_EQ(DecodeRefPack(c.stored, out), c.decodes);
    if (c.decodes) {
      EXPECT_EQ(out, c.decoded);
    }
  }
}

std::vector<std::string> GeneratedInputs() {
  // The fixed seed gives the same bytes on each run, so an input number in a failure trace can be
  // reproduced.
  std::mt19937 random(7);
  const auto noise = [&](std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
  };
  // Lengths 0 to 4 surround the shortest copy, three bytes; the run of z needs copies that overlap
  // their own output, and the noise has little to copy.
  std::vector<std::string> inputs = {
      "", "a", "ab", "abc", "abcd", std::string(5000, 'z'), noise(3), noise(100), noise(70000)};
  // Longer than the 131072 bytes a copy can reach back, so early matches drop out of range while
  // later ones remain.
  std::string words;
  while (words.size() < 400000) words += "Weapon = Gun" + std::to_string(random() % 50) + "\r\n";
  inputs.push_back(words);
  // Runs that repeat exactly as far back as a copy reaches, and a byte farther.
  const std::string block = noise(131072);
  inputs.push_back(block + block.substr(0, 2000) + noise(1) + block.substr(1, 3000));
  for (const testing::Member& m : testing::GenerateIniMembers(3, 5)) inputs.push_back(m.data);
  return inputs;
}

TEST(RefPack, WhatTheEncoderWritesDecodesToItsInputInEveryForm) {
  const std::vector<std::string> inputs = GeneratedInputs();
  for (const RefPackForm form : {RefPackForm{0x10, false}, RefPackForm{0x11, false},
                                 RefPackForm{0x90, false}, RefPackForm{0x91, true}}) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE("form " + std::to_string(form.flags) + ", input " + std::to_string(i));
      const std::string stored = EncodeRefPack(inputs[i], form);
      // The head is read separately because the decoded bytes alone would not show which form was
      // written.
      const std::optional<RefPackHead> head = ReadRefPackHead(stored, stored.size());
      ASSERT_TRUE(head);
      EXPECT_EQ(head->form.flags, form.flags);
      EXPECT_EQ(head->form.ear, form.ear);
      std::string out;
      ASSERT_TRUE(DecodeRefPack(stored, out));
      EXPECT_EQ(out, inputs[i]);
    }
  }
  // Past what three bytes can state, the sizes take four.
  const std::string large(17 << 20, '\0');
  // No form is passed here: 17 << 20 is 17,825,792 bytes, above the three-byte limit of
  // 16,777,215, so the encoder has to pick the wide sizes itself.
  const std::string stored = EncodeRefPack(large);
  EXPECT_EQ(static_cast<unsigned char>(stored[0]), 0x90);
  std::string out;
  ASSERT_TRUE(DecodeRefPack(stored, out));
  EXPECT_EQ(out, large);
}

// The size of the parse that takes at every position the longest run the scheme can copy,
// found by trying every earlier position in reach.
std::size_t GreedyLongestSize(const std::string& data) {
  const std::size_t n = data.size();
  // Five bytes of header: two of signature and three of size.
  std::size_t size = 5, literals = 0;
  // Literal commands carry multiples of four, up to 112, at one byte each. From 118 literals it
  // takes 112, then 4, and leaves 2 for the next command. Keep must be at least 3, or the chunk
  // could round down to zero and the loop never end.
  const auto flush = [&](std::size_t keep) {
    while (literals > keep) {
      const std::size_t chunk = std::min<std::size_t>(112, literals & ~std::size_t{3});
      size += 1 + chunk;
      literals -= chunk;
    }
  };
  for (std::size_t p = 0; p < n;) {
    std::size_t best = 0, bestOffset = 0;
    for (std::size_t c = p >= 131072 ? p - 131072 : 0; c < p; ++c) {
      // The match may run past p into its own output, as a decoder copies byte by byte; c is below
      // p, so the bound on p + length covers both reads.
      std::size_t length = 0;
      while (length < 1028 && p + length < n && data[c + length] == data[p + length]) ++length;
      const std::size_t offset = p - c;
      // Short copies have short reach: three bytes from 1025 back have no encoding, so they stay
      // literals.
      const bool fits =
          length >= 5 || (length == 4 && offset <= 16384) || (length == 3 && offset <= 1024);
      // Candidates come farthest first, so on a tie >= keeps the nearest, whose command may be
      // shorter: five bytes from 500 back cost two, from 2000 back three.
      if (fits && length >= best) {
        best = length;
        bestOffset = offset;
      }
    }
    if (best == 0) {
      ++literals;
      ++p;
      continue;
    }
    flush(3);
    // A copy command carries the up to three literals left by the flush. Length and offset must
    // both fit a form: 12 bytes from 500 back need three bytes, being longer than 10.
    size += literals + (best <= 10 && bestOffset <= 1024    ? 2
                        : best <= 67 && bestOffset <= 16384 ? 3
                                                            : 4);
    literals = 0;
    p += best;
  }
  // The stop command also holds up to three literals. For "abcd" this gives 5 + 5 + 1 = 11, and
  // for empty data 6.
  flush(3);
  return size + 1 + literals;
}

TEST(RefPack, TheEncoderIsNoBiggerThanALongestMatchParseOnTheGamesText) {
  std::size_t ours = 0, greedy = 0;
  for (const testing::Member& m : testing::GenerateIniMembers(11, 12)) {
    ours += EncodeRefPack(m.data).size();
    greedy += GreedyLongestSize(m.data);
  }
  // The limit is on the totals, so one member may do worse if others make up for it; a greedy
  // total of 100000 allows 105000.
  EXPECT_LE(static_cast<double>(ours), 1.05 * static_cast<double>(greedy))
      << ours << " bytes against " << greedy;
}

}  // namespace
}  // namespace quarnel
