#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "search/search.h"

namespace posbench::compare {

// One find-all pass: search from position 1, then from one past each
// occurrence, until a search finds nothing or the start passes the last
// position where an occurrence can begin. Restarting one past (not behind) an
// occurrence finds overlapping ones too. `search(start)` returns a position or
// 0; `onMatch(position)` sees each occurrence. Returns how many it found.
// Starts stop at kMaxSearchedText, the last an int names: the comparisons
// refuse longer texts, and the searches look no further.
template <class Search, class OnMatch>
int findAllPass(std::size_t lenSub, std::size_t lenS, Search&& search, OnMatch&& onMatch) {
  if (lenSub > lenS) return 0;
  const std::size_t last = std::min(lenS - lenSub + 1, kMaxSearchedText);
  int found = 0;
  for (std::size_t start = 1; start <= last;) {
    const int position = search(static_cast<int>(start));
    if (position == 0) break;
    onMatch(position);
    ++found;
    start = static_cast<std::size_t>(position) + 1;
  }
  return found;
}

}  // namespace posbench::compare
