#pragma once

// The candidate checks that use SSE2, for the x86-64 kernels (baseline x86-64
// only, SSE2 at most: the AVX2 kernel inlines them as well), together with
// the portable ones every kernel shares.

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "search/contract.h"
#include "search/rest_match_portable.h"

namespace posbench::search::detail {

[[gnu::always_inline]] inline bool sameBlock(__m128i a, __m128i b) noexcept {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) == 0xffff;
}

[[gnu::always_inline]] inline __m128i loadBlock(const char* at) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The cache line `ahead` bytes past `at` asked for, by a long scan's loop
// (each kernel's facade says which loops, and how far ahead). A hint only,
// which never faults, so a line past the text's end costs nothing; the
// address is formed as an integer, not as a pointer past the text.
[[gnu::always_inline]] inline void prefetchAhead(const char* at, std::uintptr_t ahead) noexcept {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(at) + ahead),
               _MM_HINT_T0);
}

// The sift, the second compare of a block's candidates: once the first byte's compare
// has found some in a block, the substring's last byte and its middle one
// (size / 2) are compared for all of them at once, and only those where both
// match too are walked and checked whole. Where the first byte is common (a
// blank, an `e`, a text of one byte over and over) most candidates of a
// block fail there: three compares for the lot instead of a check each. Two
// bytes rather than one, since no one byte serves every text: the last
// alone leaves an `e`...`t` pair common in English ("ebullient"), the second
// alone "th", the middle alone a text of `a` and "aaaaaaab" (the figures
// are in bench/RESULTS.md, "Why the kernels are shaped as they are"). The text at
// block + offset holds the block's positions' bytes at that offset, so a
// block whose positions all lie at or below the last start stays inside the
// text. A two-byte substring has one byte to compare (kBytes 1), a one-byte
// one none (0), which keeps every candidate.
template <int kBytes>
struct Sse2SiftBytesOf {
  __m128i last, middle;
  std::size_t lastAt, middleAt;
  [[gnu::always_inline]] Sse2SiftBytesOf(const char* subStr, std::size_t size) noexcept
      : last(_mm_set1_epi8(subStr[size - 1])),
        middle(_mm_set1_epi8(subStr[size / 2])),
        lastAt(size - 1),
        middleAt(size / 2) {}
  // The lanes of `hits`, the first byte's compare of the block at `block`,
  // whose sift bytes (last and middle) match as well.
  [[gnu::always_inline]] __m128i keep(const char* block, __m128i hits) const noexcept {
    if (kBytes == 0) return hits;
    const __m128i kept = _mm_and_si128(hits, _mm_cmpeq_epi8(loadBlock(block + lastAt), last));
    if (kBytes == 1) return kept;
    return _mm_and_si128(kept, _mm_cmpeq_epi8(loadBlock(block + middleAt), middle));
  }
};
// SSE2's 16-byte blocks, for the checks made of them.
struct Sse2Blocks {
  using Vector = __m128i;
  [[gnu::always_inline]] static Vector load(const char* at) noexcept { return loadBlock(at); }
  [[gnu::always_inline]] static bool same(Vector a, Vector b) noexcept { return sameBlock(a, b); }
  [[gnu::always_inline]] static bool bothSame(Vector a, Vector b, Vector c, Vector d) noexcept {
    return _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(c, d))) == 0xffff;
  }
};
using BlockPairKey = BlockPairKeyOf<Sse2Blocks>;

// A search with few positions to try (32 or fewer, from..last; 64 on SSE2)
// takes neither the scan for the first byte nor the candidate check by whole
// blocks, which could pass the end of a short text. Both load their piece
// twice instead, overlapping, in a way fixed by its length alone: the first
// and the last 16 bytes, 8 or 4, and below that one 4-byte load where the
// text holds it, else a byte at a time. Two pieces of one length
// then hold the same bytes exactly where their loads do, and one compare
// checks a whole candidate. Every position loaded is one to try, so no mask
// needs trimming, and a search without the first byte ends before any pick
// of a check by the substring's length, with no call and no byte loop.

// The positions of the 16-byte block at `at` that hold `first`, one bit each.
[[gnu::always_inline]] inline std::uint64_t blockMatches(const char* at, __m128i first) noexcept {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(loadBlock(at), first)));
}

// The first byte in every lane, for fewMatches. SSE2 has no byte broadcast:
// _mm_set1_epi8 takes four instructions there, a multiply and a shuffle
// three, and the low four lanes alone two. A kernel whose target has one
// (AVX2's vpbroadcastb) gives SplatBySet instead.
struct SplatByMultiply {
  [[gnu::always_inline]] static __m128i low4(char firstByte) noexcept {
    return _mm_cvtsi32_si128(static_cast<int>(static_cast<std::uint8_t>(firstByte) * 0x01010101u));
  }
  [[gnu::always_inline]] static __m128i all(char firstByte) noexcept {
    return _mm_shuffle_epi32(low4(firstByte), 0);
  }
};
struct SplatBySet {
  [[gnu::always_inline]] static __m128i low4(char firstByte) noexcept {
    return _mm_set1_epi8(firstByte);
  }
  [[gnu::always_inline]] static __m128i all(char firstByte) noexcept {
    return _mm_set1_epi8(firstByte);
  }
};

// `mask`, which the caller knows to be other than 0 (a fold of two loads'
// compares, one of which holds a match, with shifts that lose no bit), told
// to the compiler, so that a caller's test of fewMatches' mask for 0 goes
// only where no compare has tested it already.
[[gnu::always_inline]] inline std::uint64_t nonZero(std::uint64_t mask) noexcept {
  POSBENCH_EXPECT(mask != 0);
  if (mask == 0) __builtin_unreachable();
  return mask;
}

// Which of the `count` positions from `at` hold `firstByte`, one bit each (1
// to 32 positions, or to 64 where kUpTo64); a position both loads hold sets
// its bit twice. The text holds `span` bytes from `at`: the positions and the
// last one's rest. The branches go by size as a tree, two or three compares
// to any class, and each class tests its raw compare for no match before
// folding the two loads into one mask, so that a search without the first
// byte returns without the fold.
template <bool kUpTo64, class Splat>
[[gnu::always_inline]] inline std::uint64_t fewMatches(const char* at, std::size_t count,
                                                       std::size_t span, char firstByte) noexcept {
  POSBENCH_EXPECT(count >= 1 && count <= (kUpTo64 ? 64 : 32) && span >= count);
  if (count >= 8) {
    const __m128i first = Splat::all(firstByte);
    if (count >= 16) {
      // 33 to 64: blocks at 0, 16, 32 where more than 48, and one ending on
      // the last position.
      if (kUpTo64 && count > 32) {
        std::uint64_t mask = blockMatches(at, first) | blockMatches(at + 16, first) << 16 |
                             blockMatches(at + count - 16, first) << (count - 16);
        if (count > 48) mask |= blockMatches(at + 32, first) << 32;
        return mask;
      }
      const std::uint64_t head = blockMatches(at, first);
      const std::uint64_t tail = blockMatches(at + count - 16, first);
      if ((head | tail) == 0) return 0;
      return nonZero(head | tail << (count - 16));
    }
    const __m128i both =
        _mm_set_epi64x(loadWord<long long>(at + count - 8), loadWord<long long>(at));
    const auto hits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(both, first)));
    if (hits == 0) return 0;
    return nonZero((hits & 0xff) | (hits >> 8) << (count - 8));
  }
  if (count >= 4) {
    const __m128i both = _mm_unpacklo_epi32(
        _mm_cvtsi32_si128(static_cast<int>(loadWord<std::uint32_t>(at))),
        _mm_cvtsi32_si128(static_cast<int>(loadWord<std::uint32_t>(at + count - 4))));
    // The upper 8 lanes hold zeros, which would match a zero first byte.
    const auto hits =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(both, Splat::all(firstByte)))) &
        0xff;
    if (hits == 0) return 0;
    return nonZero((hits & 0xf) | (hits >> 4) << (count - 4));
  }
  // Fewer than 4 positions: where the text holds 4 bytes from `at` (those of
  // the last candidate's rest), one load of them, trimmed to the positions.
  if (span >= 4) {
    static constexpr std::uint8_t kPositions[] = {0, 1, 3, 7};
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(loadWord<std::uint32_t>(at)));
    return static_cast<std::uint32_t>(
               _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, Splat::low4(firstByte)))) &
           kPositions[count];
  }
  // A text of 1 to 3 bytes from `at`: a byte each, without a loop.
  std::uint64_t mask = at[0] == firstByte;
  if (count >= 2) mask |= std::uint64_t{at[1] == firstByte} << 1;
  if (count == 3) mask |= std::uint64_t{at[2] == firstByte} << 2;
  return mask;
}

// A substring of 8 to 16 bytes as its first 8 and its last 8, side by side
// in one block: one register for the key, which spares the short path a
// register save, and one compare.
struct HalvesKey {
  __m128i both;
  std::size_t tailAt;
  [[gnu::always_inline]] static __m128i pack(const char* at, std::size_t tailAt) noexcept {
    return _mm_set_epi64x(loadWord<long long>(at + tailAt), loadWord<long long>(at));
  }
  [[gnu::always_inline]] HalvesKey(const char* piece, std::size_t size) noexcept
      : both(pack(piece, size - 8)), tailAt(size - 8) {}
  [[gnu::always_inline]] bool operator()(const char* at) const noexcept {
    return sameBlock(pack(at, tailAt), both);
  }
};

// The most bytes HalvesKey, BlockPairKey and PackedPairKey take.
constexpr std::size_t kShortSubMax = 32;

// The first of the candidates in `mask` (bit k: the position base + k of the
// text; one at least, which a one-byte substring takes) where the whole
// substring matches, as a 1-based position, or 0: itself for 1 to
// kShortSubMax bytes, through `longer()` for more, which a kernel's
// candidate checks by length take. The first byte is compared again: one
// compare for all of them costs less than leaving it out.
template <class Mask, class Longer>
[[gnu::always_inline]] inline int shortMatch(Mask mask, const char* text, std::size_t base,
                                             const char* subStr, std::size_t size,
                                             const Longer& longer) noexcept {
  // A tree, two compares to the commonest sizes (2 to 7 bytes), three to 8
  // to 15 and four to the rest; the rare long substrings test last.
  if (size >= 4) {
    if (size < 8)
      return keyMatch(mask, text, base, PackedPairKey<std::uint32_t, std::uint64_t>(subStr, size));
    if (size < 16) return keyMatch(mask, text, base, HalvesKey(subStr, size));
    if (size <= kShortSubMax) return keyMatch(mask, text, base, BlockPairKey(subStr, size));
    return longer();
  }
  if (size >= 2)
    return keyMatch(mask, text, base, PackedPairKey<std::uint16_t, std::uint32_t>(subStr, size));
  // One byte, which the mask has matched already.
  return static_cast<int>(base + static_cast<std::size_t>(std::countr_zero(mask)) + 1);
}

using BlockPairRest = BlockPairRestOf<Sse2Blocks>;
using Sse2LongRest = LongRestOf<Sse2Blocks>;

// shortMatch's `longer` for a search of few positions: the candidates in
// `mask` checked by a kernel's scan kind Scan (one copy per check, see
// withRestFor), with LongRest for substrings of more than 32 bytes after the first.
// The mask rides in the place of the text's length, which the check does
// not need, and the other parameters in their own, where fewPositions
// received them, so that the jump there moves few registers. The last
// position, which the candidates imply, is not passed: kept for the jump,
// it held one more register through the whole short path. The pick goes
// through withRestFor, the one pick of a check, though only two of its
// checks can come here (more than kShortSubMax bytes: BlockPairRest for 33,
// LongRest past that); with the size's test on the way here the compiler
// folds the others away and builds no copy of them.
template <template <class> class Scan, class LongRest>
struct FewCandidates {
  std::size_t lenSub;
  const char* sub;
  std::uint64_t mask;
  const char* text;
  std::size_t from;
  [[gnu::always_inline]] int operator()() const noexcept {
    const std::size_t maskAsN = mask;
    return withRestFor<BlockPairRest, LongRest>(lenSub,
                                                RunScan<Scan>{lenSub, sub, maskAsN, text, from, 0});
  }
};

}  // namespace posbench::search::detail
