#pragma once

// The candidate checks that use SSE2, for the x86-64 kernels (baseline x86-64
// only, SSE2 at most: the AVX2 kernel inlines them as well), together with
// the portable ones every kernel shares.

#include <emmintrin.h>

#include <cstddef>

#include "search/rest_match_portable.h"

namespace posbench::search::detail {

inline bool sameBlock(__m128i a, __m128i b) noexcept {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) == 0xffff;
}

inline __m128i loadBlock(const char* at) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// 16 < size - 1 <= 32: as WordPairRest, with two SSE2 blocks.
struct BlockPairRest {
  __m128i head, tail;
  std::size_t tailAt;
  BlockPairRest(const char* subStr, std::size_t size) noexcept
      : head(loadBlock(subStr + 1)), tail(loadBlock(subStr + size - 16)), tailAt(size - 16) {}
  bool operator()(const char* at) const noexcept {
    // Most candidates fail early; the second load only pays for near-matches.
    return sameBlock(loadBlock(at + 1), head) && sameBlock(loadBlock(at + tailAt), tail);
  }
};

}  // namespace posbench::search::detail
