// The search with 32 positions per step. Every function that touches a 256-bit
// register carries target("avx2") rather than the file getting -mavx2, so that
// nothing shared (inline helpers, the standard library) is built with AVX2 and
// run on a CPU without it; the dispatcher only calls in here after checking.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "search/kernels.h"
#include "search/rest_match.h"

#define POSBENCH_AVX2 __attribute__((target("avx2")))

namespace posbench::search {
namespace {

using detail::firstMatch;
using detail::lowBits;

constexpr std::size_t kWidth = 32;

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

POSBENCH_AVX2 inline std::uint32_t matchesAt(const char* at, __m256i first) noexcept {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(loadWide(at), first)));
}

POSBENCH_AVX2 inline std::uint32_t matchesAtAligned(const char* at, __m256i first) noexcept {
  const __m256i block = _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, first)));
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

// Positions from..last of text[0, n); every position compared with `first`
// once, the rest of the substring only where it matched.
template <class Rest>
POSBENCH_AVX2 int scan(const char* text, std::size_t n, std::size_t from, std::size_t last,
                       char firstByte, const Rest& rest) noexcept {
  if (n < 16) return detail::scanBytes(text, from, last, firstByte, rest);
  if (n < kWidth) return scanShort(text, n, from, last, firstByte, rest);
  const __m256i first = _mm256_set1_epi8(firstByte);
  std::size_t at = from;
  if (at + kWidth <= n) {
    // Up to the next 32-byte boundary, so that the main loop's loads are aligned.
    const std::size_t head = kWidth - (reinterpret_cast<std::uintptr_t>(text + at) % kWidth);
    const std::uint32_t mask = matchesAt(text + at, first);
    if (at + head > last) return firstMatch(mask & lowBits(last - at + 1), text, at, rest);
    if (const int found = firstMatch(mask & lowBits(head), text, at, rest)) return found;
    at += head;
    // Four blocks per step while every position in them can begin an
    // occurrence, so no mask needs trimming and one branch tests 128 bytes:
    // where the first byte is rare this runs at the speed of memchr.
    for (; at + 4 * kWidth - 1 <= last; at += 4 * kWidth) {
      const auto* block = reinterpret_cast<const __m256i*>(text + at);
      const __m256i e0 = _mm256_cmpeq_epi8(_mm256_load_si256(block + 0), first);
      const __m256i e1 = _mm256_cmpeq_epi8(_mm256_load_si256(block + 1), first);
      const __m256i e2 = _mm256_cmpeq_epi8(_mm256_load_si256(block + 2), first);
      const __m256i e3 = _mm256_cmpeq_epi8(_mm256_load_si256(block + 3), first);
      const __m256i any = _mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3));
      if (_mm256_testz_si256(any, any)) continue;
      const std::uint64_t low =
          std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(e0))} |
          std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(e1))} << 32;
      if (const int found = firstMatch(low, text, at, rest)) return found;
      const std::uint64_t high =
          std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(e2))} |
          std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(e3))} << 32;
      if (const int found = firstMatch(high, text, at + 2 * kWidth, rest)) return found;
    }
    for (; at + kWidth - 1 <= last; at += kWidth)
      if (const int found = firstMatch(matchesAtAligned(text + at, first), text, at, rest))
        return found;
    if (at > last) return 0;
  }
  // Fewer than 32 positions left: one block that ends on the text's last
  // byte (a full load from `at` would pass the end), trimmed at both sides.
  const std::size_t base = std::min(at, n - kWidth);
  const std::uint32_t mask =
      matchesAt(text + base, first) & (~0u << (at - base)) & lowBits(last - base + 1);
  return firstMatch(mask, text, base, rest);
}

}  // namespace

POSBENCH_AVX2 int findFromAvx2(std::string_view subStr, std::string_view s, int offset) noexcept {
  const std::size_t lenSub = subStr.size();
  const std::size_t lenS = s.size();
  if (lenSub == 0 || lenSub > lenS || offset < 1) return 0;
  const std::size_t last = lenS - lenSub;
  const std::size_t from = static_cast<std::size_t>(offset) - 1;
  if (from > last) return 0;
  const char* sub = subStr.data();
  const char* text = s.data();
  const char first = sub[0];
  const std::size_t rest = lenSub - 1;
  if (rest == 0) return scan(text, lenS, from, last, first, detail::NoRest(sub, lenSub));
  if (rest == 1) return scan(text, lenS, from, last, first, detail::OneByteRest(sub, lenSub));
  if (rest < 4)
    return scan(text, lenS, from, last, first, detail::WordPairRest<std::uint16_t>(sub, lenSub));
  if (rest < 8)
    return scan(text, lenS, from, last, first, detail::WordPairRest<std::uint32_t>(sub, lenSub));
  if (rest <= 16)
    return scan(text, lenS, from, last, first, detail::WordPairRest<std::uint64_t>(sub, lenSub));
  if (rest <= 32) return scan(text, lenS, from, last, first, detail::BlockPairRest(sub, lenSub));
  return scan(text, lenS, from, last, first, LongRest(sub, lenSub));
}

}  // namespace posbench::search
