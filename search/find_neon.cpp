// The search with 16 positions per compare: Advanced SIMD (NEON), which every
// AArch64 CPU has, so the dispatcher lists it without a run-time check.
// AArch64 only; elsewhere this file is empty.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "search/kernels.h"
#include "search/rest_match_portable.h"

namespace posbench::search {
namespace {

using detail::firstMatch;

constexpr std::size_t kWidth = 16;
// NEON has no movemask. Narrowing the compare's 16-bit lanes by a shift of 4
// (vshrn) packs it into 64 bits, 4 per byte: one instruction where gathering a
// bit per byte takes several. Of each byte's 4 bits only the top one is kept,
// so that clearing the lowest set bit drops exactly one candidate.
constexpr std::size_t kBitsPerByte = 4;
constexpr std::uint64_t kOneBitPerByte = 0x8888'8888'8888'8888;

[[gnu::always_inline]] inline uint8x16_t loadBlock(const char* at) noexcept {
  return vld1q_u8(reinterpret_cast<const std::uint8_t*>(at));
}

[[gnu::always_inline]] inline bool sameBlock(uint8x16_t a, uint8x16_t b) noexcept {
  return vmaxvq_u8(veorq_u8(a, b)) == 0;
}

// All four bits of byte k (bits 4k .. 4k + 3) set where byte k of `eq` is 0xff.
[[gnu::always_inline]] inline std::uint64_t nibbleMask(uint8x16_t eq) noexcept {
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(eq), 4)), 0);
}

[[gnu::always_inline]] inline std::uint64_t matchesAt(const char* at, uint8x16_t first) noexcept {
  return nibbleMask(vceqq_u8(loadBlock(at), first)) & kOneBitPerByte;
}

// Advanced SIMD's 16-byte blocks, for the checks made of them.
struct NeonBlocks {
  using Vector = uint8x16_t;
  [[gnu::always_inline]] static Vector load(const char* at) noexcept { return loadBlock(at); }
  [[gnu::always_inline]] static bool same(Vector a, Vector b) noexcept { return sameBlock(a, b); }
};

using BlockPairRest = detail::BlockPairRestOf<NeonBlocks>;
using LongRest = detail::LongRestOf<NeonBlocks>;

// The candidates of one compared block `hits` at text + base. A function
// rather than a lambda in the loop, so that it can be always_inline.
template <class Rest>
[[gnu::always_inline]] inline int blockMatch(uint8x16_t hits, const char* text, std::size_t base,
                                             const Rest& rest) noexcept {
  return firstMatch<kBitsPerByte>(nibbleMask(hits) & kOneBitPerByte, text, base, rest);
}

// Positions from..last of text[0, n); every position compared with `first`
// once, the rest of the substring only where it matched. One copy per kind of
// candidate check, not inlined into the entry, as in the x86-64 kernels.
template <class Rest>
[[gnu::noinline]] int scan(const char* text, std::size_t n, std::size_t from, std::size_t last,
                           const char* subStr, std::size_t lenSub) noexcept {
  const Rest rest(subStr, lenSub);
  const char firstByte = subStr[0];
  if (n < kWidth) return detail::scanBytes(text, from, last, firstByte, rest);
  const uint8x16_t first = vdupq_n_u8(static_cast<std::uint8_t>(firstByte));
  std::size_t at = from;
  if (last - at >= 4 * kWidth - 1) {
    // Four blocks per step while every position in them can begin an
    // occurrence, so no mask needs trimming and one branch tests 64 bytes.
    // Unaligned: AArch64 loads need no alignment, and the set-up of an
    // aligned loop is a cost every search pays, while what it saves (loads
    // that split cache lines) is not seen by instruction counts.
    const char* const stop = text + (last - (4 * kWidth - 1));
    const char* step = text + at;
    for (; step <= stop; step += 4 * kWidth) {
      const uint8x16_t e0 = vceqq_u8(loadBlock(step), first);
      const uint8x16_t e1 = vceqq_u8(loadBlock(step + kWidth), first);
      const uint8x16_t e2 = vceqq_u8(loadBlock(step + 2 * kWidth), first);
      const uint8x16_t e3 = vceqq_u8(loadBlock(step + 3 * kWidth), first);
      const uint8x16_t any = vorrq_u8(vorrq_u8(e0, e1), vorrq_u8(e2, e3));
      if (nibbleMask(any) == 0) [[likely]]
        continue;
      const auto base = static_cast<std::size_t>(step - text);
      if (const int found = blockMatch(e0, text, base, rest)) return found;
      if (const int found = blockMatch(e1, text, base + kWidth, rest)) return found;
      if (const int found = blockMatch(e2, text, base + 2 * kWidth, rest)) return found;
      if (const int found = blockMatch(e3, text, base + 3 * kWidth, rest)) return found;
    }
    at = static_cast<std::size_t>(step - text);
    if (at > last) return 0;
  }
  for (; at + kWidth - 1 <= last; at += kWidth)
    if (const int found = firstMatch<kBitsPerByte>(matchesAt(text + at, first), text, at, rest))
      return found;
  if (at > last) return 0;
  // Fewer than 16 positions left: one block that ends on the text's last
  // byte (a full load from `at` would pass the end), trimmed at both sides.
  const std::size_t base = std::min(at, n - kWidth);
  const std::uint64_t mask = matchesAt(text + base, first) & (~0ull << kBitsPerByte * (at - base)) &
                             (~0ull >> (60 - kBitsPerByte * (last - base)));
  return firstMatch<kBitsPerByte>(mask, text, base, rest);
}

// Calls the scan for one candidate check (see detail::withRestFor).
struct RunScan {
  const char* text;
  std::size_t n, from, last;
  const char* sub;
  std::size_t lenSub;
  template <class Rest>
  [[gnu::always_inline]] int operator()(std::type_identity<Rest>) const noexcept {
    return scan<Rest>(text, n, from, last, sub, lenSub);
  }
};

// Both entries inline this, so that findNeon has the offset's checks folded
// away at every optimisation level, not a jump to findFromNeon at -O2.
[[gnu::always_inline]] inline int searchFrom(std::string_view subStr, std::string_view s,
                                             int offset) noexcept {
  std::size_t from = 0, last = 0;
  if (!detail::startsToTry(subStr.size(), s.size(), offset, from, last)) return 0;
  return detail::withRestFor<BlockPairRest, LongRest>(
      subStr.size(), RunScan{s.data(), s.size(), from, last, subStr.data(), subStr.size()});
}

}  // namespace

int findFromNeon(std::string_view subStr, std::string_view s, int offset) noexcept {
  return searchFrom(subStr, s, offset);
}

int findNeon(std::string_view subStr, std::string_view s) noexcept {
  return searchFrom(subStr, s, 1);
}

}  // namespace posbench::search

#endif  // defined(__aarch64__)
