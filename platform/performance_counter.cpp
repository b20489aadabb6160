#include "platform/performance_counter.h"

#include <time.h>

namespace posbench::platform {

// CLOCK_MONOTONIC in nanoseconds: immune to changes of the wall clock.
std::int64_t counterFrequency() noexcept {
  return 1'000'000'000;
}

std::int64_t counterReading() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace posbench::platform
