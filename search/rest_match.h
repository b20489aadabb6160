#pragma once

// The candidate checks that use SSE2, for the x86-64 kernels (baseline x86-64
// only, SSE2 at most: the AVX2 kernel inlines them as well), together with
// the portable ones every kernel shares.

#include <emmintrin.h>

#include "search/rest_match_portable.h"

namespace posbench::search::detail {

[[gnu::always_inline]] inline bool sameBlock(__m128i a, __m128i b) noexcept {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) == 0xffff;
}

[[gnu::always_inline]] inline __m128i loadBlock(const char* at) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// SSE2's 16-byte blocks, for the checks made of them.
struct Sse2Blocks {
  using Vector = __m128i;
  [[gnu::always_inline]] static Vector load(const char* at) noexcept { return loadBlock(at); }
  [[gnu::always_inline]] static bool same(Vector a, Vector b) noexcept { return sameBlock(a, b); }
};

using BlockPairRest = BlockPairRestOf<Sse2Blocks>;
using Sse2LongRest = LongRestOf<Sse2Blocks>;

}  // namespace posbench::search::detail
