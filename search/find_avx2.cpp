// The search with 32 positions per step. Every function that touches a 256-bit
// register carries target("avx2,bmi") rather than the file getting -mavx2, so that
// nothing shared (inline helpers, the standard library) is built with AVX2 and
// run on a CPU without it; the dispatcher only calls in here after checking.
// x86-64 only; elsewhere the dispatcher lists the scalar kernel alone.
#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "search/kernels.h"
#include "search/rest_match.h"

#define POSBENCH_AVX2 __attribute__((target("avx2,bmi")))

namespace posbench::search {
namespace {

using detail::firstMatch;
using detail::lowBits;

constexpr std::size_t kWidth = 32;
// Positions from the start on, from which the long-text code runs: enough
// that after its first, unaligned step at least one aligned step fits.
constexpr std::size_t kLongText = 8 * kWidth;

POSBENCH_AVX2 inline __m256i loadWide(const char* at) noexcept {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

POSBENCH_AVX2 inline bool sameWide(__m256i a, __m256i b) noexcept {
  return _mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)) == -1;
}

// size - 1 > 32: the first 32 bytes from a local, then 32 at a time, the last
// block ending on the substring's last byte.
struct LongRest {
  const char* subStr;
  std::size_t size;
  __m256i head;
  POSBENCH_AVX2 LongRest(const char* sub, std::size_t n) noexcept
      : subStr(sub), size(n), head(loadWide(sub + 1)) {}
  POSBENCH_AVX2 bool operator()(const char* at) const noexcept {
    if (!sameWide(loadWide(at + 1), head)) return false;
    for (std::size_t j = 1 + kWidth; j < size; j += kWidth) {
      const std::size_t k = std::min(j, size - kWidth);
      if (!sameWide(loadWide(at + k), loadWide(subStr + k))) return false;
    }
    return true;
  }
};

// Of the 64 positions first..first + 63, those within from..to, as bits.
inline std::uint64_t bitsBetween(std::size_t from, std::size_t to, std::size_t first) noexcept {
  const std::uint64_t fromOn = from <= first       ? ~0ull
                               : from - first < 64 ? ~0ull << (from - first)
                                                   : 0;
  const std::uint64_t upTo = to < first ? 0 : to - first >= 63 ? ~0ull : (2ull << (to - first)) - 1;
  return fromOn & upTo;
}

POSBENCH_AVX2 inline std::uint32_t matchesAt(const char* at, __m256i first) noexcept {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(loadWide(at), first)));
}

// One unrolled step: the four blocks at base (loaded by the caller, aligned
// or not), compared with `first` with one branch for all 128 positions; the
// candidates at base + keepFrom .. base + keepTo are checked in order.
template <class Rest>
POSBENCH_AVX2 inline int stepMatch(__m256i b0, __m256i b1, __m256i b2, __m256i b3, __m256i first,
                                   const char* text, std::size_t base, std::size_t keepFrom,
                                   std::size_t keepTo, const Rest& rest) noexcept {
  const __m256i e0 = _mm256_cmpeq_epi8(b0, first);
  const __m256i e1 = _mm256_cmpeq_epi8(b1, first);
  const __m256i e2 = _mm256_cmpeq_epi8(b2, first);
  const __m256i e3 = _mm256_cmpeq_epi8(b3, first);
  const __m256i any = _mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3));
  // Likely: laid out as the straight path, so the loop takes one branch a step.
  if (_mm256_movemask_epi8(any) == 0) [[likely]]
    return 0;
  const std::uint64_t low =
      (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(e0))} |
       std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(e1))} << 32) &
      bitsBetween(keepFrom, keepTo, 0);
  if (const int found = firstMatch(low, text, base, rest)) return found;
  const std::uint64_t high =
      (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(e2))} |
       std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(e3))} << 32) &
      bitsBetween(keepFrom, keepTo, 2 * kWidth);
  return firstMatch(high, text, base + 2 * kWidth, rest);
}

// Texts of 16 to 31 bytes: 16-byte blocks, the last one ending on the text's
// last byte.
template <class Rest>
POSBENCH_AVX2 int scanShort(const char* text, std::size_t n, std::size_t from, std::size_t last,
                            char firstByte, const Rest& rest) noexcept {
  const __m128i first = _mm_set1_epi8(firstByte);
  for (std::size_t at = from; at <= last;) {
    const std::size_t base = std::min(at, n - 16);
    const auto hits = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(detail::loadBlock(text + base), first)));
    const std::uint32_t mask = hits & (~0u << (at - base)) & lowBits(last - base + 1);
    if (const int found = firstMatch(mask, text, base, rest)) return found;
    at = base + 16;
  }
  return 0;
}

// Texts under 32 bytes, and long texts (kLongText positions or more from `at`,
// at <= last): every position compared with the first byte once, the rest of
// the substring only where it matched.
template <class Rest>
[[gnu::noinline]] POSBENCH_AVX2 int scanOn(const char* text, std::size_t n, std::size_t at,
                                           std::size_t last, const char* subStr,
                                           std::size_t lenSub) noexcept {
  assert(at <= last && (n < kWidth || last - at >= kLongText));
  const Rest rest(subStr, lenSub);
  const char firstByte = subStr[0];
  if (n < 16) return detail::scanBytes(text, at, last, firstByte, rest);
  if (n < kWidth) return scanShort(text, n, at, last, firstByte, rest);
  const __m256i first = _mm256_set1_epi8(firstByte);
  // The first unrolled step from `at` itself, unaligned: the bytes before
  // `at` are not ours to read. Then steps aligned to 128 bytes, where each
  // covers whole cache lines; the first of them overlaps this one, and
  // the positions below `fresh` it has already seen are masked out.
  const __m256i* const head = reinterpret_cast<const __m256i*>(text + at);
  if (const int found = stepMatch(_mm256_loadu_si256(head + 0), _mm256_loadu_si256(head + 1),
                                  _mm256_loadu_si256(head + 2), _mm256_loadu_si256(head + 3), first,
                                  text, at, 0, 4 * kWidth - 1, rest))
    return found;
  const std::size_t fresh = at + 4 * kWidth;
  const char* step = text + fresh - (reinterpret_cast<std::uintptr_t>(text + fresh) % (4 * kWidth));
  {
    // The overlapping step, apart, so that the loop below has no trimming
    // to do; the long-text bound makes room for it.
    const auto* block = reinterpret_cast<const __m256i*>(step);
    const auto base = static_cast<std::size_t>(step - text);
    if (const int found = stepMatch(_mm256_load_si256(block + 0), _mm256_load_si256(block + 1),
                                    _mm256_load_si256(block + 2), _mm256_load_si256(block + 3),
                                    first, text, base, fresh - base, 4 * kWidth - 1, rest))
      return found;
    step += 4 * kWidth;
  }
  // Four blocks per step while every position in them can begin an
  // occurrence, so no mask needs trimming and one branch tests 128 bytes:
  // where the first byte is rare this runs at the speed of memchr.
  const char* const stop = text + (last - (4 * kWidth - 1));
  for (; step <= stop; step += 4 * kWidth) {
    const auto* block = reinterpret_cast<const __m256i*>(step);
    if (const int found =
            stepMatch(_mm256_load_si256(block + 0), _mm256_load_si256(block + 1),
                      _mm256_load_si256(block + 2), _mm256_load_si256(block + 3), first, text,
                      static_cast<std::size_t>(step - text), 0, 4 * kWidth - 1, rest))
      return found;
  }
  at = static_cast<std::size_t>(step - text);
  if (at > last) return 0;
  // Fewer than 128 positions left: one more unrolled step, ending on the
  // text's last byte, or starting at `at` if that comes first (a long
  // substring ends the positions well before the text), trimmed to
  // at..last. One branch where single blocks and a tail would take four.
  const std::size_t base = std::min(at, n - 4 * kWidth);
  const auto* block = reinterpret_cast<const __m256i*>(text + base);
  return stepMatch(_mm256_loadu_si256(block + 0), _mm256_loadu_si256(block + 1),
                   _mm256_loadu_si256(block + 2), _mm256_loadu_si256(block + 3), first, text, base,
                   at - base, last - base, rest);
}

// Texts of 32 bytes or more with fewer than kLongText positions to go, such
// as the window's default: 32-byte blocks from `from` itself, unaligned, then
// one block that ends on the text's last byte (a full load from `at` would
// pass the end), trimmed at both sides. Kept apart from the long-text code,
// whose setup and register saves would cost such a search about 8 %. One copy
// per kind of candidate check, reached from the entry by a jump.
template <class Rest>
[[gnu::noinline]] POSBENCH_AVX2 int scan(const char* text, std::size_t n, std::size_t from,
                                         std::size_t last, const char* subStr,
                                         std::size_t lenSub) noexcept {
  if (n < kWidth || last - from >= kLongText)
    return scanOn<Rest>(text, n, from, last, subStr, lenSub);
  const Rest rest(subStr, lenSub);
  const __m256i first = _mm256_set1_epi8(subStr[0]);
  std::size_t at = from;
  for (; last - at >= kWidth; at += kWidth)
    if (const int found = firstMatch(matchesAt(text + at, first), text, at, rest)) return found;
  const std::size_t base = std::min(at, n - kWidth);
  const std::uint32_t mask =
      matchesAt(text + base, first) & (~0u << (at - base)) & lowBits(last - base + 1);
  return firstMatch(mask, text, base, rest);
}

}  // namespace

POSBENCH_AVX2 int findFromAvx2(std::string_view subStr, std::string_view s, int offset) noexcept {
  const std::size_t lenSub = subStr.size();
  const std::size_t lenS = s.size();
  // The contract in two branches: rest wraps round for an empty substring, and
  // an offset below 1 turns into a start far past any text.
  const std::size_t rest = lenSub - 1;
  if (rest >= lenS) return 0;
  const std::size_t last = lenS - lenSub;
  const auto from = static_cast<std::size_t>(std::int64_t{offset} - 1);
  if (from > last) return 0;
  const char* sub = subStr.data();
  const char* text = s.data();
  if (rest == 0) return scan<detail::NoRest>(text, lenS, from, last, sub, lenSub);
  if (rest == 1) return scan<detail::OneByteRest>(text, lenS, from, last, sub, lenSub);
  if (rest < 4)
    return scan<detail::WordPairRest<std::uint16_t>>(text, lenS, from, last, sub, lenSub);
  if (rest < 8)
    return scan<detail::WordPairRest<std::uint32_t>>(text, lenS, from, last, sub, lenSub);
  if (rest <= 16)
    return scan<detail::WordPairRest<std::uint64_t>>(text, lenS, from, last, sub, lenSub);
  if (rest <= 32) return scan<detail::BlockPairRest>(text, lenS, from, last, sub, lenSub);
  return scan<LongRest>(text, lenS, from, last, sub, lenSub);
}

}  // namespace posbench::search

#endif  // defined(__x86_64__)
