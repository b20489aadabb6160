#include <cstddef>

#include "search/kernels.h"

namespace posbench::search {

namespace {

// Both entries inline this, so that findScalar is the same loop at every
// optimisation level, not a jump to findFromScalar at -O2.
[[gnu::always_inline]] inline int searchFrom(std::string_view subStr, std::string_view s,
                                             int offset) noexcept {
  const std::size_t lenSub = subStr.size();
  const std::size_t lenS = s.size();
  if (lenSub == 0 || lenSub > lenS || offset < 1) return 0;
  // 0-based: `last` is the last index at which an occurrence can begin.
  const std::size_t last = lenS - lenSub;
  const char first = subStr[0];
  for (std::size_t i = static_cast<std::size_t>(offset) - 1; i <= last; ++i) {
    if (s[i] != first) continue;
    std::size_t j = 1;
    while (j < lenSub && subStr[j] == s[i + j]) ++j;
    if (j == lenSub) return static_cast<int>(i + 1);
  }
  return 0;
}

}  // namespace

// The two entries of every kernel, as in find_sse2.cpp and find_neon.cpp:
// each of those files is built for its own architecture alone.
int findFromScalar(std::string_view subStr, std::string_view s, int offset) noexcept {
  return searchFrom(subStr, s, offset);
}

int findScalar(std::string_view subStr, std::string_view s) noexcept {
  return searchFrom(subStr, s, 1);
}

}  // namespace posbench::search
