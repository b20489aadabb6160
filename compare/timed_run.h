#pragma once

#include <cstdint>
#include <string_view>

#include "compare/test_setup.h"

namespace posbench::compare {

inline constexpr int kRepetitions = 1'000'000;

// Hides a text's address and length from the optimiser, so a call with it can
// be neither hoisted out of the timed loop nor folded into one.
inline std::string_view opaque(std::string_view text) noexcept {
  const char* data = text.data();
  std::size_t size = text.size();
  asm volatile("" : "+r"(data), "+r"(size));
  return {data, size};
}

// Makes the optimiser believe a result is used, so the call that made it stays.
inline void consume(int result) noexcept {
  asm volatile("" : : "r"(result) : "memory");
}

// Seconds that kRepetitions runs of `action` take on `counter`, which is
// numerically the microseconds one run takes. No warm-up and no correction for
// the loop: the reading brackets exactly the repeated calls.
template <class Action>
long double timedRun(const Counter& counter, std::int64_t frequency, Action action) {
  const std::int64_t start = counter.reading();
  for (int i = 0; i < kRepetitions; ++i) consume(action());
  const std::int64_t end = counter.reading();
  return static_cast<long double>(end - start) / static_cast<long double>(frequency);
}

}  // namespace posbench::compare
