// Replaces the global operator new and delete of the binary it is linked into.
#include "allocation_meter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Counts the bytes asked for, without the prefix, so tests see the sizes they requested.
std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};
// Room before each block for its size. It is a full alignment unit, not just a size_t, so the
// pointer handed out stays aligned for any ordinary type.
constexpr std::size_t kPrefix = alignof(std::max_align_t);

void* Take(std::size_t size) {
  auto* block = static_cast<char*>(std::malloc(size + kPrefix));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  // fetch_add returns the value before the addition, so `size` is added once more to get the new
  // total.
  const std::size_t now = held.fetch_add(size) + size;
  std::size_t seen = peak.load();
  // A failed exchange reloads `seen`, and the loop ends once another thread has stored a peak at
  // least as high.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return block + kPrefix;
}

void Give(void* pointer) noexcept {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - kPrefix;
  // The size comes from the prefix, so a pointer must stem from Take; this is why every form below
  // is replaced together.
  held.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

namespace quarnel::testing {
std::size_t HeldBytes() { return held.load(); }
void ResetPeak() { peak.store(held.load()); }
std::size_t PeakBytes() { return peak.load(); }
}  // namespace quarnel::testing

void* operator new(std::size_t size) { return Take(size); }
void* operator new[](std::size_t size) { return Take(size); }
void operator delete(void* pointer) noexcept { Give(pointer); }
void operator delete[](void* pointer) noexcept { Give(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Give(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Give(pointer); }
// The standard library's temporary buffers ask with nothrow and give back with plain delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // An exception leaving a noexcept function would end the program, so failure becomes null here.
  try {
    return Take(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Take(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Give(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Give(pointer); }
