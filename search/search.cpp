#include "search/search.h"

#include <atomic>

#include "search/kernels.h"

namespace {

using posbench::search::FindFrom;

int pickAndFind(std::string_view subStr, std::string_view s, int offset) noexcept;

// Starts as pickAndFind and holds the chosen kernel after the first call, so
// each search costs one load and one indirect call, with no check for "already
// chosen". Constant-initialised: a search from another file's static
// initialiser still finds it set. Relaxed is enough, since every value it ever
// holds is a valid kernel; on x86-64 the load is a plain move.
constinit std::atomic<FindFrom> gFindFrom{pickAndFind};

int pickAndFind(std::string_view subStr, std::string_view s, int offset) noexcept {
  const FindFrom kernel = posbench::search::selectedKernel();
  gFindFrom.store(kernel, std::memory_order_relaxed);
  return kernel(subStr, s, offset);
}

}  // namespace

int TestPos(std::string_view SubStr, std::string_view S) noexcept {
  return gFindFrom.load(std::memory_order_relaxed)(SubStr, S, 1);
}

int TestPosEx(std::string_view SubStr, std::string_view S, int Offset) noexcept {
  return gFindFrom.load(std::memory_order_relaxed)(SubStr, S, Offset);
}
