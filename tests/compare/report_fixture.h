#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compare/test_setup.h"

namespace posbench::compare::test {

// The window's default text: three lines, each ending in CR LF.
inline constexpr std::string_view kDefaultText =
    "This is a test sentence about bananas.  The sentence \r\n"
    "has about 7 words and about 100 characters (a bout), \r\n"
    "about.\r\n";

// Calls made so far to the counting routines below.
inline std::int64_t g_referenceCalls = 0;
inline std::int64_t g_ownCalls = 0;

inline int countingPos(std::string_view subStr, std::string_view s) noexcept {
  ++g_referenceCalls;
  return Pos(subStr, s);
}
inline int countingTestPos(std::string_view subStr, std::string_view s) noexcept {
  ++g_ownCalls;
  return TestPos(subStr, s);
}
inline int countingPosEx(std::string_view subStr, std::string_view s, int offset) noexcept {
  ++g_referenceCalls;
  return PosEx(subStr, s, offset);
}
inline int countingTestPosEx(std::string_view subStr, std::string_view s, int offset) noexcept {
  ++g_ownCalls;
  return TestPosEx(subStr, s, offset);
}

// Real routines that count their calls, and a counter at one tick per
// microsecond that ticks once per routine call: a timed run of 1,000,000
// calls then reads exactly 1.0.
inline TestSetup countingSetup() {
  g_referenceCalls = g_ownCalls = 0;
  TestSetup setup;
  setup.pos = countingPos;
  setup.testPos = countingTestPos;
  setup.posEx = countingPosEx;
  setup.testPosEx = countingTestPosEx;
  setup.counter.frequency = [] { return std::int64_t{1'000'000}; };
  setup.counter.reading = [] { return g_referenceCalls + g_ownCalls; };
  setup.decimalMark = std::string(1, '.');
  return setup;
}

// A counter that notes whether anything read it: a test that finds a
// disagreement must time nothing.
inline Counter noticingCounter(bool& wasRead) {
  const auto read = [&wasRead] {
    wasRead = true;
    return std::int64_t{1};
  };
  return Counter{read, read};
}

// A log that keeps every line it is given.
struct RecordedLog {
  std::vector<std::string> lines;
  LineSink sink() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

}  // namespace posbench::compare::test
