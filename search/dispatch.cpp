#include <array>

#include "search/kernels.h"

namespace posbench::search {

std::span<const Kernel> availableKernels() noexcept {
  static const std::array kKernels{Kernel{"scalar", findFromScalar}};
  return kKernels;
}

FindFrom selectedKernel() noexcept {
  static const FindFrom kPick = availableKernels().back().findFrom;
  return kPick;
}

}  // namespace posbench::search
