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
  list.kernels[list.count++] = {"scalar", findFromScalar};
#if defined(__x86_64__)
  // The CPU model may not be read yet when a static initialiser gets here.
  __builtin_cpu_init();
  list.kernels[list.count++] = {"sse2", findFromSse2};
  // BMI1 (tzcnt, blsr) walks the candidate masks; every AVX2 CPU we know has it.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi"))
    list.kernels[list.count++] = {"avx2", findFromAvx2};
#elif defined(__aarch64__)
  // Advanced SIMD is part of every AArch64 CPU: nothing to check.
  list.kernels[list.count++] = {"neon", findFromNeon};
#endif
  return list;
}

}  // namespace

std::span<const Kernel> availableKernels() noexcept {
  static const KernelList kList = findKernels();
  return {kList.kernels.data(), kList.count};
}

FindFrom selectedKernel() noexcept {
  static const FindFrom kPick = availableKernels().back().findFrom;
  return kPick;
}

}  // namespace posbench::search
