#pragma once

// The scans with 32-byte compares, shared by the AVX2 kernel and the AVX-512
// one: the medium scan for 33 to 160 positions, where neither 512-bit
// compares nor compares into k-masks do better, and the facade of the long
// scan (Avx2Ops), which the AVX-512 kernel takes up to where its own long
// scan's set-up pays. Each
// function carries target("avx2,bmi") rather than the file getting -mavx2,
// as in find_avx2.cpp; the AVX-512 kernel's functions include those
// features, so these inline into it too. x86-64 only.
#if defined(__x86_64__)

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "search/contract.h"
#include "search/rest_match.h"

#define POSBENCH_AVX2 __attribute__((target("avx2,bmi")))

namespace posbench::search::detail::avx2 {

constexpr std::size_t kWidth = 32;

[[gnu::always_inline]] POSBENCH_AVX2 inline __m256i loadWide(const char* at) noexcept {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// Which of the 32 bytes of `bytes` are `first`, one bit each.
[[gnu::always_inline]] POSBENCH_AVX2 inline std::uint32_t matchesAt(__m256i bytes,
                                                                    __m256i first) noexcept {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, first)));
}

// Which of the 32 positions from `at` hold `first`, one bit each.
[[gnu::always_inline]] POSBENCH_AVX2 inline std::uint32_t matchesAt(const char* at,
                                                                    __m256i first) noexcept {
  return matchesAt(loadWide(at), first);
}

// As detail::Sse2SiftBytesOf, 32 lanes at a time.
template <int kBytes>
struct SiftBytesOf {
  __m256i last, middle;
  std::size_t lastAt, middleAt;
  [[gnu::always_inline]] POSBENCH_AVX2 SiftBytesOf(const char* subStr, std::size_t size) noexcept
      : last(_mm256_set1_epi8(subStr[size - 1])),
        middle(_mm256_set1_epi8(subStr[size / 2])),
        lastAt(size - 1),
        middleAt(size / 2) {}
  [[gnu::always_inline]] POSBENCH_AVX2 __m256i keep(const char* block,
                                                    __m256i hits) const noexcept {
    if (kBytes == 0) return hits;
    const __m256i kept = _mm256_and_si256(hits, _mm256_cmpeq_epi8(loadWide(block + lastAt), last));
    if (kBytes == 1) return kept;
    return _mm256_and_si256(kept, _mm256_cmpeq_epi8(loadWide(block + middleAt), middle));
  }
};
// The sift that keeps every candidate, for a step whose candidates are all walked.
using NoSift = SiftBytesOf<0>;

// The candidates of the 32 positions from `at`, all of which can begin an
// occurrence: those that hold `first`, and of those, only where there are
// any, the ones whose sift bytes match too.
template <class SiftBytes>
[[gnu::always_inline]] POSBENCH_AVX2 inline std::uint32_t candidatesAt(
    const char* at, __m256i first, const SiftBytes& sift) noexcept {
  const __m256i hits = _mm256_cmpeq_epi8(loadWide(at), first);
  if (_mm256_movemask_epi8(hits) == 0) return 0;
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(sift.keep(at, hits)));
}

// The candidate check of a scan's first block, which must keep the
// parameters for the jump to the dense part (and in the AVX-512 kernel's long
// scan, to the steps): the scan's own, but for
// the checks of up to 8 bytes, which compare with the substring in memory
// rather than with its words held in registers. With the words in registers
// too GCC
// ran out of those a call may clobber and saved four more on every call that
// has a candidate there (it still saves one).
template <class Rest>
struct HeadRest : Rest {
  using Rest::Rest;
};
template <class Half, class Word>
struct HeadRest<PackedPairRest<Half, Word>> {
  const char* subStr;
  std::size_t size;
  [[gnu::always_inline]] HeadRest(const char* sub, std::size_t n) noexcept : subStr(sub), size(n) {}
  [[gnu::always_inline]] bool operator()(const char* at) const noexcept {
    // The pair as in the scan's check: the bytes after the first, and the
    // last sizeof(Half), which overlap or coincide for short substrings. The
    // empty statement keeps GCC from hoisting the substring's loads out of
    // the candidate walk into registers of their own.
    asm("" ::: "memory");
    return loadWord<Half>(at + 1) == loadWord<Half>(subStr + 1) &&
           loadWord<Half>(at + size - sizeof(Half)) == loadWord<Half>(subStr + size - sizeof(Half));
  }
};

// 33 to 160 positions: the first 32 from `from`, unaligned and untrimmed, since
// a full block from there lies within the text and holds only possible starts,
// before the loop, so that where they settle the search (the window's default
// text) no loop runs; then whole blocks, then one that ends on the last
// position, of which those below `at` are seen already. Inlined into each
// kernel's copies, so that each gets registers of its own.
// The first block walks its own candidates (a find-all pass ends most calls
// there), with HeadRest, which keeps the substring where it came. The first
// block after it but the last to hold a candidate hands the rest of the
// search to Dense<Rest>::run (scanMediumDense), which sifts each block's
// candidates by their last and middle byte before it walks them; the last
// block walks its own, where one candidate at the end is commonest. Until
// then nothing but the first byte is held, and the substring stays in the
// registers it came in, which the jump passes on: a scan that finds no
// candidate saves no register and sets nothing else up.
template <class Rest, template <class> class Dense>
[[gnu::always_inline]] POSBENCH_AVX2 inline int scanMedium(std::size_t lenSub, const char* subStr,
                                                           std::size_t, const char* text,
                                                           std::size_t from,
                                                           std::size_t last) noexcept {
  // 33 to 160 positions.
  POSBENCH_EXPECT(from <= last && last - from >= kWidth && last - from < 5 * kWidth);
  const __m256i first = _mm256_set1_epi8(subStr[0]);
  const HeadRest<Rest> head(subStr, lenSub);
  const char* found = nullptr;
  if (matchIn(matchesAt(text + from, first), text + from, head, found))
    return static_cast<int>(found - text + 1);
  // The end is worked out from `stop` after the loop, and the empty asm
  // keeps GCC from folding it back into `last`.
  const char* at = text + from + kWidth;
  const char* stop = text + last - kWidth;
  asm("" : "+r"(stop));
  for (; at <= stop; at += kWidth) {
    // Unlikely: a block without a candidate then runs straight through.
    if (matchesAt(at, first) != 0) [[unlikely]]
      // lenSub again for the unused third parameter.
      return Dense<Rest>::run(lenSub, subStr, lenSub, text, static_cast<std::size_t>(at - text),
                              last);
  }
  if (at > stop + kWidth) return 0;
  const char* const base = stop + 1;
  const std::uint32_t mask = matchesAt(base, first) & (~0u << (at - base));
  if (mask == 0) return 0;
  if (matchIn(mask, base, Rest(subStr, lenSub), found)) return static_cast<int>(found - text + 1);
  return 0;
}

// The rest of scanMedium from the whole block at `from`, which holds a
// candidate: each block's candidates sifted by their last and middle byte,
// which every block holds, since its positions all lie at or below the
// last, and only those left walked. Pointers rather than indices, so that a candidate's
// address is one add from its bit (an index would take one more).
template <class Rest>
[[gnu::always_inline]] POSBENCH_AVX2 inline int scanMediumDense(std::size_t lenSub,
                                                                const char* subStr, std::size_t,
                                                                const char* text, std::size_t from,
                                                                std::size_t last) noexcept {
  // A whole block at `from`, then up to the last position.
  POSBENCH_EXPECT(last >= kWidth && from <= last - kWidth);
  const Rest rest(subStr, lenSub);
  const __m256i first = _mm256_set1_epi8(subStr[0]);
  const SiftBytesFor<Rest, SiftBytesOf> sift(subStr, lenSub);
  const char* found = nullptr;
  const char* at = text + from;
  const char* const stop = text + last - kWidth;
  for (; at <= stop; at += kWidth) {
    if (const std::uint32_t mask = candidatesAt(at, first, sift); mask != 0) {
      if (matchIn(mask, at, rest, found)) return static_cast<int>(found - text + 1);
    }
  }
  if (at > stop + kWidth) return 0;
  const char* const base = stop + 1;
  if (matchIn(candidatesAt(base, first, sift) & (~0u << (at - base)), base, rest, found))
    return static_cast<int>(found - text + 1);
  return 0;
}

// AVX2's vector operations for the long scan (skeleton/long_scan.inc says
// what each is for): 32-byte compares, four to a 128-position step, two
// 64-bit masks to a step. Steps on 32-byte boundaries: aligning them to 128
// bytes does worse. A VEX compare and vpmovmskb, which the AVX-512 kernel
// keeps too where it takes this scan.
struct Avx2Ops {
  static constexpr std::size_t kHead = kWidth;
  static constexpr std::size_t kHeadWidth = kWidth;
  static constexpr std::size_t kHeadBitsPerPosition = 1;
  static constexpr std::size_t kStep = 4 * kWidth;
  static constexpr std::size_t kGroups = 2;
  static constexpr bool kStepsApart = false;
  static constexpr std::size_t kAlign = kWidth;
  // The dense steps ask for both cache lines of the step 4 KiB on: on a
  // text far larger than the caches the hardware's prefetch alone runs too
  // little ahead of them. The plain steps run at the memory's speed without.
  static constexpr std::size_t kPrefetchFrom = 0;
  static constexpr std::size_t kPrefetchAhead = 4096;
  static constexpr bool kPrefetchPlain = false;
  static constexpr bool kMaskedTail = false;

  using Needle = __m256i;
  using HeadNeedle = __m256i;
  struct Hits {
    __m256i e0, e1, e2, e3;
  };
  template <int kBytes>
  using SiftBytesOf = avx2::SiftBytesOf<kBytes>;
  template <class Rest>
  using PlainCheck = HeadRest<Rest>;

  [[gnu::always_inline]] POSBENCH_AVX2 static Needle needle(char byte) noexcept {
    return _mm256_set1_epi8(byte);
  }
  [[gnu::always_inline]] POSBENCH_AVX2 static HeadNeedle headNeedle(char byte) noexcept {
    return _mm256_set1_epi8(byte);
  }
  [[gnu::always_inline]] POSBENCH_AVX2 static std::uint32_t headMatches(const char* at,
                                                                        __m256i first) noexcept {
    return matchesAt(at, first);
  }
  // The four compares in address order, each with its load folded in:
  // inline assembly, since from intrinsics GCC orders the loads as it
  // folds the ORs, from the step's end backwards or pair by pair. Unaligned
  // memory operands: VEX compares take either.
  template <bool>
  [[gnu::always_inline]] POSBENCH_AVX2 static Hits compare(const char* step,
                                                           __m256i first) noexcept {
    __m256i e0, e1, e2, e3;
    asm("vpcmpeqb (%[step]), %[first], %[e0]\n\t"
        "vpcmpeqb 32(%[step]), %[first], %[e1]\n\t"
        "vpcmpeqb 64(%[step]), %[first], %[e2]\n\t"
        "vpcmpeqb 96(%[step]), %[first], %[e3]"
        : [e0] "=&x"(e0), [e1] "=&x"(e1), [e2] "=&x"(e2), [e3] "=&x"(e3)
        : [step] "r"(step), [first] "x"(first), "m"(*reinterpret_cast<const char(*)[kStep]>(step)));
    return {e0, e1, e2, e3};
  }
  [[gnu::always_inline]] POSBENCH_AVX2 static bool any(const Hits& hits) noexcept {
    return _mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(hits.e0, hits.e1),
                                                _mm256_or_si256(hits.e2, hits.e3))) != 0;
  }
  template <std::size_t k>
  [[gnu::always_inline]] POSBENCH_AVX2 static std::uint64_t group(const Hits& hits) noexcept {
    const __m256i low = k == 0 ? hits.e0 : hits.e2;
    const __m256i high = k == 0 ? hits.e1 : hits.e3;
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
  }
  template <class SiftBytes>
  [[gnu::always_inline]] POSBENCH_AVX2 static Hits keep(const char* step, const Hits& hits,
                                                        const SiftBytes& sift) noexcept {
    return {sift.keep(step, hits.e0), sift.keep(step + kWidth, hits.e1),
            sift.keep(step + 2 * kWidth, hits.e2), sift.keep(step + 3 * kWidth, hits.e3)};
  }
  [[gnu::always_inline]] static void prefetch(const char* step) noexcept {
    prefetchAhead(step, kPrefetchAhead);
    prefetchAhead(step + 64, kPrefetchAhead);
  }
};

// The same for the AVX-512 kernel, which takes this scan only on texts far
// shorter than the prefetch's distance.
struct Avx2OpsWithoutPrefetch : Avx2Ops {
  static constexpr std::size_t kPrefetchFrom = ~std::size_t{0};
};

}  // namespace posbench::search::detail::avx2

#endif  // defined(__x86_64__)
