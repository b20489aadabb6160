// The search with 16 positions per compare: Advanced SIMD (NEON), which every
// AArch64 CPU has, so the dispatcher lists it without a run-time check.
// AArch64 only; elsewhere this file is empty.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <algorithm>
#include <bit>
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
  // The entry takes every text of 64 positions or fewer whose substring is
  // 32 bytes or fewer, so a text here holds more than 32 bytes: a full block
  // fits, with no test of the length.
  const uint8x16_t first = vdupq_n_u8(static_cast<std::uint8_t>(subStr[0]));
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

// A text with few positions (64 or fewer), as on x86-64 (rest_match.h's
// fewMatches): the positions loaded twice, overlapping, so that no byte
// outside them is read and none needs trimming; no pick of a check where
// none holds the first byte; then one compare of the whole substring,
// loaded the same way. Masks have 4 bits a position, as the
// scan's, up to 16 positions; above that 2, so that 32 fit one mask.

// Lanes 0 .. count - 1 of `bytes` that hold `first`, for count up to 16.
[[gnu::always_inline]] inline std::uint64_t lanesMatching(uint8x16_t bytes,
                                                          uint8x16_t first) noexcept {
  return nibbleMask(vceqq_u8(bytes, first)) & kOneBitPerByte;
}

// Which of `count` (1 to 16) positions from `at` hold the first byte: 8 + 8
// bytes or 4 + 4, the second half shifted onto its own positions (those
// both hold set their bit twice); fewer than 4 positions from 4 bytes where
// the text holds them (`span` bytes from `at`), else a byte at a time.
[[gnu::always_inline]] inline std::uint64_t fewMatches(const char* at, std::size_t count,
                                                       std::size_t span, char firstByte) noexcept {
  const uint8x16_t first = vdupq_n_u8(static_cast<std::uint8_t>(firstByte));
  if (count >= 8) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(at);
    const std::uint64_t hits =
        lanesMatching(vcombine_u8(vld1_u8(bytes), vld1_u8(bytes + count - 8)), first);
    return (hits & 0xffff'ffff) | (hits >> 32) << kBitsPerByte * (count - 8);
  }
  // The upper lanes hold zeros, which would match a zero first byte.
  if (count >= 4) {
    const std::uint64_t both = std::uint64_t{detail::loadWord<std::uint32_t>(at)} |
                               std::uint64_t{detail::loadWord<std::uint32_t>(at + count - 4)} << 32;
    const std::uint64_t hits =
        lanesMatching(vcombine_u8(vcreate_u8(both), vdup_n_u8(0)), first) & 0xffff'ffff;
    return (hits & 0xffff) | (hits >> 16) << kBitsPerByte * (count - 4);
  }
  if (span >= 4) {
    const std::uint64_t hits = lanesMatching(
        vcombine_u8(vcreate_u8(detail::loadWord<std::uint32_t>(at)), vdup_n_u8(0)), first);
    return hits & ((std::uint64_t{1} << kBitsPerByte * count) - 1);
  }
  std::uint64_t mask = 0;
  for (std::size_t k = 0; k < count; ++k)
    mask |= std::uint64_t{at[k] == firstByte} << (kBitsPerByte * k + kBitsPerByte - 1);
  return mask;
}

// Two bits a position, for 32 positions in one mask.
constexpr std::size_t kBitsPerPair = 2;

// The lanes of two compares in one mask, 2 bits each: lane k of `head` at
// bit 2k + 1, lane k of `tail` at bit 2(16 + k) + 1. Narrowed to 4 bits a
// position as nibbleMask does, each 16-bit lane holds 4 positions; of each
// only bit 3 or 5 of its byte is kept, the upper pair shifted down onto bits
// 7 and 9, and a narrowing by 2 keeps bits 2 to 9 of each lane: 5
// instructions and one mask to walk, where nibble masks would make two,
// each walk with its own copy of the checks.
[[gnu::always_inline]] inline std::uint64_t pairMask(uint8x16_t head, uint8x16_t tail) noexcept {
  const uint8x16_t nibbles =
      vshrn_high_n_u16(vshrn_n_u16(vreinterpretq_u16_u8(head), 4), vreinterpretq_u16_u8(tail), 4);
  const uint16x8_t kept = vandq_u16(vreinterpretq_u16_u8(nibbles), vdupq_n_u16(0x2828));
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vsraq_n_u16(kept, kept, 4), 2)), 0);
}

// A substring of 16 to 32 bytes as its first 16 and its last 16.
struct BlockPairKey {
  uint8x16_t head, tail;
  std::size_t tailAt;
  [[gnu::always_inline]] BlockPairKey(const char* piece, std::size_t size) noexcept
      : head(loadBlock(piece)), tail(loadBlock(piece + size - 16)), tailAt(size - 16) {}
  [[gnu::always_inline]] bool operator()(const char* at) const noexcept {
    return vmaxvq_u8(vorrq_u8(veorq_u8(loadBlock(at), head),
                              veorq_u8(loadBlock(at + tailAt), tail))) == 0;
  }
};

// The most bytes the checks of a text with few positions take.
constexpr std::size_t kShortSubMax = 32;

// The first candidate of `mask` (positions base + k, kBits bits each; at
// least one) where the whole substring of 1 to kShortSubMax bytes matches,
// 1-based, or 0.
template <std::size_t kBits>
[[gnu::always_inline]] inline int shortMatch(std::uint64_t mask, const char* text, std::size_t base,
                                             const char* subStr, std::size_t size) noexcept {
  using detail::WordPairKey;
  if (size >= 16) return firstMatch<kBits>(mask, text, base, BlockPairKey(subStr, size));
  if (size >= 8)
    return firstMatch<kBits>(mask, text, base, WordPairKey<std::uint64_t>(subStr, size));
  if (size >= 4)
    return firstMatch<kBits>(mask, text, base, WordPairKey<std::uint32_t>(subStr, size));
  if (size >= 2)
    return firstMatch<kBits>(mask, text, base, WordPairKey<std::uint16_t>(subStr, size));
  // One byte, which the mask has matched already.
  return static_cast<int>(base + static_cast<std::size_t>(std::countr_zero(mask)) / kBits + 1);
}

// 33 to 64 positions from `at` (text + from): blocks at 0, 16, count - 32
// and count - 16, every one inside the positions. The first two make the
// mask of positions 0 to 31, the last two that of count - 32 to count - 1,
// without those the first holds, and the second is walked only where the
// first has no match.
[[gnu::always_inline]] inline int morePositions(std::size_t lenSub, const char* sub,
                                                std::size_t count, std::size_t from,
                                                const char* text) noexcept {
  const char* const at = text + from;
  const uint8x16_t first = vdupq_n_u8(static_cast<std::uint8_t>(sub[0]));
  const uint8x16_t e0 = vceqq_u8(loadBlock(at), first);
  const uint8x16_t e1 = vceqq_u8(loadBlock(at + kWidth), first);
  const uint8x16_t e2 = vceqq_u8(loadBlock(at + count - 2 * kWidth), first);
  const uint8x16_t e3 = vceqq_u8(loadBlock(at + count - kWidth), first);
  // Most searches end here: one test for all four blocks.
  if (nibbleMask(vorrq_u8(vorrq_u8(e0, e1), vorrq_u8(e2, e3))) == 0) return 0;
  if (const std::uint64_t head = pairMask(e0, e1); head != 0)
    if (const int found = shortMatch<kBitsPerPair>(head, text, from, sub, lenSub)) return found;
  // The first 64 - count (0 to 31) of the last two blocks' positions are the
  // first two's.
  const std::uint64_t tail = pairMask(e2, e3) & (~0ull << kBitsPerPair * (4 * kWidth - count));
  if (tail == 0) return 0;
  return shortMatch<kBitsPerPair>(tail, text, from + count - 2 * kWidth, sub, lenSub);
}

// The search itself, a function of its own so that the entry's other paths
// keep their registers. 17 to 32 positions take two blocks, the first 16
// and the last 16, in one mask of 2 bits a position.
[[gnu::noinline]] int fewPositions(std::size_t lenSub, const char* sub, std::size_t count,
                                   std::size_t from, const char* text) noexcept {
  const char* const at = text + from;
  if (count > kWidth) {
    // Tested inside, so that a text of 16 positions or fewer, the most
    // common, takes one test here, not two.
    if (count > 2 * kWidth) return morePositions(lenSub, sub, count, from, text);
    const uint8x16_t first = vdupq_n_u8(static_cast<std::uint8_t>(sub[0]));
    const uint8x16_t head = vceqq_u8(loadBlock(at), first);
    const uint8x16_t tail = vceqq_u8(loadBlock(at + count - kWidth), first);
    // The mask waits for a candidate, so that a search without one makes a
    // single narrowing.
    if (nibbleMask(vorrq_u8(head, tail)) == 0) return 0;
    // The tail's positions moved onto their own; those both blocks hold set
    // their bit twice.
    const std::uint64_t both = pairMask(head, tail);
    const std::uint64_t mask =
        (both & 0xffff'ffff) | ((both >> 32) << kBitsPerPair * (count - kWidth));
    return shortMatch<kBitsPerPair>(mask, text, from, sub, lenSub);
  }
  const std::uint64_t mask = fewMatches(at, count, count + lenSub - 1, sub[0]);
  if (mask == 0) return 0;
  return shortMatch<kBitsPerByte>(mask, text, from, sub, lenSub);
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
  if (last - from < 4 * kWidth && subStr.size() <= kShortSubMax)
    return fewPositions(subStr.size(), subStr.data(), last - from + 1, from, s.data());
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
