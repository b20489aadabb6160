// The search with 32 positions per step. Every function that touches a 256-bit
// register carries target("avx2,bmi") rather than the file getting -mavx2, so that
// nothing shared (inline helpers, the standard library) is built with AVX2 and
// run on a CPU without it; the dispatcher only calls in here after checking.
// x86-64 only.
#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "search/contract.h"
#include "search/kernels.h"
#include "search/rest_match.h"
#include "search/scans_avx2.h"

namespace posbench::search {
namespace {

using detail::firstMatch;

using detail::avx2::kWidth;
using detail::avx2::loadWide;
using detail::avx2::matchesAt;
using detail::avx2::scanLong;
using detail::avx2::scanLongDense;
using detail::avx2::scanMedium;
using detail::avx2::scanMediumDense;

[[gnu::always_inline]] POSBENCH_AVX2 inline bool sameWide(__m256i a, __m256i b) noexcept {
  return _mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)) == -1;
}

// size - 1 > 32: the first 16 bytes from a local, then 32 at a time, the last
// block ending on the substring's last byte. As in LongRestOf, only the first
// compare is inlined into the scan, and the rest, which few candidates reach,
// is a call. That compare is SSE2's, since the part inlined must carry no
// target attribute: the shared candidate walk (detail::matchIn), which has
// none, could not inline it otherwise. Not LongRestOf itself: its tail is
// SSE2's 16 bytes at a time, this one's AVX2's 32, under the AVX2 target.
struct LongRest {
  const char* subStr;
  std::size_t size;
  __m128i head;
  [[gnu::always_inline]] LongRest(const char* sub, std::size_t n) noexcept
      : subStr(sub), size(n), head(detail::loadBlock(sub + 1)) {}
  [[gnu::always_inline]] bool operator()(const char* at) const noexcept {
    return detail::sameBlock(detail::loadBlock(at + 1), head) && tailMatches(at);
  }
  [[gnu::noinline]] POSBENCH_AVX2 bool tailMatches(const char* at) const noexcept {
    for (std::size_t j = 1 + 16; j < size; j += kWidth) {
      const std::size_t k = std::min(j, size - kWidth);
      if (!sameWide(loadWide(at + k), loadWide(subStr + k))) return false;
    }
    return true;
  }
};

// The candidates of a search of 32 positions or fewer whose substring is too
// long for detail::shortMatch, found by fewPositions below, which has returned
// where there were none; see detail::FewCandidates for the parameters' places.
template <class Rest>
[[gnu::always_inline]] POSBENCH_AVX2 inline int checkCandidates(std::size_t lenSub,
                                                                const char* subStr,
                                                                std::size_t maskAsN,
                                                                const char* text, std::size_t from,
                                                                std::size_t) noexcept {
  const Rest rest(subStr, lenSub);
  return firstMatch(static_cast<std::uint32_t>(maskAsN), text, from, rest);
}

// One search over from..last with the candidate check for the substring's
// length: a copy per check and per kind of text, each a function of its own
// (none inlined into the entry), so that each saves only the registers it
// uses, which short texts notice. The parameters come in the registers the
// entry received its own in, so the jump there moves little; noipa keeps them
// there, where the compiler would otherwise drop a scan's unused parameter and
// shift the others. detail::RunScan carries the parameters to the scan picked for
// the check.
template <template <class> class Scan>
[[gnu::always_inline]] POSBENCH_AVX2 inline int withRest(std::size_t lenSub, const char* sub,
                                                         std::size_t n, const char* text,
                                                         std::size_t from,
                                                         std::size_t last) noexcept {
  return detail::withRestFor<detail::BlockPairRest, LongRest>(
      lenSub, detail::RunScan<Scan>{lenSub, sub, n, text, from, last});
}

// The scans and the entry start on a 64-byte boundary (a cache line, and the
// fetch window of the CPUs we measured): left where the linker happened to
// put them, a change elsewhere in the library moved the short-text loops
// across those windows, and the find-all pass over the default text ran
// slower so.
#define POSBENCH_SCAN_KIND(Kind, function, start)                             \
  template <class Rest>                                                       \
  struct Kind {                                                               \
    [[POSBENCH_NO_IPA, gnu::aligned(64)]] POSBENCH_AVX2 static int run(       \
        std::size_t lenSub, const char* sub, std::size_t n, const char* text, \
        [[maybe_unused]] std::size_t from, std::size_t last) noexcept {       \
      return function(lenSub, sub, n, text, start, last);                     \
    }                                                                         \
  };
POSBENCH_SCAN_KIND(Candidates, checkCandidates<Rest>, from)
// The scans' dense parts, which the medium scan's first block with a
// candidate past its first, and the long scan's first step where more than
// kFailuresBeforeSift candidates fail, hand the rest of the search to (see
// scanMedium and scanLong).
POSBENCH_SCAN_KIND(MediumDense, scanMediumDense<Rest>, from)
// Its `n` and `from` carry scanLongDense's seenAt and stepAt (Candidates' `n`
// the mask of candidates, as checkCandidates' maskAsN).
POSBENCH_SCAN_KIND(LongDense, scanLongDense<Rest>, from)
POSBENCH_SCAN_KIND(Medium, (scanMedium<Rest, MediumDense>), from)
// TestPos's own copy, from the first position: with the start a constant, the
// first block's candidate loop finds registers enough without saving one.
POSBENCH_SCAN_KIND(MediumFromStart, (scanMedium<Rest, MediumDense>), std::size_t{0})
POSBENCH_SCAN_KIND(Long, (scanLong<Rest, LongDense>), from)
#undef POSBENCH_SCAN_KIND

// 32 positions or fewer (a short text): as in the SSE2 kernel, the
// candidates first, then one check that fits every short substring (see
// detail::fewMatches); a function of its own for the same reason. Not one
// function with the SSE2 kernel's: this one has the AVX2 target, 32
// positions and a byte broadcast of its own (SplatBySet).
// The parameters come in the order of a scan kind's (detail::FewCandidates),
// the count of positions in the place of the text's length and the first
// position's address (text + from) in that of the text: the text itself is
// then no register of its own, which spared a register save.
[[POSBENCH_NO_IPA, gnu::aligned(64)]] POSBENCH_AVX2 int fewPositions(std::size_t lenSub,
                                                                     const char* sub,
                                                                     std::size_t count,
                                                                     const char* at,
                                                                     std::size_t from) noexcept {
  POSBENCH_EXPECT(count >= 1 && count <= kWidth && lenSub >= 1);
  const char* const text = at - from;
  const std::uint64_t mask =
      detail::fewMatches<false, detail::SplatBySet>(at, count, count + lenSub - 1, sub[0]);
  if (mask == 0) return 0;
  return detail::shortMatch(
      mask, text, from, sub, lenSub,
      detail::FewCandidates<Candidates, LongRest>{lenSub, sub, mask, text, from});
}

}  // namespace

[[gnu::aligned(64)]] POSBENCH_AVX2 int findAvx2(std::string_view subStr,
                                                std::string_view s) noexcept {
  const std::size_t lenSub = subStr.size();
  const std::size_t lenS = s.size();
  // lenSub - 1 wraps round for an empty substring.
  if (lenSub - 1 >= lenS) return 0;
  const std::size_t last = lenS - lenSub;
  const char* sub = subStr.data();
  const char* text = s.data();
  // The number of positions picks the scan, 33 to 160 (short texts such as
  // the window's default) first, on the straight path. last - kWidth wraps
  // round below kWidth, so that takes one compare.
  if (last - kWidth < 4 * kWidth) [[likely]]
    return withRest<MediumFromStart>(lenSub, sub, lenS, text, 0, last);
  if (last < kWidth) return fewPositions(lenSub, sub, last + 1, text, 0);
  return withRest<Long>(lenSub, sub, lenS, text, 0, last);
}

[[gnu::aligned(64)]] POSBENCH_AVX2 int findFromAvx2(std::string_view subStr, std::string_view s,
                                                    int offset) noexcept {
  const std::size_t lenSub = subStr.size();
  const std::size_t lenS = s.size();
  std::size_t from = 0, last = 0;
  if (!detail::startsToTry(lenSub, lenS, offset, from, last)) return 0;
  const char* sub = subStr.data();
  const char* text = s.data();
  // As in findAvx2, for the positions from..last.
  if (last - from - kWidth < 4 * kWidth) [[likely]]
    return withRest<Medium>(lenSub, sub, lenS, text, from, last);
  if (last - from < kWidth) return fewPositions(lenSub, sub, last - from + 1, text + from, from);
  return withRest<Long>(lenSub, sub, lenS, text, from, last);
}

}  // namespace posbench::search

#endif  // defined(__x86_64__)
