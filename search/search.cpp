#include "search/search.h"

#include "search/kernels.h"

namespace {

// A kernel's entries behind a length check: a text past the limit is handed
// on as its first kMaxSearchedText bytes, where every position is an int.
// The check is a compare and a branch that is never taken, then a direct
// jump to the kernel; not a conditional move, whose result the kernel would
// wait for before it could use the length.
template <posbench::search::Find kFind>
int limitedFind(std::string_view subStr, std::string_view s) noexcept {
  if (__builtin_expect(s.size() > kMaxSearchedText, 0))
    return kFind(subStr, std::string_view(s.data(), kMaxSearchedText));
  return kFind(subStr, s);
}

template <posbench::search::FindFrom kFindFrom>
int limitedFindFrom(std::string_view subStr, std::string_view s, int offset) noexcept {
  if (__builtin_expect(s.size() > kMaxSearchedText, 0))
    return kFindFrom(subStr, std::string_view(s.data(), kMaxSearchedText), offset);
  return kFindFrom(subStr, s, offset);
}

}  // namespace

#if defined(__x86_64__)

// TestPos and TestPosEx are GNU indirect functions: each is bound once, while
// the program is loaded, to the widest kernel this CPU runs, the last of
// availableKernels(), behind the length check. A call, even one through a
// pointer to TestPos, then lands in that check and jumps straight on to the
// kernel, with no pointer to load and no second indirect jump on every
// search; and a search from a static initialiser finds them bound already.
extern "C" {
POSBENCH_UNINSTRUMENTED posbench::search::Find posbench_resolve_TestPos() noexcept {
  using namespace posbench::search;
  if (cpuRunsAvx512()) return limitedFind<findAvx512>;
  return cpuRunsAvx2() ? limitedFind<findAvx2> : limitedFind<findSse2>;
}

POSBENCH_UNINSTRUMENTED posbench::search::FindFrom posbench_resolve_TestPosEx() noexcept {
  using namespace posbench::search;
  if (cpuRunsAvx512()) return limitedFindFrom<findFromAvx512>;
  return cpuRunsAvx2() ? limitedFindFrom<findFromAvx2> : limitedFindFrom<findFromSse2>;
}
}

int TestPos(std::string_view SubStr, std::string_view S) noexcept
    __attribute__((ifunc("posbench_resolve_TestPos")));
int TestPosEx(std::string_view SubStr, std::string_view S, int Offset) noexcept
    __attribute__((ifunc("posbench_resolve_TestPosEx")));

#else

// Elsewhere there is no choice to make at run time.
int TestPos(std::string_view SubStr, std::string_view S) noexcept {
#if defined(__aarch64__)
  return limitedFind<posbench::search::findNeon>(SubStr, S);
#else
  return limitedFind<posbench::search::findScalar>(SubStr, S);
#endif
}

int TestPosEx(std::string_view SubStr, std::string_view S, int Offset) noexcept {
#if defined(__aarch64__)
  return limitedFindFrom<posbench::search::findFromNeon>(SubStr, S, Offset);
#else
  return limitedFindFrom<posbench::search::findFromScalar>(SubStr, S, Offset);
#endif
}

#endif
