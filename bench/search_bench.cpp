// The own search against std::string_view::find (the window's "System" Pos and
// PosEx) and glibc's memmem on the same inputs in one run, with each kernel
// alone and memchr over the same bytes as the speed a first-byte scan can
// reach. scripts/bench.sh turns the medians into a table of ratios.
#include <benchmark/benchmark.h>
#include <string.h>  // memmem, a GNU extension

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/english_text.h"
#include "compare/find_all.h"
#include "platform/reference_search.h"
#include "search/kernels.h"
#include "search/search.h"

namespace {

using namespace posbench::search;

// The window's default text and substring.
constexpr std::string_view kDefaultText =
    "This is a test sentence about bananas.  The sentence \r\n"
    "has about 7 words and about 100 characters (a bout), \r\n"
    "about.\r\n";

// No text here holds it, so memchr reads every byte.
constexpr char kAbsentByte = '\x01';

int memmemFrom(std::string_view subStr, std::string_view s, int offset) noexcept {
  if (subStr.empty() || offset < 1 || static_cast<std::size_t>(offset) > s.size()) return 0;
  const std::size_t from = static_cast<std::size_t>(offset) - 1;
  const void* found = memmem(s.data() + from, s.size() - from, subStr.data(), subStr.size());
  return found == nullptr ? 0 : static_cast<int>(static_cast<const char*>(found) - s.data() + 1);
}

template <FindFrom Kernel>
int kernelOne(std::string_view subStr, std::string_view s) noexcept {
  return Kernel(subStr, s, 1);
}

int memmemOne(std::string_view subStr, std::string_view s) noexcept {
  return memmemFrom(subStr, s, 1);
}

struct Workload;

// One search in two forms: one call from position 1 (TestPos and Pos
// themselves, not their Ex forms) and from a position, for find-all passes.
struct Contender {
  const char* name;
  int (*one)(std::string_view, std::string_view) noexcept;
  int (*from)(std::string_view, std::string_view, int) noexcept;
  void (*bench)(benchmark::State&, const Workload&);
};

template <auto One, auto From>
void runSearch(benchmark::State& state, const Workload& work);

template <auto One, auto From>
constexpr Contender contender(const char* name) {
  return {name, One, From, runSearch<One, From>};
}

std::vector<Contender> contenders() {
  std::vector<Contender> all = {
      contender<TestPos, TestPosEx>("TestPos"),
      contender<Pos, PosEx>("find"),
      contender<memmemOne, memmemFrom>("memmem"),
      contender<kernelOne<findFromScalar>, findFromScalar>("scalar"),
  };
#if defined(__x86_64__)
  all.push_back(contender<kernelOne<findFromSse2>, findFromSse2>("sse2"));
  for (const Kernel& kernel : availableKernels())
    if (std::string_view(kernel.name) == "avx2")
      all.push_back(contender<kernelOne<findFromAvx2>, findFromAvx2>("avx2"));
#endif
  return all;
}

struct Workload {
  std::string name;
  std::shared_ptr<const std::string> text;
  std::string subStr;
  bool findAll;
};

std::shared_ptr<const std::string> shared(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// English-like text of `size` bytes that ends in `subStr` and holds it nowhere else.
std::shared_ptr<const std::string> englishEndingIn(std::size_t size, std::string_view subStr) {
  std::string text = posbench::bench::englishText(size - subStr.size());
  if (text.find(subStr) != std::string::npos) {
    std::fprintf(stderr, "'%.*s' occurs in the English text\n", static_cast<int>(subStr.size()),
                 subStr.data());
    std::exit(1);
  }
  text.append(subStr);
  return shared(std::move(text));
}

std::vector<Workload> workloads() {
  std::vector<Workload> all;
  const auto defaultText = shared(std::string(kDefaultText));
  all.push_back({"default_about", defaultText, "about", false});
  all.push_back({"default_about_findall", defaultText, "about", true});
  all.push_back({"default_absent", defaultText, "about it", false});
  // First byte rare (q, about 1 in 1000 bytes), mid-frequency (m, 1 in 40)
  // and very common (a blank, 1 in 5).
  struct Size {
    const char* name;
    std::size_t bytes;
  };
  for (const Size size : {Size{"4K", 4096}, Size{"1M", 1 << 20}, Size{"64M", 64 << 20}}) {
    const std::string prefix = std::string("english") + size.name;
    all.push_back({prefix + "_rare", englishEndingIn(size.bytes, "quixotic"), "quixotic", false});
    all.push_back(
        {prefix + "_mid", englishEndingIn(size.bytes, "mountebank"), "mountebank", false});
    all.push_back(
        {prefix + "_blank", englishEndingIn(size.bytes, " mountebank"), " mountebank", false});
  }
  // A first byte the text never holds: the bare scan, for telling its cost
  // from the cost of the rare first byte's occurrences.
  all.push_back({"english4K_unseen", englishEndingIn(4096, "Xanadu"), "Xanadu", false});
  all.push_back({"a4K_ab", shared(std::string(4094, 'a') + "ab"), "ab", false});
  all.push_back({"a4K_aaaaaaab", shared(std::string(4088, 'a') + "aaaaaaab"), "aaaaaaab", false});
  all.push_back({"english4K_the_findall", shared(posbench::bench::englishText(4096)), "the", true});
  return all;
}

template <class From>
int findAll(From from, std::string_view subStr, std::string_view s) {
  return posbench::compare::findAllPass(
      subStr.size(), s.size(), [&](int start) { return from(subStr, s, start); }, [](int) {});
}

// A template, so that the loop calls the search directly: an indirect call
// would add the same few cycles to every contender and blur short-text ratios.
template <auto One, auto From>
void runSearch(benchmark::State& state, const Workload& work) {
  std::string_view text = *work.text;
  std::string_view subStr = work.subStr;
  for (auto _ : state) {
    // Opaque inputs: nothing about the call can be worked out once for all.
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(subStr);
    if (work.findAll)
      benchmark::DoNotOptimize(findAll(From, subStr, text));
    else
      benchmark::DoNotOptimize(One(subStr, text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

void runMemchr(benchmark::State& state, const Workload& work) {
  std::string_view text = *work.text;
  for (auto _ : state) {
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(std::memchr(text.data(), kAbsentByte, text.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

// A table of ratios is only worth something if every contender gives the
// same answers, and memchr really reads every byte.
void checkInputs(const std::vector<Workload>& all, const std::vector<Contender>& who) {
  for (const Workload& work : all) {
    const std::string_view text = *work.text;
    if (std::memchr(text.data(), kAbsentByte, text.size()) != nullptr) std::exit(1);
    const int want = work.findAll ? findAll(PosEx, work.subStr, text) : Pos(work.subStr, text);
    for (const Contender& contender : who) {
      const int got = work.findAll ? findAll(contender.from, work.subStr, text)
                                   : contender.one(work.subStr, text);
      if (got != want) {
        std::fprintf(stderr, "%s on %s gives %d, find %d\n", contender.name, work.name.c_str(), got,
                     want);
        std::exit(1);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("TestPos kernel", availableKernels().back().name);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  static const std::vector<Workload> kWorkloads = workloads();
  static const std::vector<Contender> kContenders = contenders();
  checkInputs(kWorkloads, kContenders);
  for (const Workload& work : kWorkloads) {
    for (const Contender& contender : kContenders)
      benchmark::RegisterBenchmark((work.name + "/" + contender.name).c_str(), contender.bench,
                                   work)
          ->Unit(benchmark::kNanosecond);
    if (!work.findAll)
      benchmark::RegisterBenchmark((work.name + "/memchr").c_str(), runMemchr, work)
          ->Unit(benchmark::kNanosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
