// A long scan walks its candidates one by one while they are few and hands
// the rest of the search to a dense part, which sifts whole blocks, once
// they are many. These texts cross that seam both ways: sparse candidates,
// then a run of dense ones, then sparse ones again, with the occurrence in
// each part in turn, so that a scan that drops or repeats positions where it
// hands over, or that cannot find an occurrence after the run, shows it.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "search/kernels.h"
#include "tests/kernels/guarded_text.h"
#include "tests/kernels/kernel_printer.h"

namespace {

using posbench::search::availableKernels;
using posbench::search::Kernel;
using posbench::testing::GuardedPage;

struct Layout {
  std::size_t length;     // of the whole text
  std::size_t denseFrom;  // the first start tried for the run of dense candidates
  std::size_t run;        // the run's length
};

// The SSE2 scan's steps, AVX2's long scan and AVX-512's 161-512-position
// scan, and AVX-512's 256-position steps with a run of two steps and more.
constexpr Layout kLayouts[] = {{600, 100, 130}, {1300, 300, 600}, {3000, 700, 700}};

// Sparse candidates, one every 97 bytes, and a run of dense ones from
// `denseFrom`, every other byte; each fails on its second byte, so every one
// passes the first byte's compare and none is the substring.
std::string textFor(const Layout& layout, std::size_t denseFrom) {
  std::string text(layout.length, '.');
  for (std::size_t at = 0; at < layout.length; at += 97) text[at] = 'q';
  for (std::size_t at = denseFrom; at < denseFrom + layout.run; at += 2) text[at] = 'q';
  return text;
}

class HandoverKernel : public ::testing::TestWithParam<Kernel> {};

// The run starts at every offset of a 256-byte step in turn, and the
// occurrence sits in one of the run's first candidates (so that the walk has
// failed on 0 to 7 of them before it), in the sparse part before or after
// the run, or at the end.
TEST_P(HandoverKernel, FindsTheOccurrenceBeforeInAndAfterADenseRun) {
  const Kernel kernel = GetParam();
  GuardedPage textPage(4096);
#if defined(POSBENCH_SWEEP_EMULATED)
  constexpr std::size_t kStride = 13;
#else
  constexpr std::size_t kStride = 1;
#endif
  // A one-byte rest, a packed pair, a pair of words, one of 16-byte blocks
  // and a long rest. Their middle and last bytes are the filler's, so that
  // the sparse decoys pass a sift by those bytes and fail only in the check.
  const std::string subStrs[] = {
      "qu", "qu.x.", "quar.zyx.", "quartzit.xyzwvu.",
      "quartz" + std::string(14, 'x') + "." + std::string(18, 'x') + "."};
  for (const std::string& subStr : subStrs)
    for (const Layout& layout : kLayouts)
      for (std::size_t denseFrom = layout.denseFrom; denseFrom < layout.denseFrom + 256;
           denseFrom += kStride) {
        const std::string base = textFor(layout, denseFrom);
        const std::size_t denseTo = denseFrom + layout.run;
        ASSERT_EQ(kernel.find(subStr, textPage.atEnd(base)), 0) << subStr;
        std::vector<std::size_t> places = {denseFrom / 2, denseFrom + layout.run / 2 + 1,
                                           denseTo + 41, layout.length - subStr.size()};
        for (std::size_t k = 0; k < 8; ++k) places.push_back(denseFrom + 2 * k);
        for (const std::size_t at : places) {
          std::string text = base;
          text.replace(at, subStr.size(), subStr);
          const std::string_view guarded = textPage.atEnd(text);
          SCOPED_TRACE(testing::Message()
                       << '"' << subStr << "\" at " << at + 1 << " of " << layout.length
                       << ", dense from " << denseFrom + 1 << " to " << denseTo);
          const int want = static_cast<int>(at + 1);
          ASSERT_EQ(kernel.find(subStr, guarded), want);
          // From a start just before the run and just after it.
          for (const std::size_t from : {denseFrom, denseTo}) {
            const int start = static_cast<int>(from + 1);
            ASSERT_EQ(kernel.findFrom(subStr, guarded, start), want >= start ? want : 0)
                << "from " << start;
          }
        }
      }
}

// Three occurrences, before, inside and after the run, found in turn by a
// find-all pass: each search after the first starts just past the one before
// and must cross into the next part to find the next.
TEST_P(HandoverKernel, FindsEachOccurrenceOfAFindAllPassAcrossTheRun) {
  const Kernel kernel = GetParam();
  GuardedPage textPage(4096);
  for (const Layout& layout : kLayouts) {
    std::string text = textFor(layout, layout.denseFrom);
    const std::size_t denseTo = layout.denseFrom + layout.run;
    const std::string subStr = "quartzite";
    const std::vector<std::size_t> places = {
        layout.denseFrom / 2, (layout.denseFrom + denseTo) / 2 + 1, layout.length - 40};
    for (const std::size_t at : places) text.replace(at, subStr.size(), subStr);
    const std::string_view guarded = textPage.atEnd(text);
    std::vector<std::size_t> found;
    for (int start = 1; start > 0;) {
      const int hit = kernel.findFrom(subStr, guarded, start);
      if (hit == 0) break;
      found.push_back(static_cast<std::size_t>(hit - 1));
      start = hit + 1;
    }
    EXPECT_EQ(found, places) << layout.length;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, HandoverKernel, posbench::testing::everyKernel(),
                         posbench::testing::kernelName);

}  // namespace
