#pragma once

#include <cstdint>

namespace posbench::platform {

// A high-resolution monotonic counter: readings in ticks, and how many ticks
// make a second.
std::int64_t counterFrequency() noexcept;
std::int64_t counterReading() noexcept;

}  // namespace posbench::platform
