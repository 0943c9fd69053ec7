// The RefPack decoder on any bytes: it never reads or writes outside its buffers (the
// sanitizers watch), and what it decodes, compressed again, decodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "refpack.h"

namespace {
constexpr std::size_t kMaxInput = 1 << 16;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarnel;
  if (size > kMaxInput) return 0;
  const std::string_view stored(reinterpret_cast<const char*>(data), size);
  std::string decoded;
  if (!DecodeRefPack(stored, decoded)) return 0;
  const std::optional<RefPackHead> head = ReadRefPackHead(stored, size);
  if (!head || head->unpackedSize != decoded.size()) __builtin_trap();
  std::string again;
  if (!DecodeRefPack(EncodeRefPack(decoded, head->form), again) || again != decoded) {
    __builtin_trap();
  }
  return 0;
}
