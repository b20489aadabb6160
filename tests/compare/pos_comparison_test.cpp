/*
 * Checks the report runPosTest writes: a heading, the text, the position if one is found, a time
 * line per routine and an empty line. The tests start from countingSetup, which zeroes the shared
 * call counts and derives the counter's readings from them, so elapsed time is a number of calls
 * and the expected times are exact. Some then swap in a wrong routine or another counter.
 */
#include "compare/pos_comparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_fixture.h"

namespace posbench::compare::test {
namespace {

using Lines = std::vector<std::string>;

TEST(PosComparison, DefaultReportTimesAMillionCallsOfEach) {
  RecordedLog log;
  runPosTest("about", kDefaultText, log.sink(), countingSetup());
  EXPECT_EQ(log.lines, (Lines{
                           "Testing \"Pos\"function searching for \"about\" in :",
                           std::string(kDefaultText),
                           "Match found at position 25",
                           "1,000,000 calls: System \"Pos\" time =    1.0 microsecs per call",
                           "1,000,000 calls: Tavro Test \"Pos\" time =    1.0 microsecs per call",
                           "",
                       }));
  // One comparison call each, then the two timed runs.
  EXPECT_EQ(g_referenceCalls, 1'000'001);
  EXPECT_EQ(g_ownCalls, 1'000'001);
}

TEST(PosComparison, NoOccurrenceStillTimesBoth) {
  struct Case {
    std::string_view subStr, s;
  };
  // The search is case-sensitive, so "About" does not occur in the default text. In all four cases
  // both routines return 0, which drops the match line and leaves five lines instead of six.
  const Case cases[] = {{"About", kDefaultText}, {"", kDefaultText}, {"abc", "ab"}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "'" << c.subStr << "' in '" << c.s << "'");
    RecordedLog log;
    runPosTest(c.subStr, c.s, log.sink(), countingSetup());
    ASSERT_EQ(log.lines.size(), 5u);
    EXPECT_EQ(log.lines[1], c.s);
    EXPECT_EQ(log.lines[2].rfind("1,000,000 calls: System \"Pos\" time = ", 0), 0u);
    EXPECT_EQ(log.lines[3].rfind("1,000,000 calls: Tavro Test \"Pos\" time = ", 0), 0u);
    EXPECT_EQ(log.lines[4], "");
  }
}

TEST(PosComparison, DisagreementIsReportedAndNotTimed) {
  TestSetup setup = countingSetup();
  setup.testPos = [](std::string_view subStr, std::string_view s) noexcept {
    // Pos finds 25 here, so this returns 24 and forces the error line.
    return Pos(subStr, s) - 1;
  };
  bool counterRead = false;
  setup.counter = noticingCounter(counterRead);
  RecordedLog log;
  runPosTest("about", kDefaultText, log.sink(), setup);
  EXPECT_EQ(log.lines, (Lines{
                           "Testing \"Pos\"function searching for \"about\" in :",
                           std::string(kDefaultText),
                           "Error; N(Real)=25, N(Test)=24",
                           "",
                       }));
  EXPECT_FALSE(counterRead);
}

TEST(PosComparison, BothTimesAreTakenBeforeEitherLineIsWritten) {
  TestSetup setup = countingSetup();
  std::vector<std::int64_t> ownCallsAtLine;
  runPosTest(
      "about", kDefaultText, [&](std::string_view) { ownCallsAtLine.push_back(g_ownCalls); },
      setup);
  ASSERT_EQ(ownCallsAtLine.size(), 6u);
  // The count is the comparison call plus the whole timed run; writing this line straight after
  // the library's timing would leave it at 1.
  EXPECT_EQ(ownCallsAtLine[3], 1'000'001);  // the library's time line
}

TEST(PosComparison, TimesFollowTheCounterAndItsFrequency) {
  // Readings 0 and 47300, then 100000 and 1370000, at 1,000,000 ticks a second.
  TestSetup setup = countingSetup();
  std::vector<std::int64_t> readings{0, 47'300, 100'000, 1'370'000};
  std::size_t next = 0;
  // 47,300 ticks over a million calls are 0.0473 microseconds each, shown as 0.0; 1,270,000 ticks
  // give 1.27, shown as 1.3. A fifth reading would make at() throw, so each routine gets two.
  setup.counter.reading = [&] { return readings.at(next++); };
  RecordedLog log;
  runPosTest("about", kDefaultText, log.sink(), setup);
  ASSERT_EQ(log.lines.size(), 6u);
  EXPECT_EQ(log.lines[3], "1,000,000 calls: System \"Pos\" time =    0.0 microsecs per call");
  EXPECT_EQ(log.lines[4], "1,000,000 calls: Tavro Test \"Pos\" time =    1.3 microsecs per call");
}

TEST(PosComparison, SubstringAndTextAreLoggedByteForByte) {
  using namespace std::string_view_literals;
  RecordedLog log;
  // The sv literals keep their full length; as plain C strings both would end at the first NUL.
  runPosTest("b\0c"sv, "a\0b\0c\xff"sv, log.sink(), countingSetup());
  ASSERT_GE(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0], "Testing \"Pos\"function searching for \"b\0c\" in :"sv);
  EXPECT_EQ(log.lines[1], "a\0b\0c\xff"sv);
  EXPECT_EQ(log.lines[2], "Match found at position 3");
}

}  // namespace
}  // namespace posbench::compare::test
