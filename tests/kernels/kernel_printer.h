#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "search/kernels.h"

namespace posbench::search {

// Lets GoogleTest name the kernel in a failing test instead of dumping bytes.
inline void PrintTo(const Kernel& kernel, std::ostream* out) {
  *out << kernel.name;
}

}  // namespace posbench::search

namespace posbench::testing {

// A kernel's test takes the kernel's name ("Kernels/EveryKernel.X/avx2").
inline std::string kernelName(const ::testing::TestParamInfo<search::Kernel>& info) {
  return info.param.name;
}

// Every kernel this CPU runs, for INSTANTIATE_TEST_SUITE_P.
inline auto everyKernel() {
  return ::testing::ValuesIn(search::availableKernels().begin(), search::availableKernels().end());
}

}  // namespace posbench::testing
