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

using detail::blockCandidates;
using detail::firstMatch;
using detail::loadBlock;
using detail::lowBits;
using detail::walkWhileFew;

constexpr std::size_t kWidth = 16;
// Past the first block, the positions left before aligning pays: enough for
// the aligning blocks (at most 4) and one unrolled step.
constexpr std::size_t kAlignAfter = 8 * kWidth;
// How far ahead of the dense steps the text is asked for (see Dense): far
// enough for the lines to come in time, and no further than that needs.
constexpr std::uintptr_t kPrefetchAhead = 2048;

[[gnu::always_inline]] inline std::uint32_t matchesAt(const char* at, __m128i first) noexcept {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(loadBlock(at), first)));
}

// More than 64 positions from..last of text[0, n); every position compared with `first`
// once, the rest of the substring only where it matched. One copy per kind of
// candidate check, not inlined into the entry: each copy then saves only the
// registers it uses, which short texts notice. Each starts on a 64-byte
// boundary, so that its loops sit the same way in the cache lines whatever
// lies before it in the file: the scan of a short text is sensitive to
// where they sit.
// Past the first block, a block or step with candidates on the way to and
// through the unrolled steps walks them while few fail
// (detail::walkWhileFew); where more than kFailuresBeforeSift of them fail, it
// hands the rest of the search, from the first candidate left, to Dense, in
// the parameters' own registers, and Dense sifts each block's candidates by
// their sift bytes before it walks them (see detail::Sse2SiftBytesOf), so that
// a search that finds no candidate sets nothing of that up. The first block,
// and the single blocks of a text too short for the steps or past them, walk
// all their own candidates: where those settle a short text (the window's
// default, "about" after 30 bytes) the dense part's set-up and first step
// would cost more than walking them.
template <class Rest>
struct Dense {
  [[POSBENCH_NO_IPA, gnu::aligned(64)]] static int run(std::size_t lenSub, const char* subStr,
                                                       std::size_t n, const char* text,
                                                       std::size_t from, std::size_t last) noexcept;
};
template <class Rest>
struct Scan {
  [[POSBENCH_NO_IPA, gnu::aligned(64)]] static int run(std::size_t lenSub, const char* subStr,
                                                       std::size_t n, const char* text,
                                                       std::size_t from, std::size_t last) noexcept;
};

// The positions at..last that a whole block or more can take stay; the last
// block, which ends on the text's last byte (a full load from `at` would pass
// the end), is trimmed at both sides and walked whole.
template <class Rest>
[[gnu::always_inline]] inline int lastBlock(std::size_t lenSub, const char* subStr, std::size_t n,
                                            const char* text, std::size_t at, std::size_t last,
                                            __m128i first) noexcept {
  const std::size_t base = std::min(at, n - kWidth);
  const std::uint32_t mask =
      matchesAt(text + base, first) & (~0u << (at - base)) & lowBits(last - base + 1);
  if (mask == 0) return 0;
  return firstMatch(mask, text, base, Rest(subStr, lenSub));
}

template <class Rest>
int Scan<Rest>::run(std::size_t lenSub, const char* subStr, std::size_t n, const char* text,
                    std::size_t from, std::size_t last) noexcept {
  // More than 64 positions, from..last, each with its rest inside the text.
  POSBENCH_EXPECT(from <= last && last - from >= 4 * kWidth && last + lenSub <= n);
  const Rest rest(subStr, lenSub);
  const char firstByte = subStr[0];
  // The entry sends no text this short here (fewPositions takes it), but
  // without this branch GCC lays the loops below out otherwise, and the
  // window's default text with an absent first byte runs slower so.
  if (n < kWidth) return detail::scanBytes(text, from, last, firstByte, rest);
  const __m128i first = _mm_set1_epi8(firstByte);
  std::size_t at = from;
  // Always true (more than 64 positions come here), kept, as the branch
  // above, for the layout GCC gives the loops with it.
  if (last - at >= kWidth) {
    // The first block from `from` itself, unaligned: on a short text (the
    // window's default) one block often settles the search.
    if (const int found = firstMatch(matchesAt(text + at, first), text, at, rest)) return found;
    at += kWidth;
    if (last - at >= kAlignAfter) {
      // A long way to go: one block from the boundary at or below `at`,
      // trimmed to the positions not yet seen, then single blocks up to a
      // 64-byte boundary, where each unrolled step covers whole cache lines.
      // A block or step walks its candidates while few of them fail
      // (detail::walkWhileFew); Dense takes the rest of the search (a text
      // dense with the first byte) from the first candidate left.
      const char* found = nullptr;
      const std::size_t back = reinterpret_cast<std::uintptr_t>(text + at) % kWidth;
      if (const std::uint32_t left = walkWhileFew(
              matchesAt(text + at - back, first) & (~0u << back), text + at - back, rest, found);
          left != 0)
        return Dense<Rest>::run(lenSub, subStr, n, text,
                                at - back + static_cast<std::size_t>(std::countr_zero(left)), last);
      if (found != nullptr) return static_cast<int>(found - text + 1);
      at += kWidth - back;
      for (; reinterpret_cast<std::uintptr_t>(text + at) % (4 * kWidth) != 0; at += kWidth) {
        if (const std::uint32_t left =
                walkWhileFew(matchesAt(text + at, first), text + at, rest, found);
            left != 0)
          return Dense<Rest>::run(lenSub, subStr, n, text,
                                  at + static_cast<std::size_t>(std::countr_zero(left)), last);
        if (found != nullptr) return static_cast<int>(found - text + 1);
      }
      // Four blocks per step while every position in them can begin an
      // occurrence, so no mask needs trimming and one branch tests 64 bytes.
      const char* const stop = text + (last - (4 * kWidth - 1));
      const char* step = text + at;
      for (; step <= stop; step += 4 * kWidth) {
        const auto* block = reinterpret_cast<const __m128i*>(step);
        const __m128i e0 = _mm_cmpeq_epi8(_mm_load_si128(block + 0), first);
        const __m128i e1 = _mm_cmpeq_epi8(_mm_load_si128(block + 1), first);
        const __m128i e2 = _mm_cmpeq_epi8(_mm_load_si128(block + 2), first);
        const __m128i e3 = _mm_cmpeq_epi8(_mm_load_si128(block + 3), first);
        const __m128i any = _mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3));
        if (_mm_movemask_epi8(any) != 0) [[unlikely]] {
          const std::uint64_t hits =
              std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(e0))} |
              std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(e1))} << 16 |
              std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(e2))} << 32 |
              std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(e3))} << 48;
          const auto stepAt = static_cast<std::size_t>(step - text);
          if (const std::uint64_t left = walkWhileFew(hits, step, rest, found); left != 0)
            return Dense<Rest>::run(lenSub, subStr, n, text,
                                    stepAt + static_cast<std::size_t>(std::countr_zero(left)),
                                    last);
          if (found != nullptr) return static_cast<int>(found - text + 1);
        }
      }
      at = static_cast<std::size_t>(step - text);
    }
    for (; at + kWidth - 1 <= last; at += kWidth)
      if (const int found = firstMatch(matchesAt(text + at, first), text, at, rest)) return found;
    if (at > last) return 0;
  }
  return lastBlock<Rest>(lenSub, subStr, n, text, at, last, first);
}

// From the whole block at `from`, which holds a candidate: steps of four
// blocks while they fit, unaligned (aligning them to 64 bytes gained
// nothing), then single blocks, every one holding only positions that can
// begin an occurrence, so that the text holds the sift bytes of all of them;
// then the last block, as in Scan.
template <class Rest>
int Dense<Rest>::run(std::size_t lenSub, const char* subStr, std::size_t n, const char* text,
                     std::size_t from, std::size_t last) noexcept {
  // Positions from..last of a text of a block or more.
  POSBENCH_EXPECT(from <= last && last + lenSub <= n && n >= kWidth);
  const Rest rest(subStr, lenSub);
  const __m128i first = _mm_set1_epi8(subStr[0]);
  const detail::SiftBytesFor<Rest, detail::Sse2SiftBytesOf> sift(subStr, lenSub);
  std::size_t at = from;
  // A pointer loop against the last step that fits whole, as in Scan:
  // counting `at` up against `last` took two instructions more a step.
  const char* step = text + at;
  for (const char* const stop = text + (last - (4 * kWidth - 1)); step <= stop;
       step += 4 * kWidth) {
    // Twelve loads a step keep this loop below the memory's speed, and on a
    // text far larger than the caches the hardware's own prefetch alone runs
    // too little ahead of it (the AVX2 dense steps ask for theirs too, see
    // scans_avx2.h).
    detail::prefetchAhead(step, kPrefetchAhead);
    const __m128i e0 = _mm_cmpeq_epi8(loadBlock(step), first);
    const __m128i e1 = _mm_cmpeq_epi8(loadBlock(step + kWidth), first);
    const __m128i e2 = _mm_cmpeq_epi8(loadBlock(step + 2 * kWidth), first);
    const __m128i e3 = _mm_cmpeq_epi8(loadBlock(step + 3 * kWidth), first);
    // Dense is entered where the first byte is common, so most steps hold
    // candidates but few keep any past the sift bytes: one test for all four
    // blocks, after the sift.
    const __m128i k0 = sift.keep(step, e0);
    const __m128i k1 = sift.keep(step + kWidth, e1);
    const __m128i k2 = sift.keep(step + 2 * kWidth, e2);
    const __m128i k3 = sift.keep(step + 3 * kWidth, e3);
    const __m128i kept = _mm_or_si128(_mm_or_si128(k0, k1), _mm_or_si128(k2, k3));
    if (_mm_movemask_epi8(kept) == 0) continue;
    const std::uint64_t mask64 =
        std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(k0))} |
        std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(k1))} << 16 |
        std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(k2))} << 32 |
        std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(k3))} << 48;
    if (const int found = firstMatch(mask64, text, static_cast<std::size_t>(step - text), rest))
      return found;
  }
  at = static_cast<std::size_t>(step - text);
  for (; at + kWidth - 1 <= last; at += kWidth)
    if (const int found = firstMatch(blockCandidates(text + at, first, sift), text, at, rest))
      return found;
  if (at > last) return 0;
  return lastBlock<Rest>(lenSub, subStr, n, text, at, last, first);
}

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
      detail::RunScan<Scan>{subStr.size(), subStr.data(), s.size(), s.data(), from, last});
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
