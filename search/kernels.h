#pragma once

#include <span>
#include <string_view>

namespace posbench::search {

// Every kernel takes texts of at most INT_MAX bytes, so that a position is an int.
// Each kernel has two entries: one with the contract of TestPos, one with that
// of TestPosEx, which may be handed any Offset. The first has no offset to
// check, and TestPos jumps straight to it.
using Find = int (*)(std::string_view subStr, std::string_view s) noexcept;
using FindFrom = int (*)(std::string_view subStr, std::string_view s, int offset) noexcept;

struct Kernel {
  const char* name;
  Find find;
  FindFrom findFrom;
};

// The plain byte-at-a-time search: the oracle every other kernel is checked against.
int findScalar(std::string_view subStr, std::string_view s) noexcept;
int findFromScalar(std::string_view subStr, std::string_view s, int offset) noexcept;

// The same scan for the first byte, 16 positions per compare and 64 per step
// on long texts (x86-64 baseline; this and the next exist on x86-64 only).
int findSse2(std::string_view subStr, std::string_view s) noexcept;
int findFromSse2(std::string_view subStr, std::string_view s, int offset) noexcept;

// 32 positions per step; only call it where the CPU has AVX2 and BMI1.
int findAvx2(std::string_view subStr, std::string_view s) noexcept;
int findFromAvx2(std::string_view subStr, std::string_view s, int offset) noexcept;

// 256 positions per step on long texts, masked loads on short ones; only call
// it where cpuRunsAvx512() says so.
int findAvx512(std::string_view subStr, std::string_view s) noexcept;
int findFromAvx512(std::string_view subStr, std::string_view s, int offset) noexcept;

// 16 positions per compare with Advanced SIMD, 64 per step (AArch64 only).
int findNeon(std::string_view subStr, std::string_view s) noexcept;
int findFromNeon(std::string_view subStr, std::string_view s, int offset) noexcept;

#if defined(__x86_64__)
// Code that runs while the program is still being loaded, before any
// initialiser, so before a sanitizer's runtime is set up: built without
// instrumentation, which would touch that runtime's memory and crash.
#if defined(__clang__)
#define POSBENCH_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined", "coverage")))
#else
#define POSBENCH_UNINSTRUMENTED \
  __attribute__((no_sanitize("address", "undefined"), no_sanitize_coverage))
#endif

// Whether this CPU runs the AVX2 kernel. Uninstrumented, for the resolvers
// of TestPos and TestPosEx.
POSBENCH_UNINSTRUMENTED bool cpuRunsAvx2() noexcept;

// Whether this CPU runs the AVX-512 kernel (AVX-512F/BW/VL, BMI2, and what the
// AVX2 kernel asks for) and
// the OS saves the opmask and ZMM registers. Uninstrumented, as above.
POSBENCH_UNINSTRUMENTED bool cpuRunsAvx512() noexcept;
#endif

// Every kernel this CPU can run, scalar first, so tests cover them all.
std::span<const Kernel> availableKernels() noexcept;

// The kernel TestPos and TestPosEx use on this CPU: the widest, the last of
// availableKernels().
const Kernel& selectedKernel() noexcept;

}  // namespace posbench::search
