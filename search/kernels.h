#pragma once

#include <span>
#include <string_view>

namespace posbench::search {

// One implementation of the search from a start position; every kernel has the
// contract of TestPosEx and may be handed any Offset.
using FindFrom = int (*)(std::string_view subStr, std::string_view s, int offset) noexcept;

struct Kernel {
  const char* name;
  FindFrom findFrom;
};

// The plain byte-at-a-time search: the oracle every other kernel is checked against.
int findFromScalar(std::string_view subStr, std::string_view s, int offset) noexcept;

// The same scan for the first byte, 16 positions per step (x86-64 baseline;
// this and the next exist on x86-64 only).
int findFromSse2(std::string_view subStr, std::string_view s, int offset) noexcept;

// 32 positions per step; only call it where the CPU has AVX2 and BMI1.
int findFromAvx2(std::string_view subStr, std::string_view s, int offset) noexcept;

// 16 positions per compare with Advanced SIMD, 64 per step (AArch64 only).
int findFromNeon(std::string_view subStr, std::string_view s, int offset) noexcept;

// Every kernel this CPU can run, scalar first, so tests cover them all.
std::span<const Kernel> availableKernels() noexcept;

// The kernel TestPos and TestPosEx use on this CPU, chosen once: the widest.
FindFrom selectedKernel() noexcept;

}  // namespace posbench::search
