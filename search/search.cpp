#include "search/search.h"

#include "search/kernels.h"

#if defined(__x86_64__)

// TestPos and TestPosEx are GNU indirect functions: each is bound once, while
// the program is loaded, to the entry of the widest kernel this CPU runs, the
// last of availableKernels(). A call, even one through a pointer to TestPos,
// then lands in the kernel itself, with no pointer to load and no second
// jump on every search; and a search from a static initialiser finds them
// bound already.
extern "C" {
POSBENCH_UNINSTRUMENTED posbench::search::Find posbench_resolve_TestPos() noexcept {
  using namespace posbench::search;
  if (cpuRunsAvx512()) return findAvx512;
  return cpuRunsAvx2() ? findAvx2 : findSse2;
}

POSBENCH_UNINSTRUMENTED posbench::search::FindFrom posbench_resolve_TestPosEx() noexcept {
  using namespace posbench::search;
  if (cpuRunsAvx512()) return findFromAvx512;
  return cpuRunsAvx2() ? findFromAvx2 : findFromSse2;
}
}

int TestPos(std::string_view SubStr, std::string_view S) noexcept
    __attribute__((ifunc("posbench_resolve_TestPos")));
int TestPosEx(std::string_view SubStr, std::string_view S, int Offset) noexcept
    __attribute__((ifunc("posbench_resolve_TestPosEx")));

#else

// Elsewhere there is no choice to make at run time.
namespace {
#if defined(__aarch64__)
constexpr posbench::search::Find kFind = posbench::search::findNeon;
constexpr posbench::search::FindFrom kFindFrom = posbench::search::findFromNeon;
#else
constexpr posbench::search::Find kFind = posbench::search::findScalar;
constexpr posbench::search::FindFrom kFindFrom = posbench::search::findFromScalar;
#endif
}  // namespace

int TestPos(std::string_view SubStr, std::string_view S) noexcept {
  return kFind(SubStr, S);
}

int TestPosEx(std::string_view SubStr, std::string_view S, int Offset) noexcept {
  return kFindFrom(SubStr, S, Offset);
}

#endif
