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

#include "search/contract.h"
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

// Advanced SIMD's 16-byte blocks, for the checks made of them: the same
// interface as rest_match.h's Sse2Blocks, with this kernel's instructions.
struct NeonBlocks {
  using Vector = uint8x16_t;
  [[gnu::always_inline]] static Vector load(const char* at) noexcept { return loadBlock(at); }
  [[gnu::always_inline]] static bool same(Vector a, Vector b) noexcept { return sameBlock(a, b); }
  [[gnu::always_inline]] static bool bothSame(Vector a, Vector b, Vector c, Vector d) noexcept {
    return vmaxvq_u8(vorrq_u8(veorq_u8(a, b), veorq_u8(c, d))) == 0;
  }
};

using BlockPairKey = detail::BlockPairKeyOf<NeonBlocks>;
using BlockPairRest = detail::BlockPairRestOf<NeonBlocks>;
using LongRest = detail::LongRestOf<NeonBlocks>;

// One bit a position for the 64 positions of four compared blocks, in their
// order: each lane keeps its own bit of its byte, and three pairwise adds
// gather the 8 bytes of a 64-bit mask.
[[gnu::always_inline]] inline std::uint64_t bitMask(uint8x16_t b0, uint8x16_t b1, uint8x16_t b2,
                                                    uint8x16_t b3) noexcept {
  const uint8x16_t bits = vreinterpretq_u8_u64(vdupq_n_u64(0x8040'2010'0804'0201));
  const uint8x16_t low = vpaddq_u8(vandq_u8(b0, bits), vandq_u8(b1, bits));
  const uint8x16_t high = vpaddq_u8(vandq_u8(b2, bits), vandq_u8(b3, bits));
  const uint8x16_t both = vpaddq_u8(low, high);
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(both, both)), 0);
}

// The byte of the substring that the candidates of a step are filtered with
// before any is checked in full. None at first (offset 0, the first byte,
// which every candidate holds): where candidates are few, as in most
// searches, the filter costs more than the checks it spares. Once more than
// kMissesUnfiltered candidates have failed, the filter takes the substring's
// last byte; where too many still pass it only to fail, its second, then
// one in the middle, and round again. Which byte of a substring is rare in a
// text only the text tells: in English " zymurgy" and "ebullient" have a
// common pair at their ends (a blank ... 'y', 'e' ... 't') and a rare one
// at their start, while "thixotropic" starts with the most common pair of
// all. What is counted is the candidates checked in full that failed,
// against the positions scanned since the byte was taken.
struct Filter {
  static constexpr std::size_t kMissesUnfiltered = 2;
  // With a filter byte, one failed candidate per 512 positions is allowed,
  // after the first 4.
  static constexpr std::size_t kPositionsPerMiss = 512;
  static constexpr std::size_t kMissesAllowed = 4;
  uint8x16_t byte;
  std::size_t at = 0;
  std::size_t misses = 0;
  const char* since;
  [[gnu::always_inline]] Filter(uint8x16_t first, const char* start) noexcept
      : byte(first), since(start) {}
  // The next filter byte, from the step at `step` on: the last byte, then
  // the second, then the middle one (which differs from both from 4 bytes
  // on; a substring of 2 has one byte to take).
  [[gnu::always_inline]] void next(const char* step, const char* subStr,
                                   std::size_t size) noexcept {
    at = at == size - 1 ? 1 : at == 1 && size >= 4 ? size / 2 : size - 1;
    byte = vdupq_n_u8(static_cast<std::uint8_t>(subStr[at]));
    misses = 0;
    since = step;
  }
  // After a step whose candidates all failed the filter byte at `step`.
  [[gnu::always_inline]] void failed(const char* step, const char* subStr,
                                     std::size_t size) noexcept {
    if (misses * kPositionsPerMiss >
        static_cast<std::size_t>(step - since) + kMissesAllowed * kPositionsPerMiss) [[unlikely]]
      next(step, subStr, size);
  }
};

// The candidates of `hits` (kBlocks compared blocks from `step`) but the
// first `seen`, checked in full, lowest first: the 1-based position of the
// first that matches, 0 where none does, or -1 once `misses` has passed
// `maxMisses`.
template <std::size_t kBlocks, class Rest>
[[gnu::always_inline]] inline int walk(const uint8x16_t (&hits)[kBlocks], const char* step,
                                       const char* text, std::size_t seen, std::size_t& misses,
                                       std::size_t maxMisses, const Rest& rest) noexcept {
#pragma GCC unroll 2
  for (std::size_t q = 0; q < kBlocks / 4; ++q) {
    std::uint64_t mask = bitMask(hits[4 * q], hits[4 * q + 1], hits[4 * q + 2], hits[4 * q + 3]);
    const std::size_t skip = seen > 64 * q ? seen - 64 * q : 0;
    mask &= skip >= 64 ? 0 : ~0ull << skip;
    const char* const block = step + 64 * q;
    while (mask != 0) {
      const char* at = block + std::countr_zero(mask);
      mask &= mask - 1;
      if (rest(at)) return static_cast<int>(at - text + 1);
      if (++misses > maxMisses) return -1;
    }
  }
  return 0;
}

// Positions step .. step + 16 * kBlocks - 1 of the text: every one compared
// with `first`; where none matches, that is all. Otherwise, once the filter
// has a byte, the candidates of all the blocks side by side: the text at
// the filter byte's offset compared with it, ANDed with the candidates, so
// that only those that match there too are walked and checked in full. The
// first `seen` positions, which an earlier step tried, are dropped. The
// filter byte is one of the substring's, so no load passes the text's end.
// Returns the 1-based position of the first match, or 0.
template <std::size_t kBlocks, class Rest>
[[gnu::always_inline]] inline int stepMatch(const char* step, const char* text, std::size_t seen,
                                            uint8x16_t first, Filter& filter, const char* subStr,
                                            std::size_t lenSub, const Rest& rest) noexcept {
  static_assert(kBlocks % 4 == 0);
  constexpr auto kAnyMisses = static_cast<std::size_t>(-1);
  uint8x16_t hits[kBlocks];
#pragma GCC unroll 8
  for (std::size_t k = 0; k < kBlocks; ++k) hits[k] = vceqq_u8(loadBlock(step + kWidth * k), first);
  uint8x16_t any = hits[0];
#pragma GCC unroll 8
  for (std::size_t k = 1; k < kBlocks; ++k) any = vorrq_u8(any, hits[k]);
  if (nibbleMask(any) == 0) [[likely]]
    return 0;
  // A one-byte substring has matched already.
  if constexpr (std::is_same_v<Rest, detail::NoRest>)
    return walk(hits, step, text, seen, filter.misses, kAnyMisses, rest);
  if (filter.at == 0) {
    const int found = walk(hits, step, text, seen, filter.misses, Filter::kMissesUnfiltered, rest);
    if (found >= 0) return found;
    // The candidates of this step again, filtered: those that failed fail
    // again, so the first to match is still the first.
    filter.next(step, subStr, lenSub);
  }
  const char* const filtered = step + filter.at;
#pragma GCC unroll 8
  for (std::size_t k = 0; k < kBlocks; ++k)
    hits[k] = vandq_u8(hits[k], vceqq_u8(loadBlock(filtered + kWidth * k), filter.byte));
  any = hits[0];
#pragma GCC unroll 8
  for (std::size_t k = 1; k < kBlocks; ++k) any = vorrq_u8(any, hits[k]);
  if (nibbleMask(any) == 0) return 0;
  if (const int found = walk(hits, step, text, seen, filter.misses, kAnyMisses, rest)) return found;
  filter.failed(step, subStr, lenSub);
  return 0;
}

// Positions from..last of text[0, n); every position compared with `first`
// once, the rest of the substring only where it matched. One copy per kind of
// candidate check, not inlined into the entry, as in the x86-64 kernels.
template <class Rest>
struct Long {
  [[POSBENCH_NO_IPA]] static int run(std::size_t lenSub, const char* subStr, std::size_t n,
                                     const char* text, std::size_t from,
                                     std::size_t last) noexcept {
    // A text the short path does not take: more than 64 positions or a
    // substring of more than 32 bytes (which leaves a full block).
    POSBENCH_EXPECT(from <= last && last + lenSub <= n && n >= kWidth);
    const Rest rest(subStr, lenSub);
    const uint8x16_t first = vdupq_n_u8(static_cast<std::uint8_t>(subStr[0]));
    // 128 positions a step, or 64 where the text has fewer than 128; the
    // positions past the last full step are those of one more step that
    // ends on the last position, less the ones already tried. Unaligned:
    // AArch64 loads need no alignment, and the set-up of an aligned loop
    // is a cost every search pays, while what it saves (loads that split
    // cache lines) is not seen by instruction counts.
    if (last - from >= 8 * kWidth - 1)
      return steps<8>(text, from, last, first, subStr, lenSub, rest);
    if (last - from >= 4 * kWidth - 1)
      return steps<4>(text, from, last, first, subStr, lenSub, rest);
    // The entry takes every text of 64 positions or fewer whose substring
    // is 32 bytes or fewer, so a text here holds more than 32 bytes: a full
    // block fits, with no test of the length.
    std::size_t at = from;
    for (; at + kWidth - 1 <= last; at += kWidth)
      if (const int found = firstMatch<kBitsPerByte>(matchesAt(text + at, first), text, at, rest))
        return found;
    if (at > last) return 0;
    // Fewer than 16 positions left: one block that ends on the text's last
    // byte (a full load from `at` would pass the end), trimmed at both sides.
    const std::size_t base = std::min(at, n - kWidth);
    const std::uint64_t mask = matchesAt(text + base, first) &
                               (~0ull << kBitsPerByte * (at - base)) &
                               (~0ull >> (60 - kBitsPerByte * (last - base)));
    return firstMatch<kBitsPerByte>(mask, text, base, rest);
  }

  // At least 16 * kBlocks positions, from..last.
  template <std::size_t kBlocks>
  [[gnu::always_inline]] static int steps(const char* text, std::size_t from, std::size_t last,
                                          uint8x16_t first, const char* subStr, std::size_t lenSub,
                                          const Rest& rest) noexcept {
    constexpr std::size_t kStep = kWidth * kBlocks;
    const char* const stop = text + (last - (kStep - 1));
    const char* step = text + from;
    Filter filter(first, step);
    for (; step <= stop; step += kStep)
      if (const int found = stepMatch<kBlocks>(step, text, 0, first, filter, subStr, lenSub, rest))
        return found;
    if (step == stop + kStep) return 0;
    return stepMatch<kBlocks>(stop, text, static_cast<std::size_t>(step - stop), first, filter,
                              subStr, lenSub, rest);
  }
};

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

// The packed keys of 2 to 7 bytes and the walk that clears a candidate's
// bit only once it failed, shared with the x86-64 kernels.
using detail::keyMatch;
using detail::PackedPairKey;

// The most bytes the checks of a text with few positions take.
constexpr std::size_t kShortSubMax = 32;

// The first candidate of `mask` (positions base + k, kBits bits each; at
// least one) where the whole substring of 1 to kShortSubMax bytes matches,
// 1-based, or 0. Two tests pick the check for every length from 2 on.
template <std::size_t kBits>
[[gnu::always_inline]] inline int shortMatch(std::uint64_t mask, const char* text, std::size_t base,
                                             const char* subStr, std::size_t size) noexcept {
  if (size >= 8) {
    if (size >= 16) return keyMatch<kBits>(mask, text, base, BlockPairKey(subStr, size));
    return keyMatch<kBits>(mask, text, base, detail::WordPairKey<std::uint64_t>(subStr, size));
  }
  if (size >= 4)
    return keyMatch<kBits>(mask, text, base,
                           PackedPairKey<std::uint32_t, std::uint64_t>(subStr, size));
  if (size >= 2)
    return keyMatch<kBits>(mask, text, base,
                           PackedPairKey<std::uint16_t, std::uint32_t>(subStr, size));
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
                                   const char* text, std::size_t from) noexcept {
  POSBENCH_EXPECT(count >= 1 && count <= 4 * kWidth && lenSub >= 1 && lenSub <= kShortSubMax);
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

// A text of more than 64 positions, or a substring of more than 32 bytes:
// the scan for its check. A function of its own, which the entry jumps to
// with the parameters where it received them, as it does to fewPositions:
// with the pick inline, GCC copied the entry's four parameters to other
// registers and back on every path, 6 instructions more for a short text.
[[POSBENCH_NO_IPA]] int longPositions(std::size_t lenSub, const char* sub, std::size_t n,
                                      const char* text, std::size_t from,
                                      std::size_t last) noexcept {
  return detail::withRestFor<BlockPairRest, LongRest>(
      lenSub, detail::RunScan<Long>{lenSub, sub, n, text, from, last});
}

#undef POSBENCH_NO_IPA

// Both entries inline this, so that findNeon has the offset's checks folded
// away at every optimisation level, not a jump to findFromNeon at -O2.
[[gnu::always_inline]] inline int searchFrom(std::string_view subStr, std::string_view s,
                                             int offset) noexcept {
  std::size_t from = 0, last = 0;
  if (!detail::startsToTry(subStr.size(), s.size(), offset, from, last)) return 0;
  if (last - from < 4 * kWidth && subStr.size() <= kShortSubMax)
    return fewPositions(subStr.size(), subStr.data(), last - from + 1, s.data(), from);
  return longPositions(subStr.size(), subStr.data(), s.size(), s.data(), from, last);
}

}  // namespace

// The two entries of every kernel, as in find_sse2.cpp: each file is built
// for its own architecture alone, so each defines its own.
int findFromNeon(std::string_view subStr, std::string_view s, int offset) noexcept {
  return searchFrom(subStr, s, offset);
}

int findNeon(std::string_view subStr, std::string_view s) noexcept {
  return searchFrom(subStr, s, 1);
}

}  // namespace posbench::search

#endif  // defined(__aarch64__)
