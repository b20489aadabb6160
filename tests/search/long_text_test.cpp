// The searches on texts at and past INT_MAX bytes, the longest whose
// positions are all int: every occurrence that ends within the first INT_MAX
// bytes is found at its right position, and nothing further on is, so no
// answer is ever a position an int cannot hold. The texts are gigabytes of
// zero pages that cost no memory; the bytes searched for sit in their last
// pages. Each search for an absent byte scans 2 GiB (0.02 to 0.7 s here).
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "search/kernels.h"
#include "search/search.h"
#include "tests/search/zero_pages_text.h"

namespace {

using posbench::testing::ZeroPagesText;

constexpr std::size_t kIntMax = INT_MAX;

// 2 GiB + 4 KiB, as a user's text past the limit might be. Bytes at 1-based
// positions INT_MAX - 1, INT_MAX and INT_MAX + 1 are "aaa": "aa" ends at byte
// INT_MAX once, and once it crosses that byte. "needle" lies wholly past it,
// at 2,147,487,735, where a position taken as int used to come out as
// -2,147,479,561.
class PastIntMax : public testing::Test {
 protected:
  static constexpr std::size_t kSize = (std::size_t{1} << 31) + 4096;
  static constexpr std::size_t kNeedleAt = 2'147'487'735;

  static void SetUpTestSuite() {
    s_text = new ZeroPagesText(kSize);
    char* tail = s_text->writableFrom(kIntMax - 2);
    std::memcpy(tail, "aaa", 3);
    std::memcpy(tail + (kNeedleAt - 1 - (kIntMax - 2)), "needle", 6);
  }
  static void TearDownTestSuite() {
    delete s_text;
    s_text = nullptr;
  }
  static std::string_view text() { return s_text->text(); }

  static ZeroPagesText* s_text;
};

ZeroPagesText* PastIntMax::s_text = nullptr;

TEST_F(PastIntMax, AnOccurrenceEndingAtByteIntMaxIsFoundAtItsPosition) {
  EXPECT_EQ(TestPos("aa", text()), INT_MAX - 1);
  EXPECT_EQ(TestPos("a", text()), INT_MAX - 1);
  // The last start an occurrence of "aa" can have, INT_MAX - lenSub + 1.
  EXPECT_EQ(TestPosEx("aa", text(), INT_MAX - 1), INT_MAX - 1);
  EXPECT_EQ(TestPosEx("a", text(), INT_MAX), INT_MAX);
}

TEST_F(PastIntMax, NothingPastByteIntMaxIsFound) {
  EXPECT_EQ(TestPos("needle", text()), 0);
  EXPECT_EQ(TestPosEx("needle", text(), 1), 0);
  EXPECT_EQ(TestPosEx("needle", text(), INT_MAX), 0);
  // "aa" from INT_MAX on would end at byte INT_MAX + 1.
  EXPECT_EQ(TestPosEx("aa", text(), INT_MAX), 0);
  EXPECT_EQ(TestPosEx("aaa", text(), 1), 0);
  // A substring longer than the searched part, let alone than INT_MAX.
  EXPECT_EQ(TestPos(text(), text()), 0);
}

// The kernels are handed at most INT_MAX bytes; at exactly that length the
// last possible occurrence is found by each.
TEST_F(PastIntMax, EveryKernelFindsTheLastOccurrenceOfATextOfIntMaxBytes) {
  const std::string_view longest = text().substr(0, kIntMax);
  for (const posbench::search::Kernel& kernel : posbench::search::availableKernels()) {
    SCOPED_TRACE(kernel.name);
    EXPECT_EQ(kernel.find("aa", longest), INT_MAX - 1);
    EXPECT_EQ(kernel.findFrom("a", longest, INT_MAX), INT_MAX);
    EXPECT_EQ(kernel.findFrom("aa", longest, INT_MAX), 0);
  }
}

}  // namespace
