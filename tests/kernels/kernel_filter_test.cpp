// Long texts whose candidates pass one byte of the substring after another
// and then fail: a scan that walks a block's candidates until some fail,
// then sifts them on more bytes (the long scan: the last, then the middle
// one), walks each of its ways here, and must still return the first
// occurrence wherever it falls against the steps and the hand-over.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "search/kernels.h"
#include "tests/kernels/guarded_text.h"
#include "tests/kernels/kernel_printer.h"

namespace {

using posbench::search::availableKernels;
using posbench::search::findFromScalar;
using posbench::search::Kernel;
using posbench::testing::GuardedPage;

class FilteredKernel : public ::testing::TestWithParam<Kernel> {};

// `count` copies of subStr with byte `wrong` replaced, one after another.
std::string decoys(const std::string& subStr, std::size_t wrong, std::size_t count) {
  std::string decoy = subStr;
  decoy[wrong] = '#';
  std::string text;
  for (std::size_t k = 0; k < count; ++k) text += decoy;
  return text;
}

// Decoys that fail on the last byte (so candidates fail unfiltered), then on
// the second (passing the last), then on a middle one (passing the second),
// then on the last again (passing the middle one), each run long enough to
// send the scan to its sift; the occurrence follows at every
// distance up to 300 bytes, in a text long enough for 128-byte steps, and
// in one of 64 to 127 positions, the shortest scanned in steps.
TEST_P(FilteredKernel, FindsTheOccurrenceBehindDecoysOfEveryFilterByte) {
  const Kernel kernel = GetParam();
  GuardedPage textPage(8192), subPage;
  constexpr std::size_t kSubLengths[] = {2, 3, 4, 5, 8, 9, 16, 17, 18, 33, 40};
  for (const std::size_t lenSub : kSubLengths) {
    // Every byte different, so that no decoy overlaps an occurrence.
    std::string subStr(lenSub, '0');
    for (std::size_t k = 0; k < lenSub; ++k) subStr[k] = static_cast<char>('0' + k);
    const std::size_t middle = lenSub / 2, runs = 1 + 400 / lenSub;
    std::string lead = decoys(subStr, lenSub - 1, runs);
    if (lenSub > 2) lead += decoys(subStr, 1, runs);
    if (lenSub > 3) lead += decoys(subStr, middle, runs);
    lead += decoys(subStr, lenSub - 1, runs);
    const std::string shortLead = lead.substr(0, 64);
    const std::string* const leads[] = {&lead, &shortLead};
    for (const std::string* before : leads) {
      for (std::size_t gap = 0; gap <= 300; ++gap) {
        if (before == &shortLead && gap + lenSub > 64) break;
        std::string text = *before + std::string(gap, '.') + subStr;
        text += decoys(subStr, lenSub - 1, 2);
        const int want = static_cast<int>(before->size() + gap + 1);
        ASSERT_EQ(findFromScalar(subStr, text, 1), want);
        for (const bool atEnd : {true, false}) {
          const std::string_view s = atEnd ? textPage.atEnd(text) : textPage.atStart(text);
          const std::string_view sub = atEnd ? subPage.atEnd(subStr) : subPage.atStart(subStr);
          SCOPED_TRACE(testing::Message()
                       << lenSub << "-byte substring after " << before->size()
                       << " bytes of decoys and " << gap << " dots"
                       << (atEnd ? ", flush at the end" : ", flush at the start"));
          ASSERT_EQ(kernel.find(sub, s), want);
          ASSERT_EQ(kernel.findFrom(sub, s, 1 + static_cast<int>(gap % 7)), want);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, FilteredKernel, posbench::testing::everyKernel(),
                         posbench::testing::kernelName);

}  // namespace
