#pragma once

// The scans with 32-byte compares, shared by the AVX2 kernel and the AVX-512
// one: the medium scan for 33 to 160 positions, where neither 512-bit
// compares nor compares into k-masks do better, and the long one, which the
// AVX-512 kernel takes up to where its own long scan's set-up pays. Each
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

// Bits `skip` and up of a 64-bit mask, for skip up to 128.
[[gnu::always_inline]] inline std::uint64_t bitsFrom(std::size_t skip) noexcept {
  return skip < 64 ? ~0ull << skip : 0;
}

// One unrolled step: the 128 positions from `step`, compared with `first` with
// one branch for all of them. Only where one matched are the candidates
// checked, in order, leaving out those below `seen`, which an earlier,
// overlapping load has dealt with already. Every position of the step must be
// a possible start.
template <class Rest, class SiftBytes>
[[gnu::always_inline]] POSBENCH_AVX2 inline int stepMatch(const char* step, __m256i first,
                                                          const char* text, const char* seen,
                                                          const Rest& rest,
                                                          const SiftBytes& sift) noexcept {
  const __m256i e0 = _mm256_cmpeq_epi8(loadWide(step), first);
  const __m256i e1 = _mm256_cmpeq_epi8(loadWide(step + kWidth), first);
  const __m256i e2 = _mm256_cmpeq_epi8(loadWide(step + 2 * kWidth), first);
  const __m256i e3 = _mm256_cmpeq_epi8(loadWide(step + 3 * kWidth), first);
  const __m256i any = _mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3));
  // Likely: laid out as the straight path, so the loop takes one branch a step.
  if (_mm256_movemask_epi8(any) == 0) [[likely]]
    return 0;
  // Where the first byte is common most steps hold candidates but few keep
  // any past the sift bytes: one test for all four blocks first.
  const __m256i k0 = sift.keep(step, e0);
  const __m256i k1 = sift.keep(step + kWidth, e1);
  const __m256i k2 = sift.keep(step + 2 * kWidth, e2);
  const __m256i k3 = sift.keep(step + 3 * kWidth, e3);
  if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(k0, k1), _mm256_or_si256(k2, k3))) == 0)
    return 0;
  const std::size_t skip = seen > step ? static_cast<std::size_t>(seen - step) : 0;
  const std::uint64_t low =
      (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(k0))} |
       std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(k1))} << 32) &
      bitsFrom(skip);
  const std::uint64_t high =
      (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(k2))} |
       std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(k3))} << 32) &
      bitsFrom(skip < 64 ? 0 : skip - 64);
  const char* found = nullptr;
  if (matchInPair(low, step, high, step + 2 * kWidth, rest, found))
    return static_cast<int>(found - text + 1);
  return 0;
}

// How far ahead of the dense steps the text is asked for (see scanLongDense).
constexpr std::uintptr_t kPrefetchAhead = 4096;

// Whether any of the 128 positions from `step` holds `first`: one branch
// for all of them.
[[gnu::always_inline]] POSBENCH_AVX2 inline bool stepHolds(const char* step,
                                                           __m256i first) noexcept {
  const __m256i e0 = _mm256_cmpeq_epi8(loadWide(step), first);
  const __m256i e1 = _mm256_cmpeq_epi8(loadWide(step + kWidth), first);
  const __m256i e2 = _mm256_cmpeq_epi8(loadWide(step + 2 * kWidth), first);
  const __m256i e3 = _mm256_cmpeq_epi8(loadWide(step + 3 * kWidth), first);
  const __m256i any = _mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3));
  return _mm256_movemask_epi8(any) != 0;
}

// The candidates of the step at `step` (128 positions, whole, within the
// text), of which those below `seen` are seen already, walked as
// walkWhileFew does, each half of 64 positions in turn: `found` set where one
// matched, and the first candidate left returned where three of a half
// failed (none where the step holds no more).
template <class Check>
[[gnu::always_inline]] POSBENCH_AVX2 inline const char* walkStep(const char* step, __m256i first,
                                                                 const char* seen,
                                                                 const Check& check,
                                                                 const char*& found) noexcept {
  const std::size_t skip = seen > step ? static_cast<std::size_t>(seen - step) : 0;
  const std::uint64_t low = (std::uint64_t{matchesAt(step, first)} |
                             std::uint64_t{matchesAt(step + kWidth, first)} << 32) &
                            bitsFrom(skip);
  if (const std::uint64_t left = walkWhileFew(low, step, check, found); left != 0)
    return step + std::countr_zero(left);
  if (found != nullptr) return nullptr;
  const std::uint64_t high = (std::uint64_t{matchesAt(step + 2 * kWidth, first)} |
                              std::uint64_t{matchesAt(step + 3 * kWidth, first)} << 32) &
                             bitsFrom(skip < 64 ? 0 : skip - 64);
  if (const std::uint64_t left = walkWhileFew(high, step + 2 * kWidth, check, found); left != 0)
    return step + 2 * kWidth + std::countr_zero(left);
  return nullptr;
}

// More than 160 positions: the first 32 from `from`, unaligned, then four blocks
// per step from the 32-byte boundary at or below `from + 32`, while every
// position in them can begin an occurrence, so that one branch tests 128
// bytes and no mask needs trimming: where the first byte is rare this runs at
// the speed of memchr (aligning to 128 bytes instead does worse). The first
// 32 walk all their own candidates, as in scanMedium; a step with candidates
// walks them while few fail (walkStep: up to kFailuresBeforeSift failures in
// each 64-position half), and where more fail hands the rest of the search,
// from that step, to Dense<Rest>::run (scanLongDense), which sifts each
// step's candidates by their last and middle byte; the last step, which ends
// on the last position, walks its own, where one candidate at the end is
// commonest.
template <class Rest, template <class> class Dense>
[[gnu::always_inline]] POSBENCH_AVX2 inline int scanLong(std::size_t lenSub, const char* subStr,
                                                         std::size_t, const char* text,
                                                         std::size_t from,
                                                         std::size_t last) noexcept {
  // More than 160 positions.
  POSBENCH_EXPECT(from <= last && last - from >= 5 * kWidth);
  const __m256i first = _mm256_set1_epi8(subStr[0]);
  const HeadRest<Rest> head(subStr, lenSub);
  // The first 32 walk their own candidates, as in scanMedium.
  if (const int found = firstMatch(matchesAt(text + from, first), text, from, head)) return found;
  // The first aligned step reaches back over up to 31 positions already
  // seen: apart, so that the loop has nothing to leave out. A step with a
  // candidate walks its candidates while they are few (walkStep), and hands the rest to Dense
  // with the steps' offsets in the places of the text's length (the
  // positions seen below that) and of the start.
  const char* const seen = text + from + kWidth;
  const char* step = seen - reinterpret_cast<std::uintptr_t>(seen) % kWidth;
  const char* found = nullptr;
  if (stepHolds(step, first)) {
    const char* const next = walkStep(step, first, seen, head, found);
    if (found != nullptr) return static_cast<int>(found - text + 1);
    if (next != nullptr)
      return Dense<Rest>::run(lenSub, subStr, static_cast<std::size_t>(next - text), text,
                              static_cast<std::size_t>(step - text), last);
  }
  // This loop must stay 13 instructions per 128 bytes with no call and no
  // stack traffic (four compares, three ors, a movemask, test and branch, the
  // step's add, compare and branch), the same at -O2 and -O3: stepHolds is
  // always_inline for that (objdump -d of Long<...>::run shows it).
  const char* const stop = text + (last - (4 * kWidth - 1));
  for (step += 4 * kWidth; step <= stop; step += 4 * kWidth)
    if (stepHolds(step, first)) [[unlikely]] {
      const char* const next = walkStep(step, first, step, head, found);
      if (found != nullptr) return static_cast<int>(found - text + 1);
      if (next != nullptr)
        return Dense<Rest>::run(lenSub, subStr, static_cast<std::size_t>(next - text), text,
                                static_cast<std::size_t>(step - text), last);
    }
  if (step > stop + (4 * kWidth - 1)) return 0;
  // Fewer than 128 positions left: one more step over exactly the last 128,
  // of which those below `step` are seen already. Nothing to trim at the top.
  return stepMatch(stop, first, text, step, Rest(subStr, lenSub), NoSift(subStr, lenSub));
}

// The rest of scanLong from the step at `stepAt` (whole, within the text),
// which holds a candidate, of which the positions below `seenAt` are seen
// already; the steps after it from the 32-byte boundary at or below its end.
template <class Rest, bool kPrefetch = true>
[[gnu::always_inline]] POSBENCH_AVX2 inline int scanLongDense(std::size_t lenSub,
                                                              const char* subStr,
                                                              std::size_t seenAt, const char* text,
                                                              std::size_t stepAt,
                                                              std::size_t last) noexcept {
  // A whole step at the 32-byte boundary `stepAt`, of which the positions
  // below `seenAt` are seen already.
  POSBENCH_EXPECT(reinterpret_cast<std::uintptr_t>(text + stepAt) % kWidth == 0 &&
                  last >= 4 * kWidth - 1 && stepAt <= last - (4 * kWidth - 1) &&
                  seenAt <= stepAt + 4 * kWidth);
  const Rest rest(subStr, lenSub);
  const __m256i first = _mm256_set1_epi8(subStr[0]);
  const SiftBytesFor<Rest, SiftBytesOf> sift(subStr, lenSub);
  const char* step = text + stepAt;
  if (const int found = stepMatch(step, first, text, text + seenAt, rest, sift)) return found;
  const char* const seen = step + 4 * kWidth;
  // `stepAt` is on a 32-byte boundary (see above), so `seen` is too and this
  // rounding down leaves it as it is: a no-op, kept for the code's layout.
  step = seen - reinterpret_cast<std::uintptr_t>(seen) % kWidth;
  // Past the loop the end is `stop` plus a step, so `last` is dead in it. GCC
  // folds that back into text + last unless an empty asm hides `stop`; with
  // the two words and the offset of WordPairRest it then finds no register
  // for `last` and keeps it in a stack slot aligned to 32 bytes on every
  // call. The other checks leave a register for it, and hiding `stop` from
  // them only moves their loops to where they run slower, so they don't.
  const char* stop = text + (last - (4 * kWidth - 1));
  if constexpr (std::is_same_v<Rest, WordPairRest<std::uint64_t>>) asm("" : "+r"(stop));
  if (step > stop)
    return step > stop + (4 * kWidth - 1) ? 0 : stepMatch(stop, first, text, seen, rest, sift);
  // The one step that may reach back over positions seen.
  if (const int found = stepMatch(step, first, text, seen, rest, sift)) return found;
  for (step += 4 * kWidth; step <= stop; step += 4 * kWidth) {
    // Both cache lines of the step 4 KiB ahead asked for, as the SSE2
    // kernel's dense steps do (see there): on a text far larger than the
    // caches the hardware's prefetch alone runs too little ahead. One line a
    // step (every other line) does worse than none, and the plain scan above,
    // at memory speed already, does worse with these two. The AVX-512
    // kernel, which runs this only on texts far shorter than the distance,
    // leaves them out.
    if (kPrefetch) {
      prefetchAhead(step, kPrefetchAhead);
      prefetchAhead(step + 64, kPrefetchAhead);
    }
    if (const int found = stepMatch(step, first, text, step, rest, sift)) return found;
  }
  if (step > stop + (4 * kWidth - 1)) return 0;
  return stepMatch(stop, first, text, step, rest, sift);
}

}  // namespace posbench::search::detail::avx2

#endif  // defined(__x86_64__)
