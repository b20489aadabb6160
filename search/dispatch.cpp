#include <array>
#include <cstddef>

#include "search/kernels.h"

namespace posbench::search {

namespace {

struct KernelList {
  std::array<Kernel, 4> kernels{};
  std::size_t count = 0;
};

KernelList findKernels() noexcept {
  KernelList list;
  list.kernels[list.count++] = {"scalar", findScalar, findFromScalar};
#if defined(__x86_64__)
  list.kernels[list.count++] = {"sse2", findSse2, findFromSse2};
  if (cpuRunsAvx2()) list.kernels[list.count++] = {"avx2", findAvx2, findFromAvx2};
  if (cpuRunsAvx512()) list.kernels[list.count++] = {"avx512", findAvx512, findFromAvx512};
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

POSBENCH_UNINSTRUMENTED bool cpuRunsAvx512() noexcept {
  __builtin_cpu_init();
  // The kernel runs the AVX2 kernel's scans for short and medium texts (as
  // the kernel list's test assumes: each kernel's CPU runs the one before);
  // BMI2's bzhi builds the masks of partial blocks.
  if (!cpuRunsAvx2() || !__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") ||
      !__builtin_cpu_supports("avx512vl") || !__builtin_cpu_supports("bmi2"))
    return false;
  // The OS must save the opmask registers and all 512 bits of all 32 vector
  // registers on a context switch, or they are lost: XCR0 bits 1 and 2 (SSE
  // and AVX state) and 5 to 7 (opmask, upper halves of ZMM0-15, ZMM16-31).
  // XGETBV exists only where CPUID.1:ECX says OSXSAVE (bit 27). Plain
  // assembly rather than <cpuid.h>'s functions, which a build at -O1 may
  // leave out of line and instrument.
  unsigned eax = 1, ebx = 0, ecx = 0, edx = 0;
  asm volatile("cpuid" : "+a"(eax), "=b"(ebx), "+c"(ecx), "=d"(edx));
  if ((ecx & (1u << 27)) == 0) return false;
  unsigned xcr0 = 0, xcr0High = 0;
  asm volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  constexpr unsigned kOpmaskAndZmm = 0b1110'0110;
  return (xcr0 & kOpmaskAndZmm) == kOpmaskAndZmm;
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
