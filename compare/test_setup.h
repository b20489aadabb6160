#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "compare/time_format.h"
#include "platform/performance_counter.h"
#include "platform/reference_search.h"
#include "search/search.h"

namespace posbench::compare {

using PosRoutine = int (*)(std::string_view subStr, std::string_view s) noexcept;
using PosExRoutine = int (*)(std::string_view subStr, std::string_view s, int offset) noexcept;

// A tick counter: its rate in ticks per second and its current reading.
struct Counter {
  std::function<std::int64_t()> frequency = platform::counterFrequency;
  std::function<std::int64_t()> reading = platform::counterReading;
};

// Everything a comparison test takes from outside its two input texts. The
// defaults are the real routines, the real counter and the user's decimal mark;
// tests swap in a disagreeing routine or a fake counter.
struct TestSetup {
  PosRoutine pos = Pos;
  PosRoutine testPos = TestPos;
  PosExRoutine posEx = PosEx;
  PosExRoutine testPosEx = TestPosEx;
  Counter counter;
  std::string decimalMark = userDecimalMark();
};

}  // namespace posbench::compare
