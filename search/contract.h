#pragma once

// The preconditions of the scans, checked in the checking build (the
// sanitizer presets define POSBENCH_CHECKED): a broken one prints where and
// what, and aborts. Elsewhere a check compiles to nothing and its condition
// is never evaluated, so the code that is timed and shipped is the same with
// or without it; the names it uses still count as used.
#if defined(POSBENCH_CHECKED)
#include <cstdio>
#include <cstdlib>

namespace posbench::search::detail {
[[noreturn, gnu::cold, gnu::noinline]] inline void contractBroken(const char* what,
                                                                  const char* file,
                                                                  int line) noexcept {
  std::fprintf(stderr, "%s:%d: contract broken: %s\n", file, line, what);
  std::abort();
}
}  // namespace posbench::search::detail

#define POSBENCH_EXPECT(condition)    \
  ((condition) ? static_cast<void>(0) \
               : ::posbench::search::detail::contractBroken(#condition, __FILE__, __LINE__))
#else
#define POSBENCH_EXPECT(condition) static_cast<void>(sizeof(condition))
#endif
