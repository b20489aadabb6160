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
// k-mask: a compare masked by them.
template <int kBytes>
struct SiftBytesOf {
  __m512i last, middle;
  std::size_t lastAt, middleAt;
  [[gnu::always_inline]] POSBENCH_AVX512 SiftBytesOf(const char* subStr, std::size_t size) noexcept
      : last(_mm512_set1_epi8(subStr[size - 1])),
        middle(_mm512_set1_epi8(subStr[size / 2])),
        lastAt(size - 1),
        middleAt(size / 2) {}
  // A load masked by the candidates where the block may reach past the last
  // start (kMasked), so that only a candidate's own bytes are read.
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

// AVX-512's vector operations for the long scan (skeleton/long_scan.inc
// says what each is for): a step XORs four 64-byte blocks with the first
// byte, folds them with a minimum and tests the fold once; a block's zero
// bytes are its candidates, one k-mask of 64. The head compares with VEX
// and vpmovmskb, 32 at a time, rather than into a k-mask, with which the
// window's default text and its find-all pass run slower; and the steps are
// a function of their own, whose frame (six saved registers, the stack
// realigned) a find-all pass, which ends most calls in the head, then does
// not pay. Past kPrefetchFrom bytes a text is unlikely to sit in a core's
// own caches, and both loops ask for the lines kPrefetchAhead on: the
// hardware's own prefetch alone runs too little ahead of them.
struct Avx512Ops {
  static constexpr std::size_t kHead = kWide;
  static constexpr std::size_t kHeadWidth = kHalf;
  static constexpr std::size_t kHeadBitsPerPosition = 1;
  static constexpr std::size_t kStep = 4 * kWide;
  static constexpr std::size_t kGroups = 4;
  static constexpr bool kStepsApart = true;
  static constexpr std::size_t kAlign = kWide;
  static constexpr std::size_t kPrefetchFrom = std::size_t{256} << 10;
  static constexpr std::size_t kPrefetchAhead = std::size_t{8} << 10;
  static constexpr bool kPrefetchPlain = true;
  static constexpr bool kMaskedTail = false;

  using Needle = __m512i;
  using HeadNeedle = __m256i;
  // A step's blocks XORed with the first byte.
  struct Hits {
    __m512i x0, x1, x2, x3;
  };
  // A step's candidates, a k-mask a block.
  struct Kept {
    std::uint64_t m0, m1, m2, m3;
  };
  template <int kBytes>
  using SiftBytesOf = posbench::search::SiftBytesOf<kBytes>;
  template <class Rest>
  using PlainCheck = detail::avx2::HeadRest<Rest>;

  [[gnu::always_inline]] POSBENCH_AVX512 static Needle needle(char byte) noexcept {
    return _mm512_set1_epi8(byte);
  }
  [[gnu::always_inline]] POSBENCH_AVX512 static HeadNeedle headNeedle(char byte) noexcept {
    return _mm256_set1_epi8(byte);
  }
  [[gnu::always_inline]] POSBENCH_AVX512 static std::uint32_t headMatches(const char* at,
                                                                          __m256i first) noexcept {
    return matchesAt(at, first);
  }
  // EVEX takes unaligned memory operands, aligned or not.
  template <bool>
  [[gnu::always_inline]] POSBENCH_AVX512 static Hits compare(const char* step,
                                                             __m512i first) noexcept {
    __m512i x0, x1, x2, x3;
    xorStep(step, first, x0, x1, x2, x3);
    return {x0, x1, x2, x3};
  }
  // A zero byte in any block survives the minimum: one test for 256 positions.
  [[gnu::always_inline]] POSBENCH_AVX512 static bool any(const Hits& hits) noexcept {
    return zeroBytes(_mm512_min_epu8(_mm512_min_epu8(hits.x0, hits.x1),
                                     _mm512_min_epu8(hits.x2, hits.x3))) != 0;
  }
  template <std::size_t k>
  [[gnu::always_inline]] POSBENCH_AVX512 static std::uint64_t group(const Hits& hits) noexcept {
    return zeroBytes(k == 0 ? hits.x0 : k == 1 ? hits.x1 : k == 2 ? hits.x2 : hits.x3);
  }
  template <class SiftBytes>
  [[gnu::always_inline]] POSBENCH_AVX512 static Kept keep(const char* step, const Hits& hits,
                                                          const SiftBytes& sift) noexcept {
    return {sift.keep(step, zeroBytes(hits.x0)), sift.keep(step + kWide, zeroBytes(hits.x1)),
            sift.keep(step + 2 * kWide, zeroBytes(hits.x2)),
            sift.keep(step + 3 * kWide, zeroBytes(hits.x3))};
  }
  [[gnu::always_inline]] static bool any(const Kept& kept) noexcept {
    return (kept.m0 | kept.m1 | kept.m2 | kept.m3) != 0;
  }
  template <std::size_t k>
  [[gnu::always_inline]] static std::uint64_t group(const Kept& kept) noexcept {
    return k == 0 ? kept.m0 : k == 1 ? kept.m1 : k == 2 ? kept.m2 : kept.m3;
  }
  // The candidates of positions lo .. hi - 1 of the step at `step`, from
  // loads masked to them: a lane left out of the mask is not read, so it
  // cannot fault, even on an inaccessible page.
  [[gnu::always_inline]] POSBENCH_AVX512 static Kept maskedCompare(const char* step, std::size_t lo,
                                                                   std::size_t hi,
                                                                   __m512i first) noexcept {
    return {maskedMatches(step, lanesOf(lo, hi, 0), first),
            maskedMatches(step + kWide, lanesOf(lo, hi, kWide), first),
            maskedMatches(step + 2 * kWide, lanesOf(lo, hi, 2 * kWide), first),
            maskedMatches(step + 3 * kWide, lanesOf(lo, hi, 3 * kWide), first)};
  }
  // The sift of those, its loads masked to the candidates.
  template <class SiftBytes>
  [[gnu::always_inline]] POSBENCH_AVX512 static Kept maskedKeep(const char* step, const Kept& hits,
                                                                const SiftBytes& sift) noexcept {
    return {sift.template keep<true>(step, hits.m0),
            sift.template keep<true>(step + kWide, hits.m1),
            sift.template keep<true>(step + 2 * kWide, hits.m2),
            sift.template keep<true>(step + 3 * kWide, hits.m3)};
  }
  // The four lines of the step kPrefetchAhead on (see detail::prefetchAhead).
  [[gnu::always_inline]] static void prefetch(const char* step) noexcept {
    for (std::size_t line = 0; line < kStep; line += kWide)
      detail::prefetchAhead(step + line, kPrefetchAhead);
  }
};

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
// The AVX2 kernel's medium scan's dense part (see detail::avx2::scanMedium).
POSBENCH_SCAN_KIND(MediumDense, detail::avx2::scanMediumDense<Rest>, from)
POSBENCH_SCAN_KIND(Medium, (scanMedium<Rest, MediumDense>), from)
POSBENCH_SCAN_KIND(MediumFromStart, (scanMedium<Rest, MediumDense>), std::size_t{0})
#undef POSBENCH_SCAN_KIND

// The long scans: the AVX2 kernel's up to kAvx2LongMax positions, this
// kernel's own past that.
#define POSBENCH_SCAN_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,bmi,bmi2"), flatten))
#include "search/skeleton/long_scan.inc"
#undef POSBENCH_SCAN_TARGET
template <class Rest>
using Avx2Long = LongScan<detail::avx2::Avx2OpsWithoutPrefetch>::Scan<Rest>;
template <class Rest>
using Long = LongScan<Avx512Ops>::Scan<Rest>;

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
