#include <array>
#include <cstddef>

#include "search/kernels.h"

namespace posbench::search {

namespace {

struct KernelList {
  std::array<Kernel, 3> kernels{};
  std::size_t count = 0;
};

KernelList findKernels() noexcept {
  KernelList list;
  list.kernels[list.count++] = {"scalar", findScalar, findFromScalar};
#if defined(__x86_64__)
  list.kernels[list.count++] = {"sse2", findSse2, findFromSse2};
  if (cpuRunsAvx2()) list.kernels[list.count++] = {"avx2", findAvx2, findFromAvx2};
#elif defined(__aarch64__)
  // Advanced SIMD is part of every AArch64 CPU: nothing to check.
  list.kernels[list.count++] = {"neon", findNeon, findFromNeon};
#endif
  return list;
}

}  // namespace

#if defined(__x86_64__)
POSBENCH_UNINSTRUMENTED bool cpuRunsAvx2() noexcept {
  // The CPU model is not read yet while the program is being loaded.
  __builtin_cpu_init();
  // BMI1 (tzcnt, blsr) walks the candidate masks; every AVX2 CPU we know has it.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}
#endif

std::span<const Kernel> availableKernels() noexcept {
  static const KernelList kList = findKernels();
  return {kList.kernels.data(), kList.count};
}

const Kernel& selectedKernel() noexcept {
  return availableKernels().back();
}

}  // namespace posbench::search
