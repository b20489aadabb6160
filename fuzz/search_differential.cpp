// Differential fuzz target: TestPos, TestPosEx, every kernel this CPU can run
// and the library's Pos/PosEx must all give the answer of the definition, a
// plain memcmp at every position.
//
// Input layout (make_corpus.py writes the same):
//   byte 0     substring length (clipped to what is left after the header)
//   byte 1     flags; bit 0: an empty substring or text is passed as a null view
//   bytes 2-3  Offset, little-endian int16; 0x7fff and 0x8000 stand for
//              INT_MAX and INT_MIN, the far ends of what a caller can pass
//   the rest   the substring, then the text
// Shorter inputs are padded with zero bytes, so every input is a case.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/reference_search.h"
#include "search/kernels.h"
#include "search/search.h"

namespace {

constexpr std::size_t kHeaderSize = 4;
// Up to this text length every Offset from below 1 to past the end is tried;
// beyond it the sweep would cost the square of the length per input.
constexpr std::size_t kSweepAllOffsetsUpTo = 256;

// A copy in an allocation of exactly its size, so a sanitizer sees a read one
// byte before or after it; the fuzzer's own buffer has the other field next to
// each field.
class ExactCopy {
 public:
  ExactCopy(const std::uint8_t* from, std::size_t size, bool emptyAsNull)
      : m_bytes(std::make_unique<char[]>(size)), m_size(size), m_null(size == 0 && emptyAsNull) {
    // GCC 16 warns (-Wstringop-overflow) that the size of the second copy, what
    // is left of the input after the substring, may exceed PTRDIFF_MAX: a
    // compiler false positive, as no allocation that large (the one above)
    // can succeed. Stopping on such a size tells GCC so, here alone.
    if (size > static_cast<std::size_t>(PTRDIFF_MAX)) std::abort();
    if (size != 0) std::memcpy(m_bytes.get(), from, size);
  }
  std::string_view view() const {
    return m_null ? std::string_view{} : std::string_view{m_bytes.get(), m_size};
  }

 private:
  std::unique_ptr<char[]> m_bytes;
  std::size_t m_size;
  bool m_null;
};

struct Case {
  std::string_view subStr;
  std::string_view s;
  int offset;
};

int decodeOffset(std::uint8_t low, std::uint8_t high) {
  const auto raw = static_cast<std::uint16_t>(low | (high << 8));
  if (raw == 0x7fff) return INT_MAX;
  if (raw == 0x8000) return INT_MIN;
  return static_cast<std::int16_t>(raw);
}

// Every position at which subStr occurs in s, 1-based, straight from the
// definition.
std::vector<int> occurrences(std::string_view subStr, std::string_view s) {
  std::vector<int> found;
  if (subStr.empty() || subStr.size() > s.size()) return found;
  for (std::size_t at = 0; at + subStr.size() <= s.size(); ++at)
    if (std::memcmp(s.data() + at, subStr.data(), subStr.size()) == 0)
      found.push_back(static_cast<int>(at + 1));
  return found;
}

// The first occurrence at or after offset, or 0.
int expectedFrom(const std::vector<int>& found, int offset) {
  if (offset < 1) return 0;
  const auto it = std::lower_bound(found.begin(), found.end(), offset);
  return it == found.end() ? 0 : *it;
}

[[noreturn]] void disagree(const char* routine, const Case& c, int offset, int got, int want) {
  std::fprintf(stderr,
               "%s disagrees with the definition: substring of %zu bytes, text of %zu bytes "
               "(%s), Offset %d: got %d, want %d\n",
               routine, c.subStr.size(), c.s.size(), c.s.data() == nullptr ? "null" : "non-null",
               offset, got, want);
  std::abort();
}

void check(const char* routine, const Case& c, int offset, int got, int want) {
  if (got != want) disagree(routine, c, offset, got, want);
}

// Offset = 1, then one past each result, as the PosEx test walks a text.
void checkFindAllPass(const char* routine, posbench::search::FindFrom find, const Case& c,
                      const std::vector<int>& found) {
  int start = 1;
  for (int want : found) {
    check(routine, c, start, find(c.subStr, c.s, start), want);
    start = want + 1;
  }
  check(routine, c, start, find(c.subStr, c.s, start), 0);
}

void checkFrom(const char* routine, posbench::search::FindFrom find, const Case& c,
               const std::vector<int>& found) {
  check(routine, c, c.offset, find(c.subStr, c.s, c.offset), expectedFrom(found, c.offset));
  checkFindAllPass(routine, find, c, found);
  if (c.s.size() > kSweepAllOffsetsUpTo) return;
  const int end = static_cast<int>(c.s.size()) + 2;
  for (int offset = -1; offset <= end; ++offset)
    check(routine, c, offset, find(c.subStr, c.s, offset), expectedFrom(found, offset));
}

int testPosEx(std::string_view subStr, std::string_view s, int offset) noexcept {
  return TestPosEx(subStr, s, offset);
}

int posEx(std::string_view subStr, std::string_view s, int offset) noexcept {
  return PosEx(subStr, s, offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t header[kHeaderSize] = {};
  // A replayed empty file may come as a null pointer, which memcpy must not see.
  if (size != 0) std::memcpy(header, data, std::min(size, kHeaderSize));
  const std::uint8_t* body = data + std::min(size, kHeaderSize);
  const std::size_t bodySize = size - std::min(size, kHeaderSize);

  const std::size_t subLen = std::min<std::size_t>(header[0], bodySize);
  const bool emptyAsNull = (header[1] & 1) != 0;
  const ExactCopy subStr(body, subLen, emptyAsNull);
  const ExactCopy s(body + subLen, bodySize - subLen, emptyAsNull);
  const Case c{subStr.view(), s.view(), decodeOffset(header[2], header[3])};

  const std::vector<int> found = occurrences(c.subStr, c.s);
  const int first = found.empty() ? 0 : found.front();

  check("TestPos", c, 1, TestPos(c.subStr, c.s), first);
  check("Pos", c, 1, Pos(c.subStr, c.s), first);
  checkFrom("TestPosEx", testPosEx, c, found);
  checkFrom("PosEx", posEx, c, found);
  for (const posbench::search::Kernel& kernel : posbench::search::availableKernels()) {
    check(kernel.name, c, 1, kernel.find(c.subStr, c.s), first);
    checkFrom(kernel.name, kernel.findFrom, c, found);
  }
  return 0;
}
