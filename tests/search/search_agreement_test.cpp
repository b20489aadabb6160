// The own searches against the library's on the cases that pin down the
// contract: positions are 1-based bytes, an empty substring never matches, a
// failed partial match resumes one position on.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "platform/reference_search.h"
#include "search/search.h"

namespace {

using namespace std::string_view_literals;

// The window's default text: three lines, each ending in CR LF.
constexpr std::string_view kDefaultText =
    "This is a test sentence about bananas.  The sentence \r\n"
    "has about 7 words and about 100 characters (a bout), \r\n"
    "about.\r\n";

struct PosCase {
  std::string_view subStr, s;
  int want;
};

constexpr PosCase kPosCases[] = {
    {"", "", 0},                            // empty substring on empty text
    {"", "abc", 0},                         // empty substring never matches
    {"a", "", 0},                           // empty text
    {"abcd", "abc", 0},                     // longer than the text
    {"abc", "abc", 1},                      // equal to the text
    {"c", "abc", 3},                        // one byte, on the last byte
    {"bc", "abc", 2},                       // occurrence ends on the last byte
    {"aab", "aaab", 2},                     // resume inside a failed partial match
    {"abd", "abcabd", 4},                   //
    {"about", kDefaultText, 25},            //
    {"About", kDefaultText, 0},             // case-sensitive
    {"\r\nhas about", kDefaultText, 54},    // CR LF counts two positions
    {"about 7", kDefaultText, 60},          // first on the second line: after CR LF
    {"a bout", kDefaultText, 100},          // blanks are bytes like any other
    {"b\0c"sv, "ab\0cd"sv, 2},              // NUL is an ordinary byte, no terminator
    {"\0"sv, "abc\0"sv, 4},                 //
    {"\xe9t\xe9", "caf\xe9 \xe9t\xe9", 6},  // bytes >= 0x80 compare as bytes
    {"\xff", "\x7f\xfe\xff", 3},            // no sign trouble with 0xff
    {"\xc3\xb6",
     "gr\xc3\xb6\xc3\x9f"
     "e",
     3},  // UTF-8: positions count bytes
};

TEST(TestPos, AgreesWithPosOnTheCaseTable) {
  for (const PosCase& c : kPosCases) {
    SCOPED_TRACE(testing::Message() << "'" << c.subStr << "' in '" << c.s << "'");
    EXPECT_EQ(Pos(c.subStr, c.s), c.want);
    EXPECT_EQ(TestPos(c.subStr, c.s), c.want);
  }
}

struct PosExCase {
  std::string_view subStr, s;
  int offset, want;
};

constexpr PosExCase kPosExCases[] = {
    {"ana", "banana", 1, 2},
    {"ana", "banana", 3, 4},
    {"ana", "banana", 5, 0},
    {"ana", "banana", 2, 2},        // occurrence exactly at Offset
    {"ana", "banana", 4, 4},        //
    {"ana", "banana", 6, 0},        // past the last possible start
    {"ana", "banana", 7, 0},        // past the end
    {"ana", "banana", 1000000, 0},  // far past the end
    {"a", "banana", 6, 6},          // the last possible start
    {"about", kDefaultText, 1, 25},
    {"about", kDefaultText, 26, 60},
    {"about", kDefaultText, 61, 78},
    {"about", kDefaultText, 79, 111},
    {"about", kDefaultText, 112, 0},
    {"about", kDefaultText, 114, 0},
    {"aa", "aaaa", 1, 1},
    {"aa", "aaaa", 2, 2},
    {"aa", "aaaa", 3, 3},
    {"aa", "aaaa", 4, 0},
    {"", "abc", 1, 0},
    {"", "abc", 2, 0},
    {"", "abc", 4, 0},
    {"", "", 1, 0},
    {"abcd", "abc", 1, 0},
    // Below 1 no caller passes; both answer 0 rather than read before the text.
    {"a", "abc", 0, 0},
    {"a", "abc", -5, 0},
};

TEST(TestPosEx, AgreesWithPosExOnTheCaseTable) {
  for (const PosExCase& c : kPosExCases) {
    SCOPED_TRACE(testing::Message() << "'" << c.subStr << "' in '" << c.s << "' from " << c.offset);
    EXPECT_EQ(PosEx(c.subStr, c.s, c.offset), c.want);
    EXPECT_EQ(TestPosEx(c.subStr, c.s, c.offset), c.want);
  }
}

// Small alphabets make partial matches and overlaps frequent.
TEST(TestPosEx, FromOneIsTestPosAndAgreesWithPosExEverywhere) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 20000; ++round) {
    const int alphabet = 1 + static_cast<int>(random() % 4);
    auto randomText = [&](std::size_t maxLength) {
      std::string text(random() % (maxLength + 1), 'a');
      for (char& ch : text) ch = static_cast<char>('a' + static_cast<int>(random()) % alphabet);
      return text;
    };
    const std::string s = randomText(40);
    const std::string subStr = randomText(5);
    SCOPED_TRACE(testing::Message() << "'" << subStr << "' in '" << s << "'");
    ASSERT_EQ(TestPosEx(subStr, s, 1), TestPos(subStr, s));
    ASSERT_EQ(TestPos(subStr, s), Pos(subStr, s));
    const int offset = 1 + static_cast<int>(random() % (s.size() + 2));
    ASSERT_EQ(TestPosEx(subStr, s, offset), PosEx(subStr, s, offset)) << "from " << offset;
  }
}

}  // namespace
