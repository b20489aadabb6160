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
// order: each lane keeps its own bit of its byte, and pairwise adds gather
// the bytes of each 8 lanes into one. gatheredQuad leaves them in the 16
// bytes of a vector, positions 0-31 in its lower half.
constexpr std::uint64_t kLaneBits = 0x8040'2010'0804'0201;
[[gnu::always_inline]] inline uint8x16_t gatheredQuad(uint8x16x4_t q) noexcept {
  const uint8x16_t bits = vreinterpretq_u8_u64(vdupq_n_u64(kLaneBits));
  return vpaddq_u8(vpaddq_u8(vandq_u8(q.val[0], bits), vandq_u8(q.val[1], bits)),
                   vpaddq_u8(vandq_u8(q.val[2], bits), vandq_u8(q.val[3], bits)));
}
[[gnu::always_inline]] inline std::uint64_t bitMask(uint8x16x4_t q) noexcept {
  const uint8x16_t both = gatheredQuad(q);
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(both, both)), 0);
}
// The same for two sets of four, the first's mask in lane 0, the second's in
// lane 1: one pairwise add fewer than two bitMasks, and one register of bits.
[[gnu::always_inline]] inline uint64x2_t bitMasks(uint8x16x4_t a, uint8x16x4_t b) noexcept {
  return vreinterpretq_u64_u8(vpaddq_u8(gatheredQuad(a), gatheredQuad(b)));
}

// The 64 bytes from `at` in four registers, with one instruction (LD1 of
// four registers), where four loads of a block take four.
[[gnu::always_inline]] inline uint8x16x4_t loadQuad(const char* at) noexcept {
  return vld1q_u8_x4(reinterpret_cast<const std::uint8_t*>(at));
}

// The lanes of four blocks that hold `byte`, ANDed with `hits` where given.
[[gnu::always_inline]] inline uint8x16x4_t quadEqual(uint8x16x4_t bytes, uint8x16_t byte) noexcept {
  return {{vceqq_u8(bytes.val[0], byte), vceqq_u8(bytes.val[1], byte), vceqq_u8(bytes.val[2], byte),
           vceqq_u8(bytes.val[3], byte)}};
}
[[gnu::always_inline]] inline uint8x16x4_t quadAnd(uint8x16x4_t a, uint8x16x4_t b) noexcept {
  return {{vandq_u8(a.val[0], b.val[0]), vandq_u8(a.val[1], b.val[1]), vandq_u8(a.val[2], b.val[2]),
           vandq_u8(a.val[3], b.val[3])}};
}

// The sift's second compare (see detail::kFailuresBeforeSift), for 64
// positions at a time: the lanes of their first-byte compare where the
// substring's last byte (keepLast) and its middle one (size / 2, keepMiddle)
// match as well. kBytes 2 compares both, 1 the last alone, 0 neither.
template <int kBytes>
struct NeonSiftBytesOf {
  static constexpr int kSiftBytes = kBytes;
  uint8x16_t last, middle;
  std::size_t lastAt, middleAt;
  [[gnu::always_inline]] NeonSiftBytesOf(const char* subStr, std::size_t size) noexcept
      : last(vdupq_n_u8(static_cast<std::uint8_t>(subStr[size - 1]))),
        middle(vdupq_n_u8(static_cast<std::uint8_t>(subStr[size / 2]))),
        lastAt(size - 1),
        middleAt(size / 2) {}
  [[gnu::always_inline]] uint8x16x4_t keepLast(const char* at, uint8x16x4_t hits) const noexcept {
    return quadAnd(hits, quadEqual(loadQuad(at + lastAt), last));
  }
  [[gnu::always_inline]] uint8x16x4_t keepMiddle(const char* at, uint8x16x4_t hits) const noexcept {
    return quadAnd(hits, quadEqual(loadQuad(at + middleAt), middle));
  }
};

// Advanced SIMD's vector operations for the long scan (skeleton/long_scan.inc
// says what each is for): 16-byte compares, four to each 64 positions of a
// step, loaded by one instruction and gathered into a bit a position
// (bitMask) only where a step holds a candidate. The head is one block, its
// mask narrowed to 4 bits a position (nibbleMask), one instruction where
// bitMask takes several. kGroupsOf 64-position groups a step.
template <std::size_t kGroupsOf>
struct NeonOpsOf {
  static constexpr std::size_t kHead = kWidth;
  static constexpr std::size_t kHeadWidth = kWidth;
  static constexpr std::size_t kHeadBitsPerPosition = kBitsPerByte;
  static constexpr std::size_t kGroups = kGroupsOf;
  static constexpr std::size_t kStep = 64 * kGroups;
  // Aligned steps, whose loads never cross a cache line, as on x86-64.
  static constexpr std::size_t kAlign = kWidth;
  // No prefetch: the hardware's runs far enough ahead of 16-byte loads.
  static constexpr std::size_t kPrefetchFrom = ~std::size_t{0};
  // The last step overlaps the one before it: NEON has no masked loads.
  static constexpr bool kSiftTestsFirst = true;
  static constexpr bool kWalkReloads = false;

  using Needle = uint8x16_t;
  using HeadNeedle = uint8x16_t;
  // The compares of each group's four blocks.
  struct Hits {
    uint8x16x4_t e[kGroups];
  };
  template <int kBytes>
  using SiftBytesOf = NeonSiftBytesOf<kBytes>;
  template <class Rest>
  using PlainCheck = Rest;

  [[gnu::always_inline]] static Needle needle(char byte) noexcept {
    return vdupq_n_u8(static_cast<std::uint8_t>(byte));
  }
  [[gnu::always_inline]] static HeadNeedle headNeedle(char byte) noexcept { return needle(byte); }
  [[gnu::always_inline]] static std::uint64_t headMatches(const char* at,
                                                          uint8x16_t first) noexcept {
    return matchesAt(at, first);
  }
  template <bool>
  [[gnu::always_inline]] static Hits compare(const char* step, uint8x16_t first) noexcept {
    Hits hits;
#pragma GCC unroll 4
    for (std::size_t k = 0; k < kGroups; ++k) hits.e[k] = quadEqual(loadQuad(step + 64 * k), first);
    return hits;
  }
  [[gnu::always_inline]] static bool any(const Hits& hits) noexcept {
    uint8x16_t any = vorrq_u8(vorrq_u8(hits.e[0].val[0], hits.e[0].val[1]),
                              vorrq_u8(hits.e[0].val[2], hits.e[0].val[3]));
#pragma GCC unroll 4
    for (std::size_t k = 1; k < kGroups; ++k)
      any = vorrq_u8(any, vorrq_u8(vorrq_u8(hits.e[k].val[0], hits.e[k].val[1]),
                                   vorrq_u8(hits.e[k].val[2], hits.e[k].val[3])));
    return nibbleMask(any) != 0;
  }
  // Groups in pairs: the walk of a step's second group follows that of its
  // first, which has gathered both (the compiler computes them once).
  template <std::size_t k>
  [[gnu::always_inline]] static std::uint64_t group(const Hits& hits) noexcept {
    if constexpr (kGroups == 1) {
      return bitMask(hits.e[0]);
    } else {
      return vgetq_lane_u64(bitMasks(hits.e[k & ~std::size_t{1}], hits.e[k | 1]), k & 1);
    }
  }
  // The candidates the sift keeps, and whether there are any: the middle
  // byte is compared only where some candidates hold the last one too, which
  // in a text of a common first byte most steps' candidates do not.
  struct Kept {
    Hits hits;
    bool some;
  };
  [[gnu::always_inline]] static bool any(const Kept& kept) noexcept {
    return kept.some;
  }
  template <std::size_t k>
  [[gnu::always_inline]] static std::uint64_t group(const Kept& kept) noexcept {
    return group<k>(kept.hits);
  }
  template <class SiftBytes>
  [[gnu::always_inline]] static auto keep(const char* step, const Hits& hits,
                                          const SiftBytes& sift) noexcept {
    // With no byte to sift by, the hits themselves, whose test the compiler
    // has made already.
    if constexpr (SiftBytes::kSiftBytes == 0) {
      return hits;
    } else {
      Kept kept;
#pragma GCC unroll 4
      for (std::size_t k = 0; k < kGroups; ++k)
        kept.hits.e[k] = sift.keepLast(step + 64 * k, hits.e[k]);
      kept.some = any(kept.hits);
      if (SiftBytes::kSiftBytes == 1 || !kept.some) return kept;
#pragma GCC unroll 4
      for (std::size_t k = 0; k < kGroups; ++k)
        kept.hits.e[k] = sift.keepMiddle(step + 64 * k, kept.hits.e[k]);
      kept.some = any(kept.hits);
      return kept;
    }
  }
};

#define POSBENCH_SCAN_TARGET
#include "search/skeleton/long_scan.inc"
#undef POSBENCH_SCAN_TARGET

// 128 positions a step: one branch, one loop's test and one mask test for
// twice the positions. A text of 64 to 127 positions takes steps of 64.
using NeonOps = NeonOpsOf<2>;
using Scan = LongScan<NeonOps>;
using HalfScan = LongScan<NeonOpsOf<1>>;

// Fewer positions than a step, which only a substring of more than 32 bytes
// (too long for the short paths) brings here: the text then holds more than
// 32 bytes, so a full block fits with no test of the length. Blocks of 16
// from `from`, then one that ends on the text's last byte (a full load from
// `at` would pass the end), trimmed at both sides.
template <class Rest>
struct FewerThanStep {
  [[POSBENCH_NO_IPA]] static int run(std::size_t lenSub, const char* subStr, std::size_t n,
                                     const char* text, std::size_t from,
                                     std::size_t last) noexcept {
    POSBENCH_EXPECT(from <= last && last - from < NeonOpsOf<1>::kStep - 1 && last + lenSub <= n &&
                    lenSub > 2 * kWidth);
    const Rest rest(subStr, lenSub);
    const uint8x16_t first = NeonOps::needle(subStr[0]);
    std::size_t at = from;
    for (; at + kWidth - 1 <= last; at += kWidth)
      if (const int found = firstMatch<kBitsPerByte>(matchesAt(text + at, first), text, at, rest))
        return found;
    if (at > last) return 0;
    const std::size_t base = std::min(at, n - kWidth);
    const std::uint64_t mask = matchesAt(text + base, first) &
                               (~0ull << kBitsPerByte * (at - base)) &
                               (~0ull >> (60 - kBitsPerByte * (last - base)));
    return firstMatch<kBitsPerByte>(mask, text, base, rest);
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
// the scan for its check, with steps of 128 positions or, on fewer than
// that, of 64; for a substring that long on fewer than 64, the blocks of
// FewerThanStep (its check, with 32 bytes or more after the first, is one
// of two). A function of its own,
// which the entry jumps to with the parameters where it received them, as
// it does to fewPositions: with the pick inline, GCC copied the entry's four
// parameters to other registers and back on every path, 6 instructions more
// for a short text.
[[POSBENCH_NO_IPA]] int longPositions(std::size_t lenSub, const char* sub, std::size_t n,
                                      const char* text, std::size_t from,
                                      std::size_t last) noexcept {
  if (last - from < NeonOps::kStep - 1) [[unlikely]] {
    if (last - from < NeonOpsOf<1>::kStep - 1) {
      if (lenSub - 1 <= 2 * kWidth)
        return FewerThanStep<BlockPairRest>::run(lenSub, sub, n, text, from, last);
      return FewerThanStep<LongRest>::run(lenSub, sub, n, text, from, last);
    }
    return detail::withRestFor<BlockPairRest, LongRest>(
        lenSub, detail::RunScan<HalfScan::Scan>{lenSub, sub, n, text, from, last});
  }
  return detail::withRestFor<BlockPairRest, LongRest>(
      lenSub, detail::RunScan<Scan::Scan>{lenSub, sub, n, text, from, last});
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
