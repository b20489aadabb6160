#include "search/search.h"

#include "search/kernels.h"

namespace {

// The part of S the kernels may be handed: all of it, or of a text past the
// limit its first kMaxSearchedText bytes, where every position is an int.
inline std::string_view searchable(std::string_view S) noexcept {
  return S.size() > kMaxSearchedText ? std::string_view(S.data(), kMaxSearchedText) : S;
}

}  // namespace

#if defined(__x86_64__)

// The kernel TestPos and TestPosEx hand a search to is bound by GNU indirect
// functions: once, while the program is loaded, to the entry of the widest
// kernel this CPU runs, the last of availableKernels(). A call then lands in
// that kernel after the length check, with no kernel pointer to load, and a
// search from a static initialiser finds it bound already.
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

namespace {
int selectedFind(std::string_view subStr, std::string_view s) noexcept
    __attribute__((ifunc("posbench_resolve_TestPos")));
int selectedFindFrom(std::string_view subStr, std::string_view s, int offset) noexcept
    __attribute__((ifunc("posbench_resolve_TestPosEx")));
}  // namespace

#else

// Elsewhere there is no choice to make at run time.
namespace {
#if defined(__aarch64__)
constexpr posbench::search::Find selectedFind = posbench::search::findNeon;
constexpr posbench::search::FindFrom selectedFindFrom = posbench::search::findFromNeon;
#else
constexpr posbench::search::Find selectedFind = posbench::search::findScalar;
constexpr posbench::search::FindFrom selectedFindFrom = posbench::search::findFromScalar;
#endif
}  // namespace

#endif

int TestPos(std::string_view SubStr, std::string_view S) noexcept {
  return selectedFind(SubStr, searchable(S));
}

int TestPosEx(std::string_view SubStr, std::string_view S, int Offset) noexcept {
  return selectedFindFrom(SubStr, searchable(S), Offset);
}
