// Makes CALLS calls of one search on one 64 KiB English-like workload, so that
// a count of the instructions the whole run executes, less the count of a run
// with 0 calls, gives the instructions per call. Under an emulator that count
// is the only speed measure there is (scripts/arm64_insn.sh).
//
//   search_calls CONTENDER WORKLOAD CALLS
//   CONTENDER: TestPos | find | memmem | memchr | call
//   WORKLOAD:  rare | mid | blank | unseen
//              absent:LENGTH | end:LENGTH
//              space:SIZE | e:SIZE | t:SIZE | ab:SIZE | a7b:SIZE
//              rare:SIZE | mid:SIZE | blank:SIZE | at_end:SIZE | unseen:SIZE
//              random16:SIZE | random64:SIZE
//
// absent:LENGTH and end:LENGTH are the short texts of bench/insn/step_count.cpp:
// LENGTH bytes of 'e' and the substring "#ab" (its first byte absent) or
// "xyz" at the very end; there memchr looks for the substring's first byte,
// and `call`, a function that returns at once, gives the cost of the call
// itself, to take off the others.
//
// space:SIZE, e:SIZE and t:SIZE are SIZE bytes of the English-like text ending
// in " zymurgy", "ebullient" or "thixotropic", substrings whose first byte
// (a blank, 'e', 't') every block of the text holds; ab:SIZE and a7b:SIZE are
// SIZE bytes of 'a' ending in "ab" or "aaaaaaab", where every position is a
// candidate. There memchr reads every byte, as on the 64 KiB workloads.
//
// rare:SIZE, mid:SIZE, blank:SIZE and at_end:SIZE are SIZE bytes of the
// English-like text ending in the substring of the row of that name
// ("Xanadu" for at_end); unseen:SIZE is the text alone, with "Xanadu"
// absent; random16:SIZE and random64:SIZE are that text with 16 or 64 bytes
// at fixed pseudo-random places made 'X', Xanadu's first byte: false
// candidates scattered over it, as the benchmark's english4K_random16.
#include <string.h>  // memmem, a GNU extension

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "bench/english_text.h"
#include "platform/reference_search.h"
#include "search/search.h"

namespace {

constexpr std::size_t kTextSize = 64 * 1024;

// No text here holds it, so memchr reads every byte: the speed a scan for the
// first byte can reach on the same bytes.
constexpr char kAbsentByte = '\x01';

using Search = int (*)(std::string_view subStr, std::string_view s) noexcept;

int memmemSearch(std::string_view subStr, std::string_view s) noexcept {
  if (subStr.empty()) return 0;
  const void* found = memmem(s.data(), s.size(), subStr.data(), subStr.size());
  return found == nullptr ? 0 : static_cast<int>(static_cast<const char*>(found) - s.data() + 1);
}

// The byte memchr looks for: one no text holds, or for the short texts the
// substring's first byte.
char g_memchrByte = kAbsentByte;

int memchrScan(std::string_view, std::string_view s) noexcept {
  const void* found = std::memchr(s.data(), g_memchrByte, s.size());
  return found == nullptr ? 0 : static_cast<int>(static_cast<const char*>(found) - s.data() + 1);
}

[[gnu::noinline]] int emptyCall(std::string_view, std::string_view) noexcept {
  return 0;
}

struct Contender {
  std::string_view name;
  Search search;
  bool findsSubStr;  // memchr only scans and finds nothing
};

constexpr Contender kContenders[] = {{"TestPos", TestPos, true},
                                     {"find", Pos, true},
                                     {"memmem", memmemSearch, true},
                                     {"memchr", memchrScan, false},
                                     {"call", emptyCall, false}};

// The benchmark's needles: first byte rare (q, about 1 in 1000 bytes),
// mid-frequency (m, 1 in 40), very common (a blank, 1 in 5), and one the text
// never holds (X).
struct Workload {
  std::string_view name;
  std::string_view subStr;
};

constexpr Workload kWorkloads[] = {
    {"rare", "quixotic"}, {"mid", "mountebank"}, {"blank", " mountebank"}, {"unseen", "Xanadu"}};

template <class Row, std::size_t N>
const Row* lookUp(const Row (&rows)[N], std::string_view name) {
  for (const Row& row : rows)
    if (row.name == name) return &row;
  return nullptr;
}

}  // namespace

// A short workload's text and substring, from "absent:LENGTH" or "end:LENGTH".
bool shortWorkload(std::string_view name, std::string& text, std::string_view& subStr) {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view kind = name.substr(0, colon), digits = name.substr(colon + 1);
  std::size_t length = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
  if (error != std::errc() || end != digits.data() + digits.size() || length > 1 << 20)
    return false;
  if (kind != "absent" && kind != "end") return false;
  subStr = kind == "absent" ? "#ab" : "xyz";
  text.assign(length, 'e');
  if (kind == "end" && length >= subStr.size())
    text.replace(length - subStr.size(), subStr.size(), subStr);
  return true;
}

// The text of a workload of a given size: the English-like one ending in the
// substring, 'a' ending in it, the English-like one alone, or that with
// `scattered` bytes made the substring's first byte.
enum class Fill { kEnglish, kA, kEnglishAlone };

// `count` bytes of `text` at pseudo-random places, the same for every run
// (a fixed linear congruential sequence), made `byte`: each a false
// candidate where the text lacked it.
void scatter(std::string& text, std::size_t count, char byte) {
  std::uint64_t state = 1729;
  for (std::size_t c = 0; c < count;) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    char& at = text[(state >> 33) % text.size()];
    if (at == byte) continue;
    at = byte;
    ++c;
  }
}

// A workload from "space:SIZE" and the like: true, with `occurs` false where
// the text does not hold the substring.
bool sizedWorkload(std::string_view name, std::string& text, std::string_view& subStr,
                   bool& occurs) {
  struct Kind {
    std::string_view name, subStr;
    Fill fill;
    std::size_t scattered;
  };
  static constexpr Kind kKinds[] = {{"space", " zymurgy", Fill::kEnglish, 0},
                                    {"e", "ebullient", Fill::kEnglish, 0},
                                    {"t", "thixotropic", Fill::kEnglish, 0},
                                    {"ab", "ab", Fill::kA, 0},
                                    {"a7b", "aaaaaaab", Fill::kA, 0},
                                    {"rare", "quixotic", Fill::kEnglish, 0},
                                    {"mid", "mountebank", Fill::kEnglish, 0},
                                    {"blank", " mountebank", Fill::kEnglish, 0},
                                    {"at_end", "Xanadu", Fill::kEnglish, 0},
                                    {"unseen", "Xanadu", Fill::kEnglishAlone, 0},
                                    {"random16", "Xanadu", Fill::kEnglishAlone, 16},
                                    {"random64", "Xanadu", Fill::kEnglishAlone, 64}};
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return false;
  const Kind* kind = lookUp(kKinds, name.substr(0, colon));
  const std::string_view digits = name.substr(colon + 1);
  std::size_t size = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
  if (kind == nullptr || error != std::errc() || end != digits.data() + digits.size() ||
      size < kind->subStr.size() || size > std::size_t{1} << 26)
    return false;
  subStr = kind->subStr;
  occurs = kind->fill != Fill::kEnglishAlone;
  switch (kind->fill) {
    case Fill::kEnglish:
      text = posbench::bench::englishEndingIn(size, subStr);
      break;
    case Fill::kA:
      text.assign(size, 'a');
      text.replace(size - subStr.size(), subStr.size(), subStr);
      break;
    case Fill::kEnglishAlone:
      text = posbench::bench::englishText(size);
      scatter(text, kind->scattered, subStr[0]);
      break;
  }
  return true;
}

int main(int argc, char** argv) {
  const Contender* contender = argc == 4 ? lookUp(kContenders, argv[1]) : nullptr;
  std::string shortText;
  std::string_view shortSubStr;
  const bool isShort = argc == 4 && shortWorkload(argv[2], shortText, shortSubStr);
  std::string commonText;
  std::string_view commonSubStr;
  bool commonOccurs = true;
  const bool isCommon =
      argc == 4 && !isShort && sizedWorkload(argv[2], commonText, commonSubStr, commonOccurs);
  const Workload shortRow{argc == 4 ? argv[2] : "", isShort ? shortSubStr : commonSubStr};
  const Workload* workload = argc != 4             ? nullptr
                             : isShort || isCommon ? &shortRow
                                                   : lookUp(kWorkloads, argv[2]);
  long calls = -1;
  if (argc == 4) {
    const std::string_view arg = argv[3];
    const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), calls);
    if (error != std::errc() || end != arg.data() + arg.size()) calls = -1;
  }
  if (contender == nullptr || workload == nullptr || calls < 0) {
    std::fprintf(stderr,
                 "usage: %s TestPos|find|memmem|memchr|call "
                 "rare|mid|blank|unseen|absent:LENGTH|end:LENGTH|"
                 "space:SIZE|e:SIZE|t:SIZE|ab:SIZE|a7b:SIZE|rare:SIZE|mid:SIZE|"
                 "blank:SIZE|at_end:SIZE|unseen:SIZE|random16:SIZE|random64:SIZE CALLS\n",
                 argc > 0 ? argv[0] : "search_calls");
    return 2;
  }
  // The only occurrence is at the very end.
  const std::string text = isShort ? shortText
                           : isCommon
                               ? commonText
                               : posbench::bench::englishEndingIn(kTextSize, workload->subStr);
  if (isShort) g_memchrByte = workload->subStr[0];
  // One call outside the count, in the 0-call run too: it binds the library
  // symbols and sets up the kernel choice, costs that every run pays once.
  const int first = contender->search(workload->subStr, text);
  const bool occurs =
      isShort ? shortText.size() >= 3 && shortSubStr == "xyz" : !isCommon || commonOccurs;
  const int want = contender->findsSubStr && occurs
                       ? static_cast<int>(text.size() - workload->subStr.size()) + 1
                       : 0;
  if (first != want && (contender->findsSubStr || !isShort)) {
    std::fprintf(stderr, "%s gives %d, not %d\n", argv[1], first, want);
    return 1;
  }
  long sum = first;
  for (long i = 0; i < calls; ++i) sum += contender->search(workload->subStr, text);
  // Printing the sum uses every result, so no call can be dropped.
  std::printf("%s %s %ld calls, sum of positions %ld\n", std::string(contender->name).c_str(),
              std::string(workload->name).c_str(), calls, sum);
  return 0;
}
