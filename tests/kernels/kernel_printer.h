#pragma once

#include <ostream>

#include "search/kernels.h"

namespace posbench::search {

// Lets GoogleTest name the kernel in a failing test instead of dumping bytes.
inline void PrintTo(const Kernel& kernel, std::ostream* out) {
  *out << kernel.name;
}

}  // namespace posbench::search
