// The comparisons on texts at and past INT_MAX bytes, the longest whose
// positions are all int. The texts are gigabytes of zero pages that cost no
// memory (tests/search/zero_pages_text.h).
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compare/find_all.h"
#include "compare/pos_comparison.h"
#include "compare/pos_ex_comparison.h"
#include "report_fixture.h"
#include "tests/search/zero_pages_text.h"

namespace posbench::compare::test {
namespace {

using Lines = std::vector<std::string>;
using posbench::testing::ZeroPagesText;

constexpr std::size_t kIntMax = INT_MAX;

using Comparison = void (*)(std::string_view, std::string_view, const LineSink&, const TestSetup&);
struct NamedComparison {
  const char* name;
  Comparison run;
};
constexpr NamedComparison kComparisons[] = {{"Pos", runPosTest}, {"PosEx", runPosExTest}};

// A log that keeps every line, but of a line too long to copy only its length.
struct ShortenedLog {
  Lines lines;
  LineSink sink() {
    return [this](std::string_view line) {
      if (line.size() <= 100) {
        lines.emplace_back(line);
      } else {
        lines.emplace_back(std::to_string(line.size())).append(" bytes");
      }
    };
  }
};

TEST(LongText, IsRefusedUnsearchedAndTheLogKeepsWhatItHad) {
  // One byte past the limit: no page of it is ever read.
  const ZeroPagesText text(kIntMax + 1);
  for (const NamedComparison& comparison : kComparisons) {
    SCOPED_TRACE(comparison.name);
    TestSetup setup = countingSetup();
    bool counterRead = false;
    setup.counter = noticingCounter(counterRead);
    ShortenedLog log;
    log.lines = {"an earlier report", ""};
    comparison.run("a", text.text(), log.sink(), setup);
    EXPECT_EQ(log.lines,
              (Lines{
                  "an earlier report",
                  "",
                  "Text too long to test: 2147483648 bytes; a 32-bit position reaches at most "
                  "byte 2147483647.",
                  "",
              }));
    EXPECT_EQ(g_referenceCalls + g_ownCalls, 0);
    EXPECT_FALSE(counterRead);
  }
}

TEST(LongText, OfIntMaxBytesIsTested) {
  const ZeroPagesText text(kIntMax);
  // Routines that answer at once: the point is that the test runs, not what
  // a search of 2 GiB finds.
  TestSetup setup = countingSetup();
  setup.pos = setup.testPos = [](std::string_view, std::string_view) noexcept { return 0; };
  setup.posEx =
      setup.testPosEx = [](std::string_view, std::string_view, int) noexcept { return 0; };
  for (const NamedComparison& comparison : kComparisons) {
    SCOPED_TRACE(comparison.name);
    ShortenedLog log;
    comparison.run("a", text.text(), log.sink(), setup);
    ASSERT_EQ(log.lines.size(), 5u);
    EXPECT_EQ(log.lines[1], "2147483647 bytes");
    EXPECT_NE(log.lines[2].find(std::string("System \"").append(comparison.name)),
              std::string::npos);
  }
}

// A pass over a text past the limit with a search that finds the last three
// starts: starts stay ints, the last is INT_MAX, and one past it ends the pass
// instead of coming round as a negative start.
TEST(FindAllPass, StartsStopAtIntMax) {
  std::vector<int> starts;
  std::vector<int> found;
  findAllPass(
      1, kIntMax + 4096,
      [&](int start) {
        starts.push_back(start);
        if (start < 1) return 0;  // a start come round negative: end, not loop
        return start < INT_MAX - 2 ? INT_MAX - 2 : start;
      },
      [&](int position) { found.push_back(position); });
  EXPECT_EQ(starts, (std::vector<int>{1, INT_MAX - 1, INT_MAX}));
  EXPECT_EQ(found, (std::vector<int>{INT_MAX - 2, INT_MAX - 1, INT_MAX}));
}

// The real pass, with TestPosEx: "a" at 1-based bytes INT_MAX - 1, INT_MAX and
// INT_MAX + 1 (where the text goes on); the two the searches answer for are
// listed, the first at the end of a scan of 2 GiB of zero pages.
TEST(FindAllPass, ListsTheOccurrencesUpToByteIntMax) {
  for (const std::size_t size : {kIntMax, kIntMax + 4096}) {
    SCOPED_TRACE(size);
    ZeroPagesText text(size);
    std::memcpy(text.writableFrom(kIntMax - 2), "aaa", size > kIntMax ? 3 : 2);
    std::vector<int> found;
    findAllPass(
        1, size, [&](int start) { return TestPosEx("a", text.text(), start); },
        [&](int position) { found.push_back(position); });
    EXPECT_EQ(found, (std::vector<int>{INT_MAX - 1, INT_MAX}));
  }
}

}  // namespace
}  // namespace posbench::compare::test
