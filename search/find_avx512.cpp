// The search with AVX-512BW: 256 positions per step on long texts, masked
// loads where a text is too short for a full vector. Every function that
// touches an AVX-512 register or a k-mask carries the target attribute rather
// than the file getting -mavx512*, so that nothing shared (inline helpers, the
// standard library) is built with it and run on a CPU without it; the
// dispatcher only calls in here after checking the CPU and the OS.
//
// Masked loads are the one place a kernel names bytes past the text: a lane
// left out of the mask is not read, so it cannot fault, even on an
// inaccessible page (the kernel tests put texts flush against one). Every lane
// that is read holds a position from..last, or a byte of a candidate's rest.
//
// Which width where: compares into k-masks issue only two a cycle (Zen 5),
// so 512-bit compares gain nothing over AVX2 where candidates are
// dense or texts short: 33 to 160 positions take the AVX2 kernel's medium
// scan, 32 or fewer one masked 256-bit load, and up to 512 the AVX2 kernel's
// long scan, whose set-up costs less. Past 512 a step XORs four 64-byte
// blocks with the first byte, folds them with a minimum and tests the fold
// once.
// x86-64 only.
#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "search/contract.h"
#include "search/kernels.h"
#include "search/rest_match.h"
#include "search/scans_avx2.h"

#define POSBENCH_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,bmi,bmi2")))

namespace posbench::search {
namespace {

using detail::firstMatch;

// 256-bit blocks for short and medium texts, 64-byte ones for long ones, four
// to a step.
constexpr std::size_t kHalf = 32;
constexpr std::size_t kWide = 64;
constexpr std::size_t kStep = 4 * kWide;
// The most positions the medium scan takes; more go to the long scan.
constexpr std::size_t kMediumMax = 5 * kHalf;
// The most the AVX2 kernel's long scan takes: its 128-byte steps start at
// once, where the 256-byte steps below cost more to set up (the first block,
// the frame, the aligning step). The bound sits below where the two draw
// level, so that the kernel tests' long texts still run through both scans
// and the seam between them.
constexpr std::size_t kAvx2LongMax = 2 * kStep;
// Past this many positions a text is unlikely to sit in a core's own caches,
// and the long scan asks for the lines kAhead bytes on before it reaches
// them: the hardware's own prefetch alone runs too little ahead of it.
constexpr std::size_t kPrefetchFrom = std::size_t{256} << 10;
constexpr std::size_t kAhead = std::size_t{8} << 10;

// Every helper of a scan is always_inline, and the scans and entries are
// flattened, which inlines the shared candidate checks and walks of
// rest_match.h as well: at -O2 GCC's inline limit leaves some of them out of
// line, which costs a call and a return per step. With them inlined, -O2 and
// -O3 give the same loops.

// A VEX compare and vpmovmskb, as in the AVX2 kernel, rather than a compare
// into a k-mask and kmovd, with which the window's default text and its
// find-all pass run slower.
using detail::avx2::loadWide;
using detail::avx2::matchesAt;
using detail::avx2::scanMedium;

// size - 1 > 32: the first 32 bytes from a local, then 32 at a time, the last
// block ending on the substring's last byte. Not always_inline: the shared
// candidate walk that calls it has no target attribute, so GCC refuses to
// force it in there; a check that compares 33 bytes or more pays little for
// a call.
struct LongRest {
  const char* subStr;
  std::size_t size;
  __m256i head;
  POSBENCH_AVX512 LongRest(const char* sub, std::size_t n) noexcept
      : subStr(sub), size(n), head(loadWide(sub + 1)) {}
  POSBENCH_AVX512 bool operator()(const char* at) const noexcept {
    if (_mm256_cmpneq_epi8_mask(loadWide(at + 1), head) != 0) return false;
    for (std::size_t j = 1 + kHalf; j < size; j += kHalf) {
      const std::size_t k = std::min(j, size - kHalf);
      if (_mm256_cmpneq_epi8_mask(loadWide(at + k), loadWide(subStr + k)) != 0) return false;
    }
    return true;
  }
};

// The four 64-byte blocks of a step XORed with the first byte, each one
// instruction with the load folded in. Inline assembly, so that the loads stay
// in address order: from intrinsics GCC puts them as +64, +0, +192, +128, an
// order that reads from L2 more slowly. One statement with the
// offsets written out, or GCC keeps each block's address in a register of its
// own in the loop. The outputs are early-clobbered, as the first is written
// while `first` and `step` are still to be read; the memory operand tells the
// compiler which bytes are read.
[[gnu::always_inline]] POSBENCH_AVX512 inline void xorStep(const char* step, __m512i first,
                                                           __m512i& x0, __m512i& x1, __m512i& x2,
                                                           __m512i& x3) noexcept {
  asm("vpxorq (%[step]), %[first], %[x0]\n\t"
      "vpxorq 64(%[step]), %[first], %[x1]\n\t"
      "vpxorq 128(%[step]), %[first], %[x2]\n\t"
      "vpxorq 192(%[step]), %[first], %[x3]"
      : [x0] "=&v"(x0), [x1] "=&v"(x1), [x2] "=&v"(x2), [x3] "=&v"(x3)
      : [step] "r"(step), [first] "v"(first), "m"(*reinterpret_cast<const char(*)[kStep]>(step)));
}

// Candidates of a 64-byte block XORed with the first byte: its zero bytes.
[[gnu::always_inline]] POSBENCH_AVX512 inline std::uint64_t zeroBytes(__m512i x) noexcept {
  return _mm512_testn_epi8_mask(x, x);
}

// Bits lo..hi - 1 of the 64-bit block at `base` of a step (lo, hi up to 256).
[[gnu::always_inline]] POSBENCH_AVX512 inline std::uint64_t lanesOf(std::size_t lo, std::size_t hi,
                                                                    std::size_t base) noexcept {
  const auto within = [base](std::size_t bound) noexcept {
    return bound <= base ? 0u : static_cast<unsigned>(std::min(bound - base, kWide));
  };
  // bzhi keeps all 64 bits for an index of 64.
  return _bzhi_u64(~0ull, within(hi)) & ~_bzhi_u64(~0ull, within(lo));
}

// The lanes of the 64-byte block at `at` that hold the first byte, of those
// in `lanes`; the others are not read.
[[gnu::always_inline]] POSBENCH_AVX512 inline std::uint64_t maskedMatches(const char* at,
                                                                          std::uint64_t lanes,
                                                                          __m512i first) noexcept {
  return _mm512_mask_cmpeq_epi8_mask(lanes, _mm512_maskz_loadu_epi8(lanes, at), first);
}

// As detail::Sse2SiftBytesOf and detail::avx2::SiftBytesOf, whose vector
// masks cannot take its place, on the candidates of a 64-byte block as a
// k-mask: a compare masked by them, of a load masked by them too where the
// block may reach past the last start (kMasked), so that only a candidate's
// own bytes are read.
template <int kBytes>
struct SiftBytesOf {
  __m512i last, middle;
  std::size_t lastAt, middleAt;
  [[gnu::always_inline]] POSBENCH_AVX512 SiftBytesOf(const char* subStr, std::size_t size) noexcept
      : last(_mm512_set1_epi8(subStr[size - 1])),
        middle(_mm512_set1_epi8(subStr[size / 2])),
        lastAt(size - 1),
        middleAt(size / 2) {}
  template <bool kMasked>
  [[gnu::always_inline]] POSBENCH_AVX512 static __m512i load(const char* at,
                                                             std::uint64_t lanes) noexcept {
    if (kMasked) return _mm512_maskz_loadu_epi8(lanes, at);
    return _mm512_loadu_si512(at);
  }
  template <bool kMasked = false>
  [[gnu::always_inline]] POSBENCH_AVX512 std::uint64_t keep(const char* block,
                                                            std::uint64_t hits) const noexcept {
    if (kBytes == 0) return hits;
    const std::uint64_t kept =
        _mm512_mask_cmpeq_epi8_mask(hits, load<kMasked>(block + lastAt, hits), last);
    if (kBytes == 1) return kept;
    return _mm512_mask_cmpeq_epi8_mask(kept, load<kMasked>(block + middleAt, kept), middle);
  }
};
// The sift that keeps every candidate, for a step whose candidates are all walked.
using NoSift = SiftBytesOf<0>;

// The candidates of a step's four blocks, every one of the first two before
// every one of the last two, as a 1-based position, or 0: first those whose
// sift bytes match, then the ones left checked whole.
template <bool kMasked = false, class Rest, class SiftBytes>
[[gnu::always_inline]] POSBENCH_AVX512 inline int stepCandidates(const char* step, std::uint64_t m0,
                                                                 std::uint64_t m1, std::uint64_t m2,
                                                                 std::uint64_t m3, const char* text,
                                                                 const Rest& rest,
                                                                 const SiftBytes& sift) noexcept {
  m0 = sift.template keep<kMasked>(step, m0);
  m1 = sift.template keep<kMasked>(step + kWide, m1);
  m2 = sift.template keep<kMasked>(step + 2 * kWide, m2);
  m3 = sift.template keep<kMasked>(step + 3 * kWide, m3);
  if ((m0 | m1 | m2 | m3) == 0) return 0;
  const char* found = nullptr;
  if (detail::matchInPair(m0, step, m1, step + kWide, rest, found) ||
      detail::matchInPair(m2, step + 2 * kWide, m3, step + 3 * kWide, rest, found))
    return static_cast<int>(found - text + 1);
  return 0;
}

// Asks for the four lines of the step at `at` to be brought in. A prefetch
// is a hint, not a read: it never faults, but the scan stops asking kAhead
// bytes before the end anyway.
[[gnu::always_inline]] inline void prefetchStep(const char* at) noexcept {
  for (std::size_t line = 0; line < kStep; line += kWide) _mm_prefetch(at + line, _MM_HINT_T0);
}

// The lanes of block `k` of a step (its positions 64k .. 64k + 63) at or past
// the step's position `seen`, which may lie anywhere in the step: the
// positions below it are checked already. With `seen` 0, all of them.
[[gnu::always_inline]] inline std::uint64_t unseenLanes(std::size_t seen, std::size_t k) noexcept {
  const std::size_t base = k * kWide;
  if (seen <= base) return ~0ull;
  return seen - base >= kWide ? 0 : ~0ull << (seen - base);
}

// One step of 256 positions from the 64-byte boundary `step`, every one a
// possible start: one branch for all of them. The first `seen` are left out
// of the candidates, as an earlier block or walk has checked them.
template <class Rest, class SiftBytes>
[[gnu::always_inline]] POSBENCH_AVX512 inline int fullStep(const char* step, __m512i first,
                                                           const char* text, const Rest& rest,
                                                           const SiftBytes& sift,
                                                           std::size_t seen = 0) noexcept {
  __m512i x0, x1, x2, x3;
  xorStep(step, first, x0, x1, x2, x3);
  // A zero byte in any block survives the minimum: one test for 256 positions.
  const __m512i low = _mm512_min_epu8(_mm512_min_epu8(x0, x1), _mm512_min_epu8(x2, x3));
  // Likely: laid out as the straight path, so the loop takes one branch a step.
  if (zeroBytes(low) == 0) [[likely]]
    return 0;
  return stepCandidates(step, zeroBytes(x0) & unseenLanes(seen, 0),
                        zeroBytes(x1) & unseenLanes(seen, 1), zeroBytes(x2) & unseenLanes(seen, 2),
                        zeroBytes(x3) & unseenLanes(seen, 3), text, rest, sift);
}

// The same for positions step + lo .. step + hi - 1 only, with masked loads:
// the last step of a long text, which may reach past the end.
template <class Rest, class SiftBytes>
[[gnu::always_inline]] POSBENCH_AVX512 inline int maskedStep(const char* step, std::size_t lo,
                                                             std::size_t hi, __m512i first,
                                                             const char* text, const Rest& rest,
                                                             const SiftBytes& sift) noexcept {
  const std::uint64_t m0 = maskedMatches(step, lanesOf(lo, hi, 0), first);
  const std::uint64_t m1 = maskedMatches(step + kWide, lanesOf(lo, hi, kWide), first);
  const std::uint64_t m2 = maskedMatches(step + 2 * kWide, lanesOf(lo, hi, 2 * kWide), first);
  const std::uint64_t m3 = maskedMatches(step + 3 * kWide, lanesOf(lo, hi, 3 * kWide), first);
  if ((m0 | m1 | m2 | m3) == 0) return 0;
  return stepCandidates<true>(step, m0, m1, m2, m3, text, rest, sift);
}

// The candidates of a search of 32 positions or fewer whose substring is too
// long for detail::shortMatch, found by fewPositions below; see
// detail::FewCandidates for the parameters' places.
template <class Rest>
[[gnu::always_inline]] POSBENCH_AVX512 inline int checkCandidates(
    std::size_t lenSub, const char* subStr, std::size_t maskAsN, const char* text, std::size_t from,
    std::size_t) noexcept {
  const Rest rest(subStr, lenSub);
  return firstMatch(static_cast<std::uint32_t>(maskAsN), text, from, rest);
}

// Whether any of the 256 positions of the step at `step` holds the first
// byte: one branch for all of them.
[[gnu::always_inline]] POSBENCH_AVX512 inline bool stepHolds(const char* step,
                                                             __m512i first) noexcept {
  __m512i x0, x1, x2, x3;
  xorStep(step, first, x0, x1, x2, x3);
  return zeroBytes(_mm512_min_epu8(_mm512_min_epu8(x0, x1), _mm512_min_epu8(x2, x3))) != 0;
}

// The candidates of the full step at `step`, but its first `seen`, walked
// block by block as detail::walkWhileFew does (up to kFailuresBeforeSift failures
// in each 64 positions): `found` set where one matched, and the first
// candidate left returned where a block's failures ran out (none where the
// step holds no more). A rare first byte, or a few scattered ones, is then
// walked as in the other kernels' long scans and never pays for the sift.
template <class Check>
[[gnu::always_inline]] POSBENCH_AVX512 inline const char* walkStep(const char* step, __m512i first,
                                                                   std::size_t seen,
                                                                   const Check& check,
                                                                   const char*& found) noexcept {
  __m512i x0, x1, x2, x3;
  xorStep(step, first, x0, x1, x2, x3);
  // Written out, block by block: a loop over the four, which GCC unrolls at
  // -O3 but not at -O2, kept the blocks in memory there.
  if (const std::uint64_t left =
          detail::walkWhileFew(zeroBytes(x0) & unseenLanes(seen, 0), step, check, found))
    return step + std::countr_zero(left);
  if (found != nullptr) return nullptr;
  if (const std::uint64_t left =
          detail::walkWhileFew(zeroBytes(x1) & unseenLanes(seen, 1), step + kWide, check, found))
    return step + kWide + std::countr_zero(left);
  if (found != nullptr) return nullptr;
  if (const std::uint64_t left = detail::walkWhileFew(zeroBytes(x2) & unseenLanes(seen, 2),
                                                      step + 2 * kWide, check, found))
    return step + 2 * kWide + std::countr_zero(left);
  if (found != nullptr) return nullptr;
  if (const std::uint64_t left = detail::walkWhileFew(zeroBytes(x3) & unseenLanes(seen, 3),
                                                      step + 3 * kWide, check, found))
    return step + 3 * kWide + std::countr_zero(left);
  return nullptr;
}

// The candidates of the step at `step`, which holds some, but its first
// `skip`, walked: true with `answer` set where the search ends there (a
// match, or the answer of the dense part, which takes the rest of the search
// where a block's failures ran out), false to go on scanning.
template <class Rest, template <class> class Dense, class Check>
[[gnu::always_inline]] POSBENCH_AVX512 inline bool walkOrHandOver(
    const char* step, std::size_t skip, __m512i first, const Check& check, std::size_t lenSub,
    const char* subStr, const char* text, std::size_t last, int& answer) noexcept {
  const char* found = nullptr;
  const char* const next = walkStep(step, first, skip, check, found);
  if (found != nullptr) {
    answer = static_cast<int>(found - text + 1);
    return true;
  }
  if (next == nullptr) return false;
  answer = Dense<Rest>::run(lenSub, subStr, static_cast<std::size_t>(next - text), text,
                            static_cast<std::size_t>(step - text), last);
  return true;
}

// More than 512 positions, of which from..seen - 1 are seen already: steps
// of 256 positions from the 64-byte boundary at or below `seen`, the last
// with masked loads, which trim it, the ones before it as full steps. A step
// with candidates walks them while few fail (walkStep) and goes on with the
// plain scan after it; where a block's failures run out, the rest of the
// search goes to Dense<Rest>::run (scanLongStepsDense), which sifts each
// step's candidates by their last and middle byte. The last step walks its
// own.
template <class Rest, template <class> class Dense>
[[gnu::always_inline]] POSBENCH_AVX512 inline int scanLongSteps(std::size_t lenSub,
                                                                const char* subStr,
                                                                std::size_t firstCandidates,
                                                                const char* text, std::size_t seen,
                                                                std::size_t last) noexcept {
  // More than 512 positions from `seen` - 64 on, the first 64 of them seen.
  POSBENCH_EXPECT(seen >= kWide && seen - kWide <= last && last - (seen - kWide) >= kAvx2LongMax);
  const __m512i first = _mm512_set1_epi8(subStr[0]);
  const detail::avx2::HeadRest<Rest> head(subStr, lenSub);
  // `seen` is 64 or more past `from`, so the boundary at or below it lies at
  // or past `from`: no step reaches before the text.
  std::size_t at = seen - reinterpret_cast<std::uintptr_t>(text + seen) % kWide;
  // Positions `end` and up are past the last.
  const std::size_t end = last + 1;
  int answer = 0;
  // The first step reaches back over up to 63 positions seen already: a
  // full step, which ends before the text does (more than 512 positions from
  // `from`, and `at` at most 64 past it).
  if (stepHolds(text + at, first)) {
    // Where the first 64 positions held more candidates than a step walks,
    // the first byte is common: the sift from here, with no walk.
    if (firstCandidates > detail::kFailuresBeforeSift)
      return Dense<Rest>::run(lenSub, subStr, seen, text, at, last);
    if (walkOrHandOver<Rest, Dense>(text + at, seen - at, first, head, lenSub, subStr, text, last,
                                    answer))
      return answer;
  }
  const char* step = text + at + kStep;
  if (end >= at + 2 * kStep) {
    // The last step that fits whole; a pointer loop keeps one induction
    // variable. The loop must stay 12 instructions a step, the same at -O2 and
    // -O3: add, cmp, jb, four vpxorq with their loads, three vpminub,
    // vptestnmb, kortestq, je (GCC 12; clang 14 gives the same but for the
    // order of the branches).
    const char* const stop = text + (end - kStep);
    if (static_cast<std::size_t>(stop - step) > kPrefetchFrom) {
      // Stops kAhead short of `stop`, so the loop below runs at least once.
      const char* const prefetchStop = stop - kAhead;
      do {
        prefetchStep(step + kAhead);
        if (stepHolds(step, first)) [[unlikely]]
          if (walkOrHandOver<Rest, Dense>(step, 0, first, head, lenSub, subStr, text, last, answer))
            return answer;
        step += kStep;
      } while (step <= prefetchStop);
    }
    do {
      if (stepHolds(step, first)) [[unlikely]]
        if (walkOrHandOver<Rest, Dense>(step, 0, first, head, lenSub, subStr, text, last, answer))
          return answer;
      step += kStep;
    } while (step <= stop);
  }
  at = static_cast<std::size_t>(step - text);
  if (at >= end) return 0;
  return maskedStep(step, 0, end - at, first, text, Rest(subStr, lenSub), NoSift(subStr, lenSub));
}

// The rest of scanLongSteps from the full step at `stepAt`, which holds a
// candidate, of which the positions below `seenAt` (anywhere in the step)
// are seen already: each step's candidates sifted by their last and middle
// byte before the walk.
template <class Rest>
[[gnu::always_inline]] POSBENCH_AVX512 inline int scanLongStepsDense(
    std::size_t lenSub, const char* subStr, std::size_t seenAt, const char* text,
    std::size_t stepAt, std::size_t last) noexcept {
  // A whole step at the 64-byte boundary `stepAt`, of which the positions
  // below `seenAt` are seen already.
  POSBENCH_EXPECT(reinterpret_cast<std::uintptr_t>(text + stepAt) % kWide == 0 &&
                  last >= kStep - 1 && stepAt <= last - (kStep - 1) && seenAt <= stepAt + kStep);
  const Rest rest(subStr, lenSub);
  const __m512i first = _mm512_set1_epi8(subStr[0]);
  const detail::SiftBytesFor<Rest, SiftBytesOf> sift(subStr, lenSub);
  const std::size_t end = last + 1;
  const std::size_t skip = seenAt > stepAt ? seenAt - stepAt : 0;
  if (const int found = fullStep(text + stepAt, first, text, rest, sift, skip)) return found;
  // The loops of scanLongSteps, with the sift in every step and no walk.
  const char* step = text + stepAt + kStep;
  if (end >= stepAt + 2 * kStep) {
    const char* const stop = text + (end - kStep);
    if (static_cast<std::size_t>(stop - step) > kPrefetchFrom) {
      const char* const prefetchStop = stop - kAhead;
      do {
        prefetchStep(step + kAhead);
        if (const int found = fullStep(step, first, text, rest, sift)) return found;
        step += kStep;
      } while (step <= prefetchStop);
    }
    do {
      if (const int found = fullStep(step, first, text, rest, sift)) return found;
      step += kStep;
    } while (step <= stop);
  }
  const auto at = static_cast<std::size_t>(step - text);
  if (at >= end) return 0;
  return maskedStep(step, 0, end - at, first, text, rest, sift);
}

// The steps as functions of their own, which the first block below jumps to
// with the parameters in the registers it received them in: the loop and its
// candidate walk keep enough values live to need six callee-saved registers
// and a realigned stack, which the first block does without. The text's
// length, unused, takes no parameter of its own (the dense part's place of
// it carries the positions seen).
template <class Rest>
struct LongStepsDense {
  [[POSBENCH_NO_IPA, gnu::flatten, gnu::aligned(64)]] POSBENCH_AVX512 static int run(
      std::size_t lenSub, const char* sub, std::size_t seen, const char* text, std::size_t at,
      std::size_t last) noexcept {
    return scanLongStepsDense<Rest>(lenSub, sub, seen, text, at, last);
  }
};
template <class Rest>
struct LongSteps {
  [[POSBENCH_NO_IPA, gnu::flatten, gnu::aligned(64)]] POSBENCH_AVX512 static int run(
      std::size_t lenSub, const char* sub, std::size_t firstCandidates, const char* text,
      std::size_t seen, std::size_t last) noexcept {
    return scanLongSteps<Rest, LongStepsDense>(lenSub, sub, firstCandidates, text, seen, last);
  }
};

// More than 512 positions: the first 64 from `from`, unaligned, so that a
// find-all pass over a text of dense matches rarely goes further, then a tail
// jump to the steps. A find-all pass ends almost every call in that first
// block, where the steps' frame (six saved registers, the stack realigned)
// costs more than the check. Two 32-byte VEX compares and vpmovmskb, each
// block's candidates walked before the next compare, rather than one compare
// into a k-mask or one 64-bit mask of both, which a find-all pass runs
// slower. Each candidate is an index rather than a pointer, so that the
// answer is one add away from the bit found: a find-all pass waits for each
// answer before its next call, and the pointer form is two instructions
// longer on that path. The steps start past those 64,
// whose 64-byte boundary lies within the text.
template <class Rest>
[[gnu::always_inline]] POSBENCH_AVX512 inline int scanLong(std::size_t lenSub, const char* subStr,
                                                           std::size_t, const char* text,
                                                           std::size_t from,
                                                           std::size_t last) noexcept {
  POSBENCH_EXPECT(from <= last && last - from >= kAvx2LongMax);
  const detail::avx2::HeadRest<Rest> rest(subStr, lenSub);
  const __m256i first = _mm256_set1_epi8(subStr[0]);
  for (std::size_t base = from; base < from + kWide; base += kHalf) {
    for (std::uint32_t mask = matchesAt(text + base, first); mask != 0; mask &= mask - 1) {
      const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(mask));
      if (rest(text + at)) return static_cast<int>(at + 1);
    }
  }
  // How many candidates those 64 held (all failed), for the steps' first
  // pick between walk and sift: counted again here rather than in the loop
  // above, which a find-all pass ends in. A tail call: the steps return to
  // the entry's caller.
  const auto candidates =
      static_cast<std::size_t>(std::popcount(matchesAt(text + from, first)) +
                               std::popcount(matchesAt(text + from + kHalf, first)));
  return LongSteps<Rest>::run(lenSub, subStr, candidates, text, from + kWide, last);
}

// One search over from..last with the candidate check for the substring's
// length, Scan<Rest>::run for the Rest withRestFor picks. This, the scan
// kinds' macro and checkCandidates are find_avx2.cpp's, with this kernel's
// target and LongRest, and gnu::flatten besides: one copy per target.
template <template <class> class Scan>
[[gnu::always_inline]] POSBENCH_AVX512 inline int withRest(std::size_t lenSub, const char* sub,
                                                           std::size_t n, const char* text,
                                                           std::size_t from,
                                                           std::size_t last) noexcept {
  return detail::withRestFor<detail::BlockPairRest, LongRest>(
      lenSub, detail::RunScan<Scan>{lenSub, sub, n, text, from, last});
}

// Each scan a function of its own per candidate check, on a 64-byte boundary,
// with its parameters in the entry's registers, as in the AVX2 kernel (which
// says why).
#define POSBENCH_SCAN_KIND(Kind, function, start)                                       \
  template <class Rest>                                                                 \
  struct Kind {                                                                         \
    [[POSBENCH_NO_IPA, gnu::flatten, gnu::aligned(64)]] POSBENCH_AVX512 static int run( \
        std::size_t lenSub, const char* sub, std::size_t n, const char* text,           \
        [[maybe_unused]] std::size_t from, std::size_t last) noexcept {                 \
      return function(lenSub, sub, n, text, start, last);                               \
    }                                                                                   \
  };
POSBENCH_SCAN_KIND(Candidates, checkCandidates<Rest>, from)
// The AVX2 kernel's scans' dense parts (see detail::avx2::scanMedium).
POSBENCH_SCAN_KIND(MediumDense, detail::avx2::scanMediumDense<Rest>, from)
// Its `n` and `from` carry scanLongDense's seenAt and stepAt.
POSBENCH_SCAN_KIND(Avx2LongDense, (detail::avx2::scanLongDense<Rest, false>), from)
POSBENCH_SCAN_KIND(Medium, (scanMedium<Rest, MediumDense>), from)
POSBENCH_SCAN_KIND(MediumFromStart, (scanMedium<Rest, MediumDense>), std::size_t{0})
POSBENCH_SCAN_KIND(Avx2Long, (detail::avx2::scanLong<Rest, Avx2LongDense>), from)
POSBENCH_SCAN_KIND(Long, scanLong<Rest>, from)
#undef POSBENCH_SCAN_KIND

// 32 positions or fewer (a short text): one masked load of just those, so no
// byte outside them; where none holds the first byte, no pick of a check.
// Then one check that fits every short substring (see detail::fewMatches),
// or the candidate check for the substring's length. A function of its own
// with the entry's parameters where it received them, so that the entry's
// other paths keep their registers, in the order of a scan kind's (see the
// AVX2 kernel's).
[[POSBENCH_NO_IPA, gnu::flatten, gnu::aligned(64)]] POSBENCH_AVX512 int fewPositions(
    std::size_t lenSub, const char* sub, std::size_t count, const char* at,
    std::size_t from) noexcept {
  POSBENCH_EXPECT(count >= 1 && count <= kHalf && lenSub >= 1);
  const char* const text = at - from;
  const auto lanes = static_cast<__mmask32>(_bzhi_u32(~0u, static_cast<unsigned>(count)));
  const std::uint32_t mask = _mm256_mask_cmpeq_epi8_mask(lanes, _mm256_maskz_loadu_epi8(lanes, at),
                                                         _mm256_set1_epi8(sub[0]));
  if (mask == 0) return 0;
  return detail::shortMatch(
      mask, text, from, sub, lenSub,
      detail::FewCandidates<Candidates, LongRest>{lenSub, sub, mask, text, from});
}

}  // namespace

[[gnu::flatten, gnu::aligned(64)]] POSBENCH_AVX512 int findAvx512(std::string_view subStr,
                                                                  std::string_view s) noexcept {
  const std::size_t lenSub = subStr.size();
  const std::size_t lenS = s.size();
  // lenSub - 1 wraps round for an empty substring.
  if (lenSub - 1 >= lenS) return 0;
  const std::size_t last = lenS - lenSub;
  const char* sub = subStr.data();
  const char* text = s.data();
  // Medium texts (the window's default) first, on the straight path; last -
  // kHalf wraps round below kHalf, so that takes one compare.
  if (last - kHalf < kMediumMax - kHalf) [[likely]]
    return withRest<MediumFromStart>(lenSub, sub, lenS, text, 0, last);
  // Then the long scan, in as few compares as before the AVX2 kernel's long
  // scan took the texts between.
  if (last >= kAvx2LongMax) return withRest<Long>(lenSub, sub, lenS, text, 0, last);
  if (last < kHalf) return fewPositions(lenSub, sub, last + 1, text, 0);
  return withRest<Avx2Long>(lenSub, sub, lenS, text, 0, last);
}

[[gnu::flatten, gnu::aligned(64)]] POSBENCH_AVX512 int findFromAvx512(std::string_view subStr,
                                                                      std::string_view s,
                                                                      int offset) noexcept {
  const std::size_t lenSub = subStr.size();
  const std::size_t lenS = s.size();
  std::size_t from = 0, last = 0;
  if (!detail::startsToTry(lenSub, lenS, offset, from, last)) return 0;
  const char* sub = subStr.data();
  const char* text = s.data();
  // As in findAvx512, for the positions from..last.
  if (last - from - kHalf < kMediumMax - kHalf) [[likely]]
    return withRest<Medium>(lenSub, sub, lenS, text, from, last);
  if (last - from >= kAvx2LongMax) return withRest<Long>(lenSub, sub, lenS, text, from, last);
  if (last - from < kHalf) return fewPositions(lenSub, sub, last - from + 1, text + from, from);
  return withRest<Avx2Long>(lenSub, sub, lenS, text, from, last);
}

}  // namespace posbench::search

#endif  // defined(__x86_64__)
