// The search with SSE2, which every x86-64 CPU has: 16 positions per compare,
// four compares (64 positions) per step on long texts. x86-64 only.
#if defined(__x86_64__)

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "search/contract.h"
#include "search/kernels.h"
#include "search/rest_match.h"

namespace posbench::search {
namespace {

using detail::firstMatch;
using detail::loadBlock;

constexpr std::size_t kWidth = 16;

// SSE2's vector operations for the long scan (skeleton/long_scan.inc says
// what each is for): 16-byte compares, four to a 64-position step, which
// one 64-bit mask covers. The head walks the first 64 positions a block at
// a time, so that the steps start on a 64-byte boundary and each covers one
// cache line: the window's default text, and most find-all passes, end in
// the head.
struct Sse2Ops {
  static constexpr std::size_t kHead = 4 * kWidth;
  static constexpr std::size_t kHeadWidth = kWidth;
  static constexpr std::size_t kHeadBitsPerPosition = 1;
  static constexpr std::size_t kStep = 4 * kWidth;
  static constexpr std::size_t kGroups = 1;
  static constexpr std::size_t kAlign = 4 * kWidth;
  // The dense steps ask for the text 2 KiB on: twelve loads a step keep them
  // below the memory's speed, and on a text far larger than the caches the
  // hardware's own prefetch alone runs too little ahead of them.
  static constexpr std::size_t kPrefetchFrom = 0;
  static constexpr std::size_t kPrefetchAhead = 2048;
  static constexpr bool kSiftTestsFirst = false;
  static constexpr bool kWalkReloads = true;

  using Needle = __m128i;
  using HeadNeedle = __m128i;
  struct Hits {
    __m128i e0, e1, e2, e3;
  };
  template <int kBytes>
  using SiftBytesOf = detail::Sse2SiftBytesOf<kBytes>;
  template <class Rest>
  using PlainCheck = Rest;

  [[gnu::always_inline]] static Needle needle(char byte) noexcept { return _mm_set1_epi8(byte); }
  [[gnu::always_inline]] static HeadNeedle headNeedle(char byte) noexcept {
    return _mm_set1_epi8(byte);
  }
  // Narrowed to 32 bits, the width the head was timed with (a 64-bit mask
  // gives its candidate loop other code).
  [[gnu::always_inline]] static std::uint32_t headMatches(const char* at, __m128i first) noexcept {
    return static_cast<std::uint32_t>(detail::blockMatches(at, first));
  }
  template <bool kAligned>
  [[gnu::always_inline]] static __m128i load(const char* at) noexcept {
    if constexpr (kAligned) return _mm_load_si128(reinterpret_cast<const __m128i*>(at));
    return loadBlock(at);
  }
  template <bool kAligned>
  [[gnu::always_inline]] static Hits compare(const char* step, __m128i first) noexcept {
    return {_mm_cmpeq_epi8(load<kAligned>(step), first),
            _mm_cmpeq_epi8(load<kAligned>(step + kWidth), first),
            _mm_cmpeq_epi8(load<kAligned>(step + 2 * kWidth), first),
            _mm_cmpeq_epi8(load<kAligned>(step + 3 * kWidth), first)};
  }
  [[gnu::always_inline]] static bool any(const Hits& hits) noexcept {
    return _mm_movemask_epi8(
               _mm_or_si128(_mm_or_si128(hits.e0, hits.e1), _mm_or_si128(hits.e2, hits.e3))) != 0;
  }
  template <std::size_t>
  [[gnu::always_inline]] static std::uint64_t group(const Hits& hits) noexcept {
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits.e0))} |
           std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits.e1))} << 16 |
           std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits.e2))} << 32 |
           std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits.e3))} << 48;
  }
  template <class SiftBytes>
  [[gnu::always_inline]] static Hits keep(const char* step, const Hits& hits,
                                          const SiftBytes& sift) noexcept {
    return {sift.keep(step, hits.e0), sift.keep(step + kWidth, hits.e1),
            sift.keep(step + 2 * kWidth, hits.e2), sift.keep(step + 3 * kWidth, hits.e3)};
  }
  [[gnu::always_inline]] static void prefetch(const char* step) noexcept {
    detail::prefetchAhead(step, kPrefetchAhead);
  }
};

#define POSBENCH_SCAN_TARGET
#include "search/skeleton/long_scan.inc"
#undef POSBENCH_SCAN_TARGET

using Scan = LongScan<Sse2Ops>;

// The candidates of a search of 64 positions or fewer whose substring is too
// long for detail::shortMatch, found by fewPositions below, which has returned
// where there were none; see detail::FewCandidates for the parameters' places.
template <class Rest>
struct Candidates {
  [[gnu::noinline, gnu::aligned(64)]] static int run(std::size_t lenSub, const char* sub,
                                                     std::size_t maskAsN, const char* text,
                                                     std::size_t from, std::size_t) noexcept {
    const Rest rest(sub, lenSub);
    return firstMatch(std::uint64_t{maskAsN}, text, from, rest);
  }
};

// 64 positions or fewer (a short text): the candidates first, then one check
// that fits every short substring (see detail::fewMatches). A function of its
// own, which the entry jumps to with its parameters where it received them,
// so that the entry's other paths keep their registers; it has enough of
// its own without saving one.
// The parameters come in the order of a scan kind's (detail::FewCandidates),
// the count of positions in the place of the text's length and the first
// position's address (text + from) in that of the text: the text itself is
// then no register of its own, which spared a register save.
[[POSBENCH_NO_IPA, gnu::aligned(64)]] int fewPositions(std::size_t lenSub, const char* sub,
                                                       std::size_t count, const char* at,
                                                       std::size_t from) noexcept {
  POSBENCH_EXPECT(count >= 1 && count <= 4 * kWidth && lenSub >= 1);
  const char* const text = at - from;
  const std::uint64_t mask =
      detail::fewMatches<true, detail::SplatByMultiply>(at, count, count + lenSub - 1, sub[0]);
  if (mask == 0) return 0;
  return detail::shortMatch(
      mask, text, from, sub, lenSub,
      detail::FewCandidates<Candidates, detail::Sse2LongRest>{lenSub, sub, mask, text, from});
}

// Both entries inline this, so that findSse2 has the offset's checks folded
// away at every optimisation level, not a jump to findFromSse2 at -O2.
[[gnu::always_inline]] inline int searchFrom(std::string_view subStr, std::string_view s,
                                             int offset) noexcept {
  std::size_t from = 0, last = 0;
  if (!detail::startsToTry(subStr.size(), s.size(), offset, from, last)) return 0;
  if (last - from < 4 * kWidth)
    return fewPositions(subStr.size(), subStr.data(), last - from + 1, s.data() + from, from);
  return detail::withRestFor<detail::BlockPairRest, detail::Sse2LongRest>(
      subStr.size(),
      detail::RunScan<Scan::Scan>{subStr.size(), subStr.data(), s.size(), s.data(), from, last});
}

}  // namespace

int findFromSse2(std::string_view subStr, std::string_view s, int offset) noexcept {
  return searchFrom(subStr, s, offset);
}

int findSse2(std::string_view subStr, std::string_view s) noexcept {
  return searchFrom(subStr, s, 1);
}

}  // namespace posbench::search

#endif  // defined(__x86_64__)
