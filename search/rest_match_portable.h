#pragma once

// The candidate checks every kernel shares, written without vector
// instructions: once the first byte is known to match, do the other
// subStr.size() - 1 bytes match too? They live in a header, inline, because
// they run once per candidate inside the scan loop, where a call would cost
// more than the compare itself. They hold the substring's bytes in locals
// (loaded once per search) and compare with a few wide loads instead of a
// byte loop; each load stays inside the substring and inside the text, since
// a candidate never lies past the last position where an occurrence can begin.
// Those made of 16-byte vector blocks take the block's load and compare from
// the kernel.
//
// Every helper a scan loop calls is always_inline, so that the loop's shape
// does not depend on the optimisation level. Left to itself GCC 12 at -O2
// (whose inline limit is a third of -O3's) kept a 128-byte step, the
// two-mask candidate walk and the lambda that picks the check out of line:
// the long scan then made a call per step and ran at half the speed of the
// same code at -O3. The one call left on purpose is LongRestOf's tail,
// which only a candidate that matches 16 more bytes reaches. The test
// kernels.code_at_O2_and_O3 builds the kernels at both levels and fails where
// a helper has a function of its own or a scan makes another call.
// Kernels with a target attribute can inline these, since they carry none;
// for the same reason a kernel's own check, and the function object handed to
// withRestFor, must carry none either, or GCC refuses to inline them here
// ("target specific option mismatch").

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The attribute of a kernel's scans and short paths, functions of their own
// that the entry jumps to with its parameters where it received them: GCC's
// noipa keeps them there, where the compiler would otherwise drop an unused
// parameter and shift the others. Clang, used only for the fuzzer, lacks it.
#if defined(__clang__)
#define POSBENCH_NO_IPA gnu::noinline
#else
#define POSBENCH_NO_IPA gnu::noipa
#endif

namespace posbench::search::detail {

template <class Word>
[[gnu::always_inline]] inline Word loadWord(const char* at) noexcept {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// A one-byte substring: the scan's match is the whole match.
struct NoRest {
  [[gnu::always_inline]] NoRest(const char*, std::size_t) noexcept {}
  [[gnu::always_inline]] bool operator()(const char*) const noexcept { return true; }
};

struct OneByteRest {
  char second;
  [[gnu::always_inline]] OneByteRest(const char* subStr, std::size_t) noexcept
      : second(subStr[1]) {}
  [[gnu::always_inline]] bool operator()(const char* at) const noexcept { return at[1] == second; }
};

// Two loads that may overlap, one from byte kFrom of a candidate, one ending
// on its last byte, compared with the same two of the substring: with kFrom 1
// the check of the bytes after the first (the scan's Rest), with kFrom 0 that
// of the whole substring (the Key of a text with few positions, see
// fewMatches in rest_match.h). sizeof(Word) <= size - kFrom <= 2 * sizeof(Word).
template <class Word, std::size_t kFrom>
struct WordPair {
  Word head, tail;
  std::size_t tailAt;
  [[gnu::always_inline]] WordPair(const char* subStr, std::size_t size) noexcept
      : head(loadWord<Word>(subStr + kFrom)),
        tail(loadWord<Word>(subStr + size - sizeof(Word))),
        tailAt(size - sizeof(Word)) {}
  [[gnu::always_inline]] bool operator()(const char* at) const noexcept {
    return ((loadWord<Word>(at + kFrom) ^ head) | (loadWord<Word>(at + tailAt) ^ tail)) == 0;
  }
};
template <class Word>
using WordPairRest = WordPair<Word, 1>;
template <class Word>
using WordPairKey = WordPair<Word, 0>;

// The same with half-width loads packed into one word of twice the width:
// one compare a candidate, where two words take two and their OR, and one
// register for the substring's bytes rather than two, which spares a scan or
// a short path a register save. sizeof(Half) <= size - kFrom <= 2 * sizeof(Half).
template <class Half, class Word, std::size_t kFrom>
struct PackedPair {
  static_assert(sizeof(Word) == 2 * sizeof(Half));
  Word both;
  std::size_t tailAt;
  [[gnu::always_inline]] static Word pack(const char* at, std::size_t tailAt) noexcept {
    return Word{loadWord<Half>(at + kFrom)} | Word{loadWord<Half>(at + tailAt)}
                                                  << (8 * sizeof(Half));
  }
  [[gnu::always_inline]] PackedPair(const char* subStr, std::size_t size) noexcept
      : both(pack(subStr, size - sizeof(Half))), tailAt(size - sizeof(Half)) {}
  [[gnu::always_inline]] bool operator()(const char* at) const noexcept {
    return pack(at, tailAt) == both;
  }
};
template <class Half, class Word>
using PackedPairRest = PackedPair<Half, Word, 1>;
template <class Half, class Word>
using PackedPairKey = PackedPair<Half, Word, 0>;

// The candidates of `mask` (at least one; the candidate at position base + k
// owns bits k * kBits onwards, one of them set) checked with `key`, lowest
// first, as a 1-based position, or 0. As matchIn, but with each bit cleared
// only once its candidate has failed: a short text mostly has one candidate,
// and the one that matches then costs no clearing.
template <std::size_t kBits = 1, class Mask, class Key>
[[gnu::always_inline]] inline int keyMatch(Mask mask, const char* text, std::size_t base,
                                           const Key& key) noexcept {
  const char* const block = text + base;
  for (;;) {
    const char* const at = block + static_cast<std::size_t>(std::countr_zero(mask)) / kBits;
    if (key(at)) return static_cast<int>(at - text + 1);
    mask &= mask - 1;
    if (mask == 0) return 0;
  }
}

// The checks made of 16-byte blocks, for a kernel's `Blocks`: its vector
// type Blocks::Vector, Blocks::load(at), Blocks::same(a, b), and
// Blocks::bothSame(a, b, c, d) for a == b and c == d in one test.
// Two blocks that may overlap, one from byte kFrom, one ending on the last
// byte, as WordPair with blocks: the scans' Rest (kFrom 1) for
// 16 < size - 1 <= 32, and the Key of a text with few positions (kFrom 0)
// for 16 to 32 bytes. The Rest tests its blocks one at a time, since most of
// a scan's candidates fail on the first and the second load then only pays
// for near-matches; the Key tests both at once, since a short text has few
// candidates and most of those it has match.
template <class Blocks, std::size_t kFrom>
struct BlockPair {
  using Vector = typename Blocks::Vector;
  static constexpr std::size_t kWidth = sizeof(Vector);
  Vector head, tail;
  std::size_t tailAt;
  [[gnu::always_inline]] BlockPair(const char* subStr, std::size_t size) noexcept
      : head(Blocks::load(subStr + kFrom)),
        tail(Blocks::load(subStr + size - kWidth)),
        tailAt(size - kWidth) {}
  [[gnu::always_inline]] bool operator()(const char* at) const noexcept {
    if constexpr (kFrom == 0)
      return Blocks::bothSame(Blocks::load(at), head, Blocks::load(at + tailAt), tail);
    return Blocks::same(Blocks::load(at + kFrom), head) &&
           Blocks::same(Blocks::load(at + tailAt), tail);
  }
};
template <class Blocks>
using BlockPairRestOf = BlockPair<Blocks, 1>;
template <class Blocks>
using BlockPairKeyOf = BlockPair<Blocks, 0>;

// size - 1 > 32: the first block from a local, then a block at a time, the
// last one ending on the substring's last byte. Only the first block's
// compare sits in the scan loop; the rest, which few candidates reach, is a
// call, so that the loop stays small at every optimisation level.
template <class Blocks>
struct LongRestOf {
  using Vector = typename Blocks::Vector;
  static constexpr std::size_t kWidth = sizeof(Vector);
  const char* subStr;
  std::size_t size;
  Vector head;
  [[gnu::always_inline]] LongRestOf(const char* sub, std::size_t n) noexcept
      : subStr(sub), size(n), head(Blocks::load(sub + 1)) {}
  [[gnu::always_inline]] bool operator()(const char* at) const noexcept {
    return Blocks::same(Blocks::load(at + 1), head) && tailMatches(at);
  }
  [[gnu::noinline]] bool tailMatches(const char* at) const noexcept {
    for (std::size_t j = 1 + kWidth; j < size; j += kWidth) {
      const std::size_t k = std::min(j, size - kWidth);
      if (!Blocks::same(Blocks::load(at + k), Blocks::load(subStr + k))) return false;
    }
    return true;
  }
};

// Candidate positions in `mask`, lowest first: the candidate at block + k owns
// bits k * kBitsPerPosition onwards, of which at most one is set (a compare
// narrowed to 4 bits per byte keeps one of the four). True, with `found` set
// to it, for the first that matches. A failed candidate only clears its own
// bit, so the next one tried is the next position that holds the first byte:
// overlapping occurrences are never skipped. A bool rather than a position, so
// that a caller's "found" branch leads straight to its return; a pointer
// rather than an index, so that no index stays live beside it.
template <std::size_t kBitsPerPosition = 1, class Mask, class Rest>
[[gnu::always_inline]] inline bool matchIn(Mask mask, const char* block, const Rest& rest,
                                           const char*& found) noexcept {
  while (mask != 0) {
    const char* at = block + static_cast<std::size_t>(std::countr_zero(mask)) / kBitsPerPosition;
    // Clear the bit before the check, so the next candidate does not wait for it.
    mask &= mask - 1;
    if (rest(at)) {
      found = at;
      return true;
    }
  }
  return false;
}

// The same for two masks, every candidate of `lo` (at loBlock) before every
// one of `hi`, walked side by side. Each bit clear waits for the one before
// it; two chains of them take a mask full of candidates (a text of the first
// byte over and over) in about half the time of one, and both candidates of
// a turn share one branch.
template <class Mask, class Rest>
[[gnu::always_inline]] inline bool matchInPair(Mask lo, const char* loBlock, Mask hi,
                                               const char* hiBlock, const Rest& rest,
                                               const char*& found) noexcept {
  // Only where `lo` holds two candidates or more: where candidates are few,
  // that branch is rarely taken and a wrong guess rare.
  if (((lo & (lo - 1)) != 0) & (hi != 0)) do {
      const char* a = loBlock + std::countr_zero(lo);
      const char* b = hiBlock + std::countr_zero(hi);
      lo &= lo - 1;
      hi &= hi - 1;
      const bool matchA = rest(a);
      const bool matchB = rest(b);
      if (matchA | matchB) [[unlikely]] {
        if (matchA) {
          found = a;
          return true;
        }
        // The rest of `lo` still comes before b.
        if (!matchIn(lo, loBlock, rest, found)) found = b;
        return true;
      }
    } while ((lo != 0) & (hi != 0));
  return matchIn(lo, loBlock, rest, found) || matchIn(hi, hiBlock, rest, found);
}

// The same for the block at text + base, as a 1-based position, or 0.
template <std::size_t kBitsPerPosition = 1, class Mask, class Rest>
[[gnu::always_inline]] inline int firstMatch(Mask mask, const char* text, std::size_t base,
                                             const Rest& rest) noexcept {
  const char* found = nullptr;
  return matchIn<kBitsPerPosition>(mask, text + base, rest, found)
             ? static_cast<int>(found - text + 1)
             : 0;
}

// The sift for the candidate check Rest, of a kernel's kind
// SiftBytesOf<kBytes>.
template <class Rest, template <int> class SiftBytesOf>
using SiftBytesFor = SiftBytesOf<std::is_same_v<Rest, NoRest>        ? 0
                                 : std::is_same_v<Rest, OneByteRest> ? 1
                                                                     : 2>;

// The long scan (skeleton/long_scan.inc, the same on every kernel) walks
// the candidates of each 64 positions of a step, up to kFailuresBeforeSift
// that fail there, and only past that hands the rest of the search to its
// dense part, which sifts by the last and middle byte; it also sifts at once
// where its head held more than kFailuresBeforeSift candidates. The medium
// scan (AVX2's, which AVX-512 shares) hands over at the first block after
// its first with any candidate: it covers 160 positions at most, where a
// walk's set-up costs more than the sift's. The sift's set-up is paid once
// per call, which a find-all pass over a common word ("the", its next
// occurrence a few candidates on) notices, and a first byte seen once or
// twice a step (rare, or one in 80 bytes) gains nothing from a sift that
// walking its candidates does not give; where a step holds more, the first
// byte is common and the sift pays. walkWhileFew is written out for exactly
// this many, which its static_assert holds it to.
constexpr int kFailuresBeforeSift = 3;

// The lowest candidate of `mask` (bit k: block + k, one at least) taken
// off and checked: true, with `found` set to it, where it matches.
template <class Mask, class Rest>
[[gnu::always_inline]] inline bool walkOne(Mask& mask, const char* block, const Rest& rest,
                                           const char*& found) noexcept {
  const char* at = block + std::countr_zero(mask);
  mask &= mask - 1;
  if (!rest(at)) return false;
  found = at;
  return true;
}

// The candidates in `mask` (bit k: block + k) checked in order until
// kFailuresBeforeSift have failed: `found` set to the first that matched, if one
// did, and the candidates not checked returned (none if one matched), which
// the caller hands over from. A mask and a pointer out, no count: written
// out rather than a loop, which GCC unrolls at -O3 but not at -O2, where its
// counter cost the SSE2 scan a saved register on every call.
template <class Mask, class Rest>
[[gnu::always_inline]] inline Mask walkWhileFew(Mask mask, const char* block, const Rest& rest,
                                                const char*& found) noexcept {
  static_assert(kFailuresBeforeSift == 3);
  if (mask == 0 || walkOne(mask, block, rest, found)) return 0;
  if (mask == 0 || walkOne(mask, block, rest, found)) return 0;
  if (mask == 0 || walkOne(mask, block, rest, found)) return 0;
  return mask;
}

// The positions from..last that a search from `offset` tries, with the
// contract of TestPosEx in two branches: lenSub - 1 wraps round for an empty
// substring, and an offset below 1 turns into a start far past any text.
// False where there is none to try.
[[gnu::always_inline]] inline bool startsToTry(std::size_t lenSub, std::size_t lenS, int offset,
                                               std::size_t& from, std::size_t& last) noexcept {
  if (lenSub - 1 >= lenS) return false;
  last = lenS - lenSub;
  from = static_cast<std::size_t>(std::int64_t{offset} - 1);
  return from <= last;
}

// Runs `scan` with the candidate check for a substring of lenSub >= 1 bytes:
// scan(std::type_identity<Rest>{}) for the Rest that fits its length, with a
// kernel's own checks for 17 to 32 bytes after the first and for more. Words
// of 5 to 17 bytes, what people mostly search for, come first and take one
// compare each, on the straight path. `scan` is a named function object with
//   template <class Rest>
//   [[gnu::always_inline]] int operator()(std::type_identity<Rest>) const noexcept
// and no target attribute: not a lambda, on which clang refuses the
// attribute, and which GCC at -O2 left out of line, building its closure of
// references on the stack for every search.
template <class BlockPairRest, class LongRest, class Scan>
[[gnu::always_inline]] inline int withRestFor(std::size_t lenSub, const Scan& scan) noexcept {
  const std::size_t rest = lenSub - 1;
  // rest - 4 wraps round below 4, so each test is one unsigned compare.
  if (rest - 4 < 4) [[likely]]
    return scan(std::type_identity<PackedPairRest<std::uint32_t, std::uint64_t>>{});
  if (rest - 8 <= 8) [[likely]]
    return scan(std::type_identity<WordPairRest<std::uint64_t>>{});
  if (rest == 0) return scan(std::type_identity<NoRest>{});
  if (rest == 1) return scan(std::type_identity<OneByteRest>{});
  if (rest < 4) return scan(std::type_identity<PackedPairRest<std::uint16_t, std::uint32_t>>{});
  if (rest <= 32) return scan(std::type_identity<BlockPairRest>{});
  return scan(std::type_identity<LongRest>{});
}

// The `scan` for withRestFor of a kernel whose scans are kinds of function,
// Scan<Rest>::run, one per candidate check: carries the search's parameters
// to the kind withRestFor picks, in the order the entry received them.
// FewCandidates carries its mask of candidates in the place of `n`, which
// the kernels' Candidates kinds name maskAsN.
template <template <class> class Scan>
struct RunScan {
  std::size_t lenSub;
  const char* sub;
  std::size_t n;
  const char* text;
  std::size_t from, last;
  template <class Rest>
  [[gnu::always_inline]] int operator()(std::type_identity<Rest>) const noexcept {
    return Scan<Rest>::run(lenSub, sub, n, text, from, last);
  }
};

}  // namespace posbench::search::detail
