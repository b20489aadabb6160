// Each vector kernel against the scalar oracle on every text length 0..300,
// every substring length 0..70 (fewer under an emulator, see kSubLengths) and
// every start position, with the texts flush against inaccessible pages on
// either side. The lengths cover every way a text can fall into heads,
// unrolled steps, single blocks and tails, and every size class of the
// candidate checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "search/kernels.h"
#include "tests/kernels/guarded_text.h"
#include "tests/kernels/kernel_printer.h"

namespace {

using posbench::search::availableKernels;
using posbench::search::findFromScalar;
using posbench::search::Kernel;
using posbench::testing::GuardedPage;

constexpr std::size_t kMaxText = 300;

// Substring lengths from..to.
struct LengthSpan {
  std::size_t from, to;
};
#if defined(POSBENCH_SWEEP_EMULATED)
// Under an emulator (tests/emulated), where a search costs a hundred times
// more, the lengths 37..62 are left out: their candidate checks are those of
// 33..36 with more blocks. Every text length and every start stay, as the
// seams of the text are where a kernel goes wrong.
constexpr LengthSpan kSubLengths[] = {{0, 36}, {63, 70}};
#else
constexpr LengthSpan kSubLengths[] = {{0, 70}};
#endif

std::vector<std::size_t> subLengths() {
  std::vector<std::size_t> lengths;
  for (const LengthSpan& span : kSubLengths)
    for (std::size_t length = span.from; length <= span.to; ++length) lengths.push_back(length);
  return lengths;
}

// Mostly 'a', so candidates are dense and partial matches long; a byte above
// 0x7f keeps signedness honest.
char randomByte(std::mt19937& random) {
  static constexpr char kAlphabet[] = {'a', 'a', 'a', 'a', 'a', 'b', 'b', '\xe1'};
  return kAlphabet[random() % sizeof kAlphabet];
}

std::string randomText(std::mt19937& random, std::size_t length) {
  std::string text(length, '\0');
  for (char& ch : text) ch = randomByte(random);
  return text;
}

// A piece of the text, so there is an occurrence to find; every other one
// has its last byte changed, so that the nearest thing is a partial match
// failing on the substring's last byte.
std::string substringFor(std::mt19937& random, const std::string& text, std::size_t length) {
  if (length > text.size()) return randomText(random, length);
  std::string subStr = text.substr(random() % (text.size() - length + 1), length);
  if (length > 0 && random() % 2 == 0) subStr.back() = subStr.back() == 'a' ? 'b' : 'a';
  return subStr;
}

std::vector<Kernel> vectorKernels() {
  const auto all = availableKernels();
  return {all.begin() + 1, all.end()};
}

class VectorKernel : public ::testing::TestWithParam<Kernel> {};

TEST_P(VectorKernel, AgreesWithScalarOnEveryLengthAndStart) {
  const Kernel kernel = GetParam();
  GuardedPage textPage, subPage;
  std::mt19937 random(20261222);
  std::vector<int> want;
  const std::vector<std::size_t> lengths = subLengths();
  for (std::size_t lenS = 0; lenS <= kMaxText; ++lenS) {
    const std::string text = randomText(random, lenS);
    for (const std::size_t lenSub : lengths) {
      const std::string subStr = substringFor(random, text, lenSub);
      // Offsets -1 .. lenS + 2: below 1, every start, and past the end.
      want.clear();
      for (int offset = -1; offset <= static_cast<int>(lenS) + 2; ++offset)
        want.push_back(findFromScalar(subStr, text, offset));
      struct Placement {
        std::string_view subStr, s;
        const char* where;
      };
      const Placement placements[] = {
          {subPage.atEnd(subStr), textPage.atEnd(text), "flush at the end"},
          {subPage.atStart(subStr), textPage.atStart(text), "flush at the start"},
      };
      for (const Placement& placed : placements) {
        // The entry without an offset, as from 1.
        if (const int got = kernel.find(placed.subStr, placed.s); got != want[2]) {
          ADD_FAILURE() << kernel.name << ": '" << subStr << "' in '" << text << "' ("
                        << placed.where << ") gives " << got << ", scalar " << want[2];
          return;
        }
        for (int offset = -1; offset <= static_cast<int>(lenS) + 2; ++offset) {
          const int got = kernel.findFrom(placed.subStr, placed.s, offset);
          const int expected = want[static_cast<std::size_t>(offset + 1)];
          if (got != expected) {
            // One report is enough: a fault here usually repeats thousands of times.
            ADD_FAILURE() << kernel.name << ": '" << subStr << "' in '" << text << "' ("
                          << placed.where << ") from " << offset << " gives " << got << ", scalar "
                          << expected;
            return;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, VectorKernel, ::testing::ValuesIn(vectorKernels()),
                         posbench::testing::kernelName);
// A CPU without vector kernels has nothing to sweep.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VectorKernel);

}  // namespace
