#pragma once

// The scan for 33 to 160 positions with 32-byte compares, shared by the AVX2
// kernel and the AVX-512 one: on Zen 5 neither 512-bit compares nor compares
// into k-masks did better there. Each function carries target("avx2,bmi")
// rather than the file getting -mavx2, as in find_avx2.cpp; the AVX-512
// kernel's functions include those features, so these inline into it too.
// x86-64 only.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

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

// 33 to 160 positions: the first 32 from `from`, unaligned and untrimmed, since
// a full block from there lies within the text and holds only possible starts,
// before the loop, so that where they settle the search (the window's default
// text) no loop runs; then whole blocks, then one that ends on the last
// position, of which those below `at` are seen already. Inlined into each
// kernel's copies, so that each gets registers of its own.
template <class Rest>
[[gnu::always_inline]] POSBENCH_AVX2 inline int scanMedium(std::size_t lenSub, const char* subStr,
                                                           std::size_t, const char* text,
                                                           std::size_t from,
                                                           std::size_t last) noexcept {
  const Rest rest(subStr, lenSub);
  const __m256i first = _mm256_set1_epi8(subStr[0]);
  const char* found = nullptr;
  if (matchIn(matchesAt(text + from, first), text + from, rest, found))
    return static_cast<int>(found - text + 1);
  // Pointers rather than indices, so that a candidate's address is one add
  // from its bit (default_absent, with a candidate or two in most blocks,
  // took 6 % longer with an index). The end is worked out from `stop` after
  // the loop, and the empty asm keeps GCC from folding it back into `last`:
  // with both live the candidate walk needs one register more than those a
  // call may clobber, and GCC then saves one and sets up a frame on every
  // call that reaches the loop.
  const char* at = text + from + kWidth;
  const char* stop = text + last - kWidth;
  asm("" : "+r"(stop));
  for (; at <= stop; at += kWidth) {
    // Unlikely: a block without a candidate then runs straight through.
    if (const std::uint32_t mask = matchesAt(at, first); mask != 0) [[unlikely]] {
      if (matchIn(mask, at, rest, found)) return static_cast<int>(found - text + 1);
    }
  }
  if (at > stop + kWidth) return 0;
  const char* const base = stop + 1;
  if (matchIn(matchesAt(base, first) & (~0u << (at - base)), base, rest, found))
    return static_cast<int>(found - text + 1);
  return 0;
}

}  // namespace posbench::search::detail::avx2

#endif  // defined(__x86_64__)
