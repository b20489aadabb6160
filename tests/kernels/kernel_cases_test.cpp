// Every kernel this CPU can run, on one table of cases chosen around the block
// edges of the vector kernels (16 and 32 bytes, the 64- and 128-byte unrolled
// steps), each case run with both texts flush against an inaccessible page.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "search/kernels.h"
#include "search/search.h"
#include "tests/kernels/guarded_text.h"
#include "tests/kernels/kernel_printer.h"

namespace {

using posbench::search::availableKernels;
using posbench::search::Kernel;
using posbench::testing::GuardedPage;
using namespace std::literals;

struct FindCase {
  std::string subStr, s;
  int offset, want;
  const char* why;
};

std::string repeat(std::size_t count, char ch) {
  return std::string(count, ch);
}

// Appends rather than `"x" + std::string`, which trips GCC 12's false -Wrestrict.
std::string cat(std::initializer_list<std::string_view> pieces) {
  std::string joined;
  for (std::string_view piece : pieces) joined.append(piece);
  return joined;
}

std::vector<FindCase> findCases() {
  const std::string dots = repeat(300, '.');
  auto withAt = [&](std::size_t length, std::size_t at, std::string_view piece) {
    std::string text = dots.substr(0, length);
    text.replace(at, piece.size(), piece);
    return text;
  };
  return {
      {"", "", 1, 0, "empty substring, empty text"},
      {"", "abc", 1, 0, "empty substring"},
      {"", "abc", 3, 0, "empty substring from inside"},
      {"a", "", 1, 0, "empty text"},
      {"abcd", "abc", 1, 0, "substring longer than text"},
      {"a", "abc", 0, 0, "offset below 1"},
      {"a", "abc", INT_MIN, 0, "offset far below 1"},
      {"a", "abc", INT_MAX, 0, "offset far past the end"},
      {"c", "abc", 3, 3, "one byte, last position, from there"},
      {"c", "abc", 4, 0, "one past the last position"},
      {"abc", "abc", 1, 1, "substring is the text"},
      {"aab", "aaab", 1, 2, "resume inside a failed partial match"},
      {"aa", "aaaa", 3, 3, "overlapping occurrences"},
      {"b\0c"s, "ab\0cd"s, 1, 2, "NUL is a byte"},
      {"\xff\x80", "\x7f\xff\xff\x80", 1, 3, "bytes above 0x7f"},
      // Text just too short for a vector, and just long enough.
      {"o", "fifteen bytes o", 1, 15, "15-byte text, last byte"},
      {"ox", "sixteen bytes ox", 1, 15, "16-byte text, ends on the last byte"},
      {"x", withAt(31, 30, "x"), 1, 31, "31-byte text, last byte"},
      {"x", withAt(32, 31, "x"), 1, 32, "32-byte text, last byte"},
      {"x", withAt(33, 32, "x"), 1, 33, "33-byte text, last byte"},
      // A partial match that would run off the end must not be checked: the
      // text ends in the substring's first bytes.
      {"xyz", withAt(40, 38, "xy"), 1, 0, "text ends in a prefix"},
      {"xyz", withAt(17, 15, "xy"), 1, 0, "17-byte text ends in a prefix"},
      {"x.........", withAt(40, 39, "x"), 1, 0, "first byte in the last position only"},
      // Occurrences on each side of the block edges.
      {"xy", withAt(300, 15, "xy"), 1, 16, "across 16"},
      {"xy", withAt(300, 31, "xy"), 1, 32, "across 32"},
      {"xy", withAt(300, 63, "xy"), 1, 64, "across 64"},
      {"xy", withAt(300, 127, "xy"), 1, 128, "across 128"},
      {"xy", withAt(300, 128, "xy"), 1, 129, "just after 128"},
      {"xy", withAt(300, 200, "xy"), 1, 201, "inside the second unrolled step"},
      {"xy", withAt(300, 298, "xy"), 1, 299, "at the very end"},
      {"xy", withAt(300, 298, "xy"), 299, 299, "at the very end, from there"},
      {"xy", withAt(300, 15, "xy"), 17, 0, "start one past the only occurrence"},
      // Many failing candidates before the one that matches, in one block
      // and across the unrolled step.
      {"xxxxy", withAt(300, 100, cat({repeat(120, 'x'), "y"})), 1, 217, "long run of candidates"},
      {"ab", cat({repeat(4094, 'a'), "b"}), 1, 4094, "every position a candidate"},
      {"aaaaaaab", cat({repeat(4088, 'a'), "aaaaaaab"}), 1, 4089, "long partial matches"},
      // Substring lengths at each of the candidate checks' size limits; the
      // mismatch sits on the substring's last byte, the one a short check misses.
      {cat({"x", repeat(16, 'a')}), cat({"x", repeat(15, 'a'), "b", "x", repeat(16, 'a')}), 1, 18,
       "17 bytes"},
      {cat({"x", repeat(17, 'a')}), cat({"x", repeat(16, 'a'), "b", "x", repeat(17, 'a')}), 1, 19,
       "18 bytes"},
      {cat({"x", repeat(32, 'a')}), cat({"x", repeat(31, 'a'), "b", "x", repeat(32, 'a')}), 1, 34,
       "33 bytes"},
      {cat({"x", repeat(33, 'a')}), cat({"x", repeat(32, 'a'), "b", "x", repeat(33, 'a')}), 1, 35,
       "34 bytes"},
      {cat({"x", repeat(64, 'a')}), cat({"x", repeat(63, 'a'), "b", "x", repeat(64, 'a')}), 1, 66,
       "65 bytes"},
      {cat({"x", repeat(70, 'a')}), cat({"x", repeat(69, 'a'), "b", "x", repeat(70, 'a')}), 1, 72,
       "71 bytes"},
      {cat({"x", repeat(40, 'a')}),
       cat({"x", repeat(20, 'a'), "b", repeat(19, 'a'), "x", repeat(40, 'a')}), 1, 42,
       "mismatch in the middle of a long substring"},
      {"abcdefgh", "abcdefgXabcdefgh", 1, 9, "8 bytes, last differs"},
      {"abcd", "abcXabcd", 1, 5, "4 bytes, last differs"},
      {"abc", "abXabc", 1, 4, "3 bytes, last differs"},
      {"abcdefghi", "aXcdefghiabcdefghi", 1, 10, "9 bytes, second differs"},
      // The window's default text.
      {"about",
       "This is a test sentence about bananas.  The sentence \r\n"
       "has about 7 words and about 100 characters (a bout), \r\n"
       "about.\r\n",
       79, 111, "default text, from 79"},
  };
}

class EveryKernel : public ::testing::TestWithParam<Kernel> {};

TEST_P(EveryKernel, MatchesTheCaseTableFlushAgainstInaccessiblePages) {
  const Kernel kernel = GetParam();
  GuardedPage textPage, subPage;
  for (const FindCase& c : findCases()) {
    SCOPED_TRACE(c.why);
    ASSERT_LE(c.s.size(), textPage.capacity());
    EXPECT_EQ(kernel.findFrom(subPage.atEnd(c.subStr), textPage.atEnd(c.s), c.offset), c.want)
        << "at the end";
    EXPECT_EQ(kernel.findFrom(subPage.atStart(c.subStr), textPage.atStart(c.s), c.offset), c.want)
        << "at the start";
    if (c.offset != 1) continue;
    EXPECT_EQ(kernel.find(subPage.atEnd(c.subStr), textPage.atEnd(c.s)), c.want) << "at the end";
    EXPECT_EQ(kernel.find(subPage.atStart(c.subStr), textPage.atStart(c.s)), c.want)
        << "at the start";
  }
}

// Every start of a substring in a 1000-byte text, so that each lane of every
// block kind (first, aligning, unrolled, single, tail) finds one; a decoy
// that fails on its last byte sits just before. The text starts at several
// distances from a 128-byte boundary, which moves the seams between those
// kinds, and a long substring moves the last possible start away from the end.
TEST_P(EveryKernel, FindsAnOccurrenceAtEveryPositionOfALongText) {
  const Kernel kernel = GetParam();
  constexpr std::size_t kLength = 1000;
  std::vector<char> buffer(kLength + 256);
  const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
  char* const aligned = buffer.data() + (128 - address % 128);
  for (const std::string& subStr : {std::string("xyz"), cat({"x", repeat(38, '-'), "z"})}) {
    std::string decoy = subStr;
    decoy.back() = '.';
    constexpr std::size_t kShifts[] = {0, 1, 15, 16, 31, 47, 64, 97, 127};
    for (const std::size_t shift : kShifts) {
      for (std::size_t at = 0; at + subStr.size() <= kLength; ++at) {
        std::string text(kLength, '.');
        text.replace(at, subStr.size(), subStr);
        if (at >= decoy.size()) text.replace(at - decoy.size(), decoy.size(), decoy);
        std::copy(text.begin(), text.end(), aligned + shift);
        const std::string_view placed(aligned + shift, kLength);
        SCOPED_TRACE(testing::Message() << subStr.size() << "-byte substring at " << at + 1 << ", "
                                        << shift << " past a 128-byte boundary");
        const int want = static_cast<int>(at + 1);
        ASSERT_EQ(kernel.find(subStr, placed), want);
        ASSERT_EQ(kernel.findFrom(subStr, placed, 1), want);
        ASSERT_EQ(kernel.findFrom(subStr, placed, want), want);
        ASSERT_EQ(kernel.findFrom(subStr, placed, want + 1), 0);
      }
    }
  }
}

// Texts of every length up to 160 bytes with one occurrence and no other byte
// equal to its first: the only candidate, at every start in turn. The short
// texts' paths cover their positions with blocks that overlap and differ by
// the number of positions; a block left out of a test, or moved onto the
// wrong positions, loses a candidate that no other block holds, which a text
// dense with candidates hides. The substrings take each size of the whole-
// substring check, and both texts lie flush against an inaccessible page.
TEST_P(EveryKernel, FindsALoneCandidateAtEveryStartOfEveryShortText) {
  const Kernel kernel = GetParam();
  GuardedPage textPage, subPage;
  constexpr std::size_t kSubLengths[] = {1, 2, 5, 9, 16, 32};
  constexpr std::size_t kMaxText = 160;
  for (const std::size_t lenSub : kSubLengths) {
    const std::string subStr = cat({"x", repeat(lenSub - 1, 'y')});
    for (std::size_t lenS = lenSub; lenS <= kMaxText; ++lenS) {
      for (std::size_t at = 0; at + lenSub <= lenS; ++at) {
        std::string text(lenS, '.');
        text.replace(at, lenSub, subStr);
        const int want = static_cast<int>(at + 1);
        for (const bool atEnd : {true, false}) {
          const std::string_view sub = atEnd ? subPage.atEnd(subStr) : subPage.atStart(subStr);
          const std::string_view s = atEnd ? textPage.atEnd(text) : textPage.atStart(text);
          SCOPED_TRACE(testing::Message()
                       << lenSub << "-byte substring at " << want << " of " << lenS
                       << (atEnd ? ", flush at the end" : ", flush at the start"));
          ASSERT_EQ(kernel.find(sub, s), want);
          ASSERT_EQ(kernel.findFrom(sub, s, want), want);
          ASSERT_EQ(kernel.findFrom(sub, s, want + 1), 0);
        }
      }
    }
  }
}

// A candidate that differs from the substring in one byte only, at each byte
// in turn, for every substring length up to 70 (every size of the checks,
// the whole-substring ones of short texts and the scans' own): alone, where
// it is the text's only position, and followed by the occurrence; then the
// same inside texts long enough for every scan, the near miss in the first
// block, past the medium scans' reach and past the AVX-512 long steps' start,
// so that the scans' own checks of the bytes after the first meet it too. A
// check whose loads leave a byte out, or that takes a substring too long for
// it, accepts the near miss; the sweep's random texts rarely hold one.
TEST_P(EveryKernel, RejectsACandidateThatDiffersInOneByteOnly) {
  const Kernel kernel = GetParam();
  GuardedPage textPage, subPage;
  const std::string filler(700, '~');
#if defined(POSBENCH_SWEEP_EMULATED)
  // The long texts cost the emulator most: there only past the AVX-512 long
  // steps' start, on every fourth length.
  constexpr std::size_t kBefore[] = {600};
  constexpr std::size_t kLongStride = 4;
#else
  constexpr std::size_t kBefore[] = {0, 45, 200, 600};
  constexpr std::size_t kLongStride = 1;
#endif
  for (std::size_t lenSub = 2; lenSub <= 70; ++lenSub) {
    // Every byte different, so that no shift of the substring matches it.
    std::string subStr(lenSub, '0');
    for (std::size_t k = 0; k < lenSub; ++k) subStr[k] = static_cast<char>('0' + k);
    for (std::size_t wrong = 1; wrong < lenSub; ++wrong) {
      std::string nearMiss = subStr;
      nearMiss[wrong] = '#';
      for (const bool atEnd : {true, false}) {
        const std::string_view sub = atEnd ? subPage.atEnd(subStr) : subPage.atStart(subStr);
        SCOPED_TRACE(testing::Message()
                     << lenSub << "-byte substring, byte " << wrong + 1 << " wrong"
                     << (atEnd ? ", flush at the end" : ", flush at the start"));
        ASSERT_EQ(kernel.find(sub, atEnd ? textPage.atEnd(nearMiss) : textPage.atStart(nearMiss)),
                  0);
        const std::string text = nearMiss + subStr;
        ASSERT_EQ(kernel.find(sub, atEnd ? textPage.atEnd(text) : textPage.atStart(text)),
                  static_cast<int>(lenSub + 1));
        if (lenSub % kLongStride != 0) continue;
        for (const std::size_t before : kBefore) {
          SCOPED_TRACE(testing::Message() << "in a long text, " << before << " bytes before it");
          const std::string head = filler.substr(0, before) + nearMiss;
          const std::string absent = head + filler;
          ASSERT_EQ(kernel.find(sub, atEnd ? textPage.atEnd(absent) : textPage.atStart(absent)), 0);
          const std::string found = head + subStr + filler;
          ASSERT_EQ(kernel.find(sub, atEnd ? textPage.atEnd(found) : textPage.atStart(found)),
                    static_cast<int>(head.size() + 1));
        }
      }
    }
  }
}

// Texts in which every position is a candidate that fails on one byte only:
// the last, one in the middle, or the second, the bytes a kernel may compare
// for a whole block of candidates at once before it checks the survivors. The
// text is the substring's first byte over and over, the substring that byte
// with one other in the place named; its one occurrence sits at the end, at
// the start, in the middle, and on a few lengths at every position, with the
// text flush against an inaccessible page; then the same texts with the
// candidates only in their last 80 bytes or fewer, with the occurrence at
// the end and without it; and long texts whose only candidate is the
// occurrence, at every position. A block compare at the wrong
// offset misses the occurrence or lets a near miss through, and one that
// compares a block reaching past the last start reads into the guard page.
// The lengths take every short path and every scan up to the AVX-512 long
// steps and their last, masked step.
TEST_P(EveryKernel, FindsTheOccurrenceAmongCandidatesThatFailOnOneByte) {
  const Kernel kernel = GetParam();
  GuardedPage textPage(2048);
  constexpr std::size_t kSubLengths[] = {2, 3, 4, 5, 8, 9, 16, 17, 18, 33, 34, 40, 70};
#if defined(POSBENCH_SWEEP_EMULATED)
  // A search costs the emulator thousands of times as long, and the run has
  // a few minutes for every test.
  constexpr std::size_t kShortStride = 5;
  constexpr std::size_t kEveryPositionUpTo = 24;
  constexpr std::size_t kEveryPositionAlso = 0;
  constexpr std::size_t kDenseStride = 11;
  constexpr std::size_t kLoneStride = 13;
#else
  constexpr std::size_t kShortStride = 1;
  constexpr std::size_t kEveryPositionUpTo = 200;
  constexpr std::size_t kEveryPositionAlso = 1024;
  constexpr std::size_t kDenseStride = 1;
  constexpr std::size_t kLoneStride = 1;
#endif
  std::vector<std::size_t> lengths;
  for (std::size_t n = 1; n <= 300; n += kShortStride) lengths.push_back(n);
  for (const std::size_t seam : {512, 576, 640, 768, 1024, 1280, 1600})
    for (std::size_t n = seam - 4; n <= seam + 72; n += 4 * kShortStride) lengths.push_back(n);
  for (const std::size_t lenSub : kSubLengths) {
    // Long texts whose one candidate is the occurrence, at every position:
    // a scan hands over at the block or step that holds it, which must leave
    // none of its positions out.
    for (const std::size_t lenS : {std::size_t{700}, std::size_t{1100}}) {
      std::string subStr(lenSub, 'a');
      subStr.back() = 'b';
      std::string text(lenS, '.');
      for (std::size_t at = 0; at + lenSub <= lenS; at += kLoneStride) {
        std::copy(subStr.begin(), subStr.end(), text.begin() + static_cast<std::ptrdiff_t>(at));
        SCOPED_TRACE(testing::Message() << lenSub << "-byte substring alone in a " << lenS
                                        << "-byte text, at " << at + 1);
        ASSERT_EQ(kernel.find(subStr, textPage.atEnd(text)), static_cast<int>(at + 1));
        std::fill(text.begin(), text.end(), '.');
      }
    }
    for (const std::size_t odd : {lenSub - 1, lenSub / 2, std::size_t{1}}) {
      std::string subStr(lenSub, 'a');
      subStr[odd] = 'b';
      for (const std::size_t lenS : lengths) {
        if (lenS < lenSub) continue;
        std::vector<std::size_t> starts = {0, (lenS - lenSub) / 2, lenS - lenSub};
        if (lenS <= kEveryPositionUpTo || lenS == kEveryPositionAlso)
          for (std::size_t at = 0; at + lenSub <= lenS; ++at) starts.push_back(at);
        std::string text(lenS, 'a');
        for (const std::size_t at : starts) {
          std::copy(subStr.begin(), subStr.end(), text.begin() + static_cast<std::ptrdiff_t>(at));
          const std::string_view guarded = textPage.atEnd(text);
          SCOPED_TRACE(testing::Message() << lenSub << "-byte substring, byte " << odd + 1
                                          << " odd, " << lenS << "-byte text, at " << at + 1);
          const int want = static_cast<int>(at + 1);
          ASSERT_EQ(kernel.find(subStr, guarded), want);
          ASSERT_EQ(kernel.findFrom(subStr, guarded, want), want);
          ASSERT_EQ(kernel.findFrom(subStr, guarded, want + 1), 0);
          // Without it, every position fails on that one byte.
          std::fill(text.begin(), text.end(), 'a');
        }
        ASSERT_EQ(kernel.find(subStr, textPage.atEnd(text)), 0) << lenSub << " " << lenS;
        // The candidates only from `dense` on, the text before them free of
        // the first byte, the occurrence at the end: a scan meets its first
        // candidate in each of its blocks and steps in turn, the last whole
        // one among them, and sifts the rest of the text from there.
        for (std::size_t dense = lenS > 80 ? lenS - 80 : 0; dense + lenSub <= lenS;
             dense += kDenseStride) {
          std::fill(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(dense), '.');
          std::copy(subStr.begin(), subStr.end(), text.end() - static_cast<std::ptrdiff_t>(lenSub));
          SCOPED_TRACE(testing::Message()
                       << lenSub << "-byte substring, byte " << odd + 1 << " odd, " << lenS
                       << "-byte text, candidates from " << dense + 1);
          ASSERT_EQ(kernel.find(subStr, textPage.atEnd(text)), static_cast<int>(lenS - lenSub + 1));
          // And without it: a near miss at the end too, so that no
          // candidate ends the scan early.
          text[lenS - lenSub + odd] = 'a';
          ASSERT_EQ(kernel.find(subStr, textPage.atEnd(text)), 0);
        }
      }
    }
  }
}

// Long texts that end in the substring's first byte, repeated so that every
// position after the last possible start is a candidate: a kernel that lets
// one of them through checks the rest and reads past the end of the text,
// into the guard page. The lengths put the end at every distance from the
// unrolled loops' steps (128 bytes for AVX2, 256 for AVX-512, whose last
// step is a masked one), after two whole steps of each or more.
TEST_P(EveryKernel, IgnoresCandidatesPastTheLastPossibleStartOfLongTexts) {
  const Kernel kernel = GetParam();
  GuardedPage textPage;
  constexpr std::size_t kSubLengths[] = {2, 3, 5, 9, 17, 33, 40, 66, 70, 100};
  for (const std::size_t lenSub : kSubLengths) {
    const std::string subStr = cat({repeat(lenSub - 1, 'x'), "y"});
    for (std::size_t lenS = 256; lenS < 256 + 3 * 256 + 1; ++lenS) {
      const std::string_view text =
          textPage.atEnd(cat({repeat(lenS - (lenSub - 1), '.'), repeat(lenSub - 1, 'x')}));
      SCOPED_TRACE(testing::Message() << lenSub << "-byte substring, " << lenS << "-byte text");
      ASSERT_EQ(kernel.find(subStr, text), 0);
      ASSERT_EQ(kernel.findFrom(subStr, text, 1), 0);
      ASSERT_EQ(kernel.findFrom(subStr, text, static_cast<int>(lenS / 2)), 0);
    }
  }
}

// Texts larger than a core's own caches, where the AVX-512 kernel's long scan
// asks for lines ahead of itself and stops asking some 8 KiB before the end:
// an occurrence at every start around that seam and in the last steps, and a
// few early ones, each with a decoy just before that fails on its last byte,
// the text flush against an inaccessible page. Two lengths move the text's
// seams against the 64-byte boundaries.
TEST_P(EveryKernel, FindsOccurrencesInTextsLargerThanTheCaches) {
  const Kernel kernel = GetParam();
  constexpr std::size_t kLengths[] = {(std::size_t{270} << 10) + 77,
                                      (std::size_t{270} << 10) + 77 + 33};
#if defined(POSBENCH_SWEEP_EMULATED)
  // A search of a text this long costs the emulator milliseconds.
  constexpr std::size_t kStride = 29;
#else
  constexpr std::size_t kStride = 1;
#endif
  const std::string subStr = "xyzw";
  const std::string decoy = "xyz.";
  GuardedPage textPage(kLengths[1]);
  for (const std::size_t length : kLengths) {
    char* const begin = textPage.end() - length;
    std::fill(begin, textPage.end(), '.');
    const std::string_view text(begin, length);
    std::vector<std::size_t> starts = {0, 5, 4096 + 3, length / 2};
    const std::size_t seam = length - (std::size_t{8} << 10);
    for (std::size_t at = seam - 640; at < seam + 128; at += kStride) starts.push_back(at);
    for (std::size_t at = length - 320; at + subStr.size() <= length; at += kStride)
      starts.push_back(at);
    ASSERT_EQ(kernel.find(subStr, text), 0);
    for (const std::size_t at : starts) {
      SCOPED_TRACE(testing::Message() << length << "-byte text, occurrence at " << at + 1);
      std::copy(subStr.begin(), subStr.end(), begin + at);
      if (at >= decoy.size()) std::copy(decoy.begin(), decoy.end(), begin + at - decoy.size());
      const int want = static_cast<int>(at + 1);
      ASSERT_EQ(kernel.find(subStr, text), want);
      ASSERT_EQ(kernel.findFrom(subStr, text, 2), at == 0 ? 0 : want);
      ASSERT_EQ(kernel.findFrom(subStr, text, want + 1), 0);
      std::fill(begin + (at >= decoy.size() ? at - decoy.size() : 0), begin + at + subStr.size(),
                '.');
    }
  }
}

TEST(KernelList, StartsWithTheScalarOracleAndEndsWithThePick) {
  const auto kernels = availableKernels();
  ASSERT_FALSE(kernels.empty());
  EXPECT_EQ(std::string_view(kernels.front().name), "scalar");
  EXPECT_EQ(kernels.front().findFrom, &posbench::search::findFromScalar);
  EXPECT_EQ(&kernels.back(), &posbench::search::selectedKernel());
#if defined(__x86_64__)
  __builtin_cpu_init();
  const bool hasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
  // The runtime reports AVX-512 only where the OS saves its registers too.
  const bool hasAvx512 = hasAvx2 && __builtin_cpu_supports("avx512f") &&
                         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                         __builtin_cpu_supports("bmi2");
  // TestPos and TestPosEx are bound, behind a length check (so at no
  // kernel's own address), to the kernel these two pick.
  EXPECT_EQ(posbench::search::cpuRunsAvx2(), hasAvx2);
  EXPECT_EQ(posbench::search::cpuRunsAvx512(), hasAvx512);
  EXPECT_EQ(kernels.size(), hasAvx512 ? 4u : hasAvx2 ? 3u : 2u);
  EXPECT_EQ(std::string_view(kernels.back().name), hasAvx512 ? "avx512"
                                                   : hasAvx2 ? "avx2"
                                                             : "sse2");
#elif defined(__aarch64__)
  EXPECT_EQ(kernels.size(), 2u);
  EXPECT_EQ(std::string_view(kernels.back().name), "neon");
#endif
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryKernel, posbench::testing::everyKernel(),
                         posbench::testing::kernelName);

}  // namespace
