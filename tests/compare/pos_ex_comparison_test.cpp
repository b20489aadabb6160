/*
 * Checks the find-all report and the search loop findAllPass. runPosExTest first lists occurrences
 * for as long as both routines agree, then times a million passes of each; a disagreement ends the
 * report before any timing. As in the single-search tests, countingSetup makes one routine call
 * one tick, so call counts and times can be compared exactly. The last two tests drive findAllPass
 * directly with lambdas to see which searches it makes.
 */
#include "compare/pos_ex_comparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/find_all.h"
#include "report_fixture.h"

namespace posbench::compare::test {
namespace {

using Lines = std::vector<std::string>;

std::vector<int> matchesListed(const Lines& lines) {
  std::vector<int> positions;
  const std::string prefix = "Match found at position ";
  // Only lines that begin with the prefix count, so the heading, text and time lines are skipped
  // and the listed order is kept.
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) positions.push_back(std::stoi(line.substr(prefix.size())));
  return positions;
}

TEST(PosExComparison, DefaultReportListsEveryOccurrenceAndTimesAMillionPasses) {
  RecordedLog log;
  runPosExTest("about", kDefaultText, log.sink(), countingSetup());
  // A pass makes one call per occurrence and one that finds nothing: five calls,
  // so at one tick per call the million passes read 5.0.
  EXPECT_EQ(log.lines,
            (Lines{
                "Testing \"PosEx\"function searching for all occurrences of \"about\" in:",
                std::string(kDefaultText),
                "Match found at position 25",
                "Match found at position 60",
                "Match found at position 78",
                "Match found at position 111",
                "1,000,000, calls:  System \"PosEx\" time =    5.0 microsecs per call, ",
                "1,000,000 calls: Tavro Test \"PosEx\" time =    5.0 microsecs per call, ",
                "",
            }));
  // The searches start at 1, 26, 61, 79 and 112. The fifth is needed because "about" could still
  // begin at 114 in this 118-byte text. One listing pass and a million timed ones give 5 +
  // 5,000,000 calls.
  EXPECT_EQ(g_referenceCalls, 5'000'005);
  EXPECT_EQ(g_ownCalls, 5'000'005);
}

TEST(PosExComparison, ListsOverlappingAndEndingOccurrences) {
  struct Case {
    std::string_view subStr, s;
    std::vector<int> want;
  };
  // A search resumes one past the previous start, not past the whole match, so "aa" in "aaaa" is
  // found at 1, 2 and 3.
  const Case cases[] = {
      {"a", "aaaa", {1, 2, 3, 4}},
      {"aa", "aaaa", {1, 2, 3}},
      {"x", "abcxxx", {4, 5, 6}},
      {"abcxxx", "abcxxx", {1}},
      {"About", kDefaultText, {}},
      {"", kDefaultText, {}},
      {"", "", {}},
      {"abcxxxy", "abcxxx", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "'" << c.subStr << "' in '" << c.s << "'");
    RecordedLog log;
    runPosExTest(c.subStr, c.s, log.sink(), countingSetup());
    EXPECT_EQ(matchesListed(log.lines), c.want);
    // Agreement throughout, so both time lines and the closing empty line follow.
    ASSERT_EQ(log.lines.size(), 2 + c.want.size() + 3);
    EXPECT_EQ(
        log.lines[log.lines.size() - 3].rfind("1,000,000, calls:  System \"PosEx\" time = ", 0),
        0u);
    EXPECT_EQ(log.lines[log.lines.size() - 2].rfind("1,000,000 calls: Tavro Test \"PosEx\"", 0),
              0u);
    EXPECT_EQ(log.lines.back(), "");
  }
}

TEST(PosExComparison, DisagreementAtTheThirdOccurrenceStopsTheListing) {
  TestSetup setup = countingSetup();
  setup.testPosEx = [](std::string_view subStr, std::string_view s, int offset) noexcept {
    const int found = PosEx(subStr, s, offset);
    // The listing searches from 1, 26 and 61. The first two agree; only the third has an offset
    // above 60, so 78 becomes 79 and is reported as an error instead of a match.
    return offset > 60 ? found + 1 : found;
  };
  bool counterRead = false;
  setup.counter = noticingCounter(counterRead);
  RecordedLog log;
  runPosExTest("about", kDefaultText, log.sink(), setup);
  EXPECT_EQ(log.lines,
            (Lines{
                "Testing \"PosEx\"function searching for all occurrences of \"about\" in:",
                std::string(kDefaultText),
                "Match found at position 25",
                "Match found at position 60",
                "PosEx Error: N(Varenth)=78, N(Test)=79",
                "",
            }));
  EXPECT_FALSE(counterRead);
}

TEST(PosExComparison, LibraryLineIsWrittenBeforeTheOwnRoutineIsTimed) {
  TestSetup setup = countingSetup();
  // Stays at -1 if no line containing "System" is written, so a missing line fails the test too.
  std::int64_t ownCallsAtSystemLine = -1;
  runPosExTest(
      "about", kDefaultText,
      [&](std::string_view line) {
        if (line.find("System") != std::string_view::npos) ownCallsAtSystemLine = g_ownCalls;
      },
      setup);
  EXPECT_EQ(ownCallsAtSystemLine, 5);  // only the listing's searches
}

TEST(FindAllPass, StopsAtTheLastPossibleStartWithoutAFinalSearch) {
  // "ab" in "abab": found at 1 and 3; from 4 no occurrence can begin, so the
  // pass makes no third search.
  std::vector<int> starts;
  // The last possible start is 4 - 2 + 1 = 3. After the match at 3 the next start would be 4,
  // which ends the loop.
  const int found = findAllPass(
      2, 4,
      [&](int start) {
        starts.push_back(start);
        return PosEx("ab", "abab", start);
      },
      [](int) {});
  EXPECT_EQ(found, 2);
  EXPECT_EQ(starts, (std::vector<int>{1, 2}));
}

TEST(FindAllPass, MakesNoSearchWhenTheSubstringIsLongerThanTheText) {
  int searches = 0;
  findAllPass(
      5, 4, [&](int) { return ++searches, 0; }, [](int) {});
  EXPECT_EQ(searches, 0);
}

}  // namespace
}  // namespace posbench::compare::test
