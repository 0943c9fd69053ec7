/*
 * Reads and writes RefPack streams, in which short runs of literal bytes alternate with copies
 * from earlier output. Decoding checks the header first, so that the output can be sized once, and
 * then runs the commands with each length tested against what is left of input and output.
 * Encoding looks for earlier matches through hash chains and hands literals and copies to Writer,
 * which picks the command. Encodable, Writer and the decoder share the same limits and bit
 * layouts, so a change to one needs the others changed too.
 */
#include "refpack.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quarnel {
namespace {

using Byte = unsigned char;

constexpr std::string_view kEarTag("EAR\0", 4);
// The farthest a copy reaches back, and its longest run.
constexpr std::size_t kWindow = 131072;
// The four-byte command has ten bits for the length, counted from 5: 1023 + 5 = 1028.
constexpr std::size_t kLongestCopy = 1028;
// The most a stream can give per byte: a four-byte copy of its longest run.
constexpr std::uint64_t kMostPerByte = kLongestCopy / 4 + 1;

std::uint64_t BigEndian(const Byte* at, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) value = (value << 8) | at[i];
  return value;
}

void PutBigEndian(std::string& out, std::uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A run of `length` bytes from `offset` back is one command of the scheme.
bool Encodable(std::size_t length, std::size_t offset) {
  if (length < 3 || length > kLongestCopy || offset == 0 || offset > kWindow) return false;
  // A run of 3 fits just the two-byte command, whose offset has ten bits. A run of 4 also fits the
  // three-byte command, with fourteen bits. From 5 up the four-byte command reaches the whole
  // window.
  if (length == 3) return offset <= 1024;
  if (length == 4) return offset <= 16384;
  return true;
}

class Writer {
 public:
  Writer(std::string& out, const Byte* data) : out_(out), data_(data) {}

  // Literals from `from` up to `to`, all but the last three or fewer, in commands of their own.
  std::size_t FlushLiterals(std::size_t from, std::size_t to) {
    while (to - from > 3) {
      // A literal command carries a multiple of four bytes. With 10 pending, 8 go out under 0xE1
      // and 2 are left for the next copy or the stop. The cap of 112 gives 0xFB, the last value
      // before the stop commands.
      const std::size_t n = std::min<std::size_t>(112, (to - from) & ~std::size_t{3});
      out_ += static_cast<char>(0xE0 + ((n - 4) >> 2));
      Literals(from, n);
      from += n;
    }
    return from;
  }

  // A copy, with the 0 to 3 literals before it.
  void Copy(std::size_t from, std::size_t literals, std::size_t length, std::size_t offset) {
    const std::size_t o = offset - 1;
    if (length <= 10 && offset <= 1024) {
      // Length 5, offset 300 and 2 literals: o is 0x12B, so the bytes are 0x20 + 0x08 + 2 = 0x2A
      // and 0x2B.
      out_ += static_cast<char>(((o >> 8) << 5) + ((length - 3) << 2) + literals);
      out_ += static_cast<char>(o & 0xFF);
    } else if (length <= 67 && offset <= 16384) {
      // Length 20, offset 5000 and 1 literal: o is 0x1387, giving 0x90, 0x53, 0x87.
      out_ += static_cast<char>(0x80 + (length - 4));
      out_ += static_cast<char>((literals << 6) + (o >> 8));
      out_ += static_cast<char>(o & 0xFF);
    } else {
      const std::size_t l = length - 5;
      // Length 300, offset 70000 and no literals: l is 0x127 and o is 0x1116F, giving 0xD4, 0x11,
      // 0x6F, 0x27.
      out_ += static_cast<char>(0xC0 + ((o >> 16) << 4) + ((l >> 8) << 2) + literals);
      out_ += static_cast<char>((o >> 8) & 0xFF);
      out_ += static_cast<char>(o & 0xFF);
      out_ += static_cast<char>(l & 0xFF);
    }
    Literals(from, literals);
  }

  // The two low bits hold the count, so `literals` must be 3 or less, which is what FlushLiterals
  // leaves.
  void Stop(std::size_t from, std::size_t literals) {
    out_ += static_cast<char>(0xFC + literals);
    Literals(from, literals);
  }

 private:
  void Literals(std::size_t from, std::size_t n) {
    out_.append(reinterpret_cast<const char*>(data_ + from), n);
  }
  std::string& out_;
  const Byte* data_;
};

}  // namespace

std::optional<RefPackHead> ReadRefPackHead(std::string_view bytes, std::uint64_t storedSize) {
  const auto* b = reinterpret_cast<const Byte*>(bytes.data());
  RefPackHead head;
  std::size_t at = 0;
  std::uint64_t wrapped = 0;
  if (bytes.substr(0, 4) == kEarTag) {
    if (bytes.size() < 8) return std::nullopt;
    head.form.ear = true;
    wrapped = b[4] | (b[5] << 8) | (b[6] << 16) | (std::uint64_t{b[7]} << 24);
    at = 8;
  }
  // The mask lets through 0x10, 0x11, 0x90 and 0x91 and no other first byte.
  if (bytes.size() < at + 2 || b[at + 1] != 0xFB || (b[at] & ~0x81) != 0x10) return std::nullopt;
  head.form.flags = b[at];
  const int width = (b[at] & 0x80) != 0 ? 4 : 3;
  const int fields = (b[at] & 0x01) != 0 ? 2 : 1;
  head.headerSize = at + 2 + static_cast<std::size_t>(width * fields);
  if (bytes.size() < head.headerSize || storedSize < head.headerSize) return std::nullopt;
  // The unpacked size is the last field, so counting back from the header's end finds it whether
  // or not a compressed size comes before it.
  head.unpackedSize = BigEndian(b + head.headerSize - width, width);
  if (head.form.ear && wrapped != head.unpackedSize) return std::nullopt;
  // DecodeRefPack allocates what the header states, so the claim is bounded here: 100 bytes after
  // the header can account for 25800 at most.
  if (head.unpackedSize > (storedSize - head.headerSize) * kMostPerByte) return std::nullopt;
  return head;
}

bool DecodeRefPack(std::string_view stored, std::string& out) {
  const std::optional<RefPackHead> head = ReadRefPackHead(stored, stored.size());
  if (!head) return false;
  const auto size = static_cast<std::size_t>(head->unpackedSize);
  out.resize(size);
  char* o = out.data();
  const auto* in = reinterpret_cast<const Byte*>(stored.data()) + head->headerSize;
  const auto* end = reinterpret_cast<const Byte*>(stored.data()) + stored.size();
  std::size_t pos = 0;
  while (in != end) {
    const Byte b0 = in[0];
    std::size_t command = 1, literals = 0, length = 0, offset = 0;
    bool stop = false;
    if (b0 < 0x80) {
      command = 2;
    } else if (b0 < 0xC0) {
      command = 3;
    } else if (b0 < 0xE0) {
      command = 4;
    }
    if (static_cast<std::size_t>(end - in) < command) return false;
    if (b0 < 0x80) {
      literals = b0 & 3;
      length = ((b0 >> 2) & 7) + 3;
      offset = ((b0 & 0x60) << 3) + in[1] + 1;
    } else if (b0 < 0xC0) {
      literals = in[1] >> 6;
      length = (b0 & 0x3F) + 4;
      offset = ((in[1] & 0x3F) << 8) + in[2] + 1;
    } else if (b0 < 0xE0) {
      literals = b0 & 3;
      length = ((b0 & 0x0C) << 6) + in[3] + 5;
      offset = ((b0 & 0x10) << 12) + (in[1] << 8) + in[2] + 1;
    } else if (b0 < 0xFC) {
      literals = ((b0 & 0x1F) << 2) + 4;
    } else {
      literals = b0 & 3;
      stop = true;
    }
    in += command;
    // Comparing with what is left, rather than adding to pos, cannot overflow. pos stays at or
    // below size throughout.
    if (static_cast<std::size_t>(end - in) < literals || size - pos < literals) return false;
    std::memcpy(o + pos, in, literals);
    in += literals;
    pos += literals;
    // Bytes after a stop command are ignored. Input that ends without one is accepted too,
    // provided the output is complete.
    if (stop) break;
    if (length == 0) continue;
    if (offset > pos || size - pos < length) return false;
    if (offset >= length) {
      std::memcpy(o + pos, o + pos - offset, length);
    } else {
      // The source overlaps the bytes being written, and the copy must read its own output: offset
      // 1 and length 5 repeat one byte five times. memcpy does not allow such an overlap.
      for (std::size_t i = 0; i < length; ++i) o[pos + i] = o[pos + i - offset];
    }
    pos += length;
  }
  return pos == size;
}

std::string EncodeRefPack(std::string_view data, RefPackForm form) {
  const std::size_t n = data.size();
  const bool four = (form.flags & 0x80) != 0 || n > 0xFFFFFF;
  const int width = four ? 4 : 3;
  const std::uint8_t flags = static_cast<std::uint8_t>(0x10 | (four ? 0x80 : 0) | (form.flags & 1));
  std::string out;
  out.reserve(n + n / 16 + 32);
  if (form.ear) {
    out.append(kEarTag);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
  }
  const std::size_t streamStart = out.size();
  out += static_cast<char>(flags);
  out += static_cast<char>(0xFB);
  const std::size_t compressedAt = out.size();
  // Zeros hold the place, so that the length can be put in later without moving the stream.
  if ((flags & 1) != 0) PutBigEndian(out, 0, width);  // set once the stream's length is known
  PutBigEndian(out, n, width);

  // Greedy longest matches, found through chains of the positions of each three bytes' hash.
  constexpr int kHashBits = 16;
  constexpr int kChainDepth = 48;
  const auto* d = reinterpret_cast<const Byte*>(data.data());
  std::vector<std::int32_t> head(std::size_t{1} << kHashBits, -1);
  // A ring indexed by position: each slot links to the previous position with the same hash. The
  // mask works because kWindow is a power of two.
  std::vector<std::int32_t> previous(kWindow, -1);
  const auto hash = [&](std::size_t i) {
    const std::uint32_t v = d[i] | (d[i + 1] << 8) | (d[i + 2] << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  const auto insert = [&](std::size_t i) {
    if (i + 3 > n) return;
    const std::uint32_t h = hash(i);
    previous[i & (kWindow - 1)] = head[h];
    head[h] = static_cast<std::int32_t>(i);
  };
  Writer writer(out, d);
  std::size_t pending = 0;  // the first literal not yet written
  std::size_t p = 0;
  while (p < n) {
    std::size_t bestLength = 0, bestOffset = 0;
    if (p + 3 <= n) {
      const std::size_t most = std::min(kLongestCopy, n - p);
      // p is not in the table yet, so each candidate lies before it and the offset is at least 1.
      std::int32_t candidate = head[hash(p)];
      for (int depth = kChainDepth; candidate >= 0 && depth > 0; --depth) {
        const auto c = static_cast<std::size_t>(candidate);
        const std::size_t offset = p - c;
        if (offset > kWindow) break;
        // A candidate that differs at bestLength cannot beat the best so far, which saves a full
        // comparison. bestLength stays below `most` here, so the read is within the data.
        if (d[c + bestLength] == d[p + bestLength]) {
          std::size_t length = 0;
          while (length < most && d[c + length] == d[p + length]) ++length;
          if (length > bestLength && Encodable(length, offset)) {
            bestLength = length;
            bestOffset = offset;
            if (length == most) break;
          }
        }
        const std::int32_t next = previous[c & (kWindow - 1)];
        // Positions must fall along a chain; a link that does not ends the search instead of
        // looping.
        if (next >= candidate) break;
        candidate = next;
      }
    }
    if (bestLength == 0) {
      insert(p++);
      continue;
    }
    pending = writer.FlushLiterals(pending, p);
    writer.Copy(pending, p - pending, bestLength, bestOffset);
    // Positions inside the copied run go in as well, so later matches can start there.
    for (std::size_t i = p; i < p + bestLength; ++i) insert(i);
    p += bestLength;
    pending = p;
  }
  pending = writer.FlushLiterals(pending, n);
  writer.Stop(pending, n - pending);
  if ((flags & 1) != 0) {
    std::string length;
    // The count runs from the flags byte through the stop command and leaves out the EAR wrapper.
    PutBigEndian(length, out.size() - streamStart, width);
    out.replace(compressedAt, static_cast<std::size_t>(width), length);
  }
  return out;
}

}  // namespace quarnel
