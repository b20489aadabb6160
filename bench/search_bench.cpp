// The own search against std::string_view::find (the window's "System" Pos and
// PosEx), glibc's memmem, memchr over the same bytes (the speed a first-byte
// scan can reach) and each search kernel this CPU can run, TestPos's own
// among them, on the same inputs in one run.
//
// Every contender of a workload runs in the same loop body through the same
// function-pointer type, made opaque so that none is inlined or gets a loop of
// its own: the table then compares the searches, not their loops. Workloads are
// built on first use, so a run filtered to some of them (scripts/bench.sh runs
// one workload at a time) builds only those.
#include <benchmark/benchmark.h>
#include <gnu/libc-version.h>
#include <sched.h>
#include <string.h>  // memmem, a GNU extension
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/build_info.h"
#include "bench/english_text.h"
#include "compare/find_all.h"
#include "platform/reference_search.h"
#include "search/kernels.h"
#include "search/search.h"

// search_bench_levels has the kernels again, built at other levels or from
// another tree, each copy in a namespace of its own (bench/CMakeLists.txt):
// the same Kernel there, whose list the copy's own dispatcher gives.
#define POSBENCH_BENCH_COPY(copy)                        \
  namespace posbench_##copy::search {                    \
    struct Kernel {                                      \
      const char* name;                                  \
      posbench::search::Find find;                       \
      posbench::search::FindFrom findFrom;               \
    };                                                   \
    std::span<const Kernel> availableKernels() noexcept; \
  }
#if defined(POSBENCH_BENCH_COPY_O2)
POSBENCH_BENCH_COPY(O2)
#endif
#if defined(POSBENCH_BENCH_COPY_O3)
POSBENCH_BENCH_COPY(O3)
#endif
#if defined(POSBENCH_BENCH_COPY_baseO2)
POSBENCH_BENCH_COPY(baseO2)
POSBENCH_BENCH_COPY(baseO3)
#endif
#undef POSBENCH_BENCH_COPY

namespace {

using namespace posbench::search;
using posbench::bench::englishEndingIn;

// One search from position 1, and one from a position (for find-all passes).
using One = int (*)(std::string_view subStr, std::string_view s) noexcept;
using From = int (*)(std::string_view subStr, std::string_view s, int offset) noexcept;

// The window's default text and substring.
constexpr std::string_view kDefaultText =
    "This is a test sentence about bananas.  The sentence \r\n"
    "has about 7 words and about 100 characters (a bout), \r\n"
    "about.\r\n";

// No text here holds it, so memchr reads every byte.
constexpr char kAbsentByte = '\x01';
// Nor this, which begins the substring of the first-byte-absent rows.
constexpr std::string_view kUnseen = "Xanadu";

int memmemFrom(std::string_view subStr, std::string_view s, int offset) noexcept {
  if (subStr.empty() || offset < 1 || static_cast<std::size_t>(offset) > s.size()) return 0;
  const std::size_t from = static_cast<std::size_t>(offset) - 1;
  const void* found = memmem(s.data() + from, s.size() - from, subStr.data(), subStr.size());
  return found == nullptr ? 0 : static_cast<int>(static_cast<const char*>(found) - s.data() + 1);
}

int memmemOne(std::string_view subStr, std::string_view s) noexcept {
  return memmemFrom(subStr, s, 1);
}

// Reads every byte of the text, as a first-byte scan does where the byte is
// absent; the answer is 0 like that of a search that finds nothing.
int memchrOne(std::string_view, std::string_view s) noexcept {
  return std::memchr(s.data(), kAbsentByte, s.size()) == nullptr ? 0 : 1;
}

// The loop and the call alone: a function that returns at once, through the
// same pointer type. Every time in the table includes this much; it runs on
// one workload only, and the table's notes give it.
int emptyOne(std::string_view, std::string_view) noexcept {
  return 0;
}
constexpr std::string_view kCallWorkload = "default_about";

struct Contender {
  const char* name;
  One one;
  From from;  // null: no find-all form
};

// TestPos and Pos themselves (not their Ex forms) for one call, then every
// kernel's two entries under the kernel's name, so that the table shows what
// each instruction set buys on this CPU.
std::vector<Contender> contenders() {
  std::vector<Contender> all = {
      {"TestPos", TestPos, TestPosEx},   {"find", Pos, PosEx},
      {"memmem", memmemOne, memmemFrom}, {"memchr", memchrOne, nullptr},
      {"call", emptyOne, nullptr},
  };
  for (const Kernel& kernel : availableKernels())
    all.push_back({kernel.name, kernel.find, kernel.findFrom});
  // The copies' kernels as "avx2 -O2" and so on; the names must outlive main.
  static std::deque<std::string> names;
  const auto addCopy = [&all](const auto& kernels, const char* copy) {
    for (const auto& kernel : kernels) {
      names.emplace_back(kernel.name);
      names.back().append(" ").append(copy);
      all.push_back({names.back().c_str(), kernel.find, kernel.findFrom});
    }
  };
#if defined(POSBENCH_BENCH_COPY_O2)
  addCopy(posbench_O2::search::availableKernels(), "-O2");
#endif
#if defined(POSBENCH_BENCH_COPY_O3)
  addCopy(posbench_O3::search::availableKernels(), "-O3");
#endif
#if defined(POSBENCH_BENCH_COPY_baseO2)
  addCopy(posbench_baseO2::search::availableKernels(), "base -O2");
  addCopy(posbench_baseO3::search::availableKernels(), "base -O3");
#endif
  static_cast<void>(addCopy);
  return all;
}

const std::vector<Contender> kContenders = contenders();

// The contenders of the chart, which draws time per byte against length.
constexpr std::string_view kChartContenders[] = {"TestPos", "find", "memmem", "memchr"};

// Several texts where the branch predictor must not learn one: the loop takes
// them in turn. A power of two, so the turn is a mask.
constexpr std::size_t kVariants = 64;

struct Inputs {
  std::vector<std::string> texts;
  std::string subStr;
};

struct Workload {
  std::string name;
  bool findAll;
  bool chart;
  std::function<Inputs()> build;
  // Built on first use and kept: the repetitions of every contender share it.
  std::unique_ptr<const Inputs> inputs;
};

Inputs one(std::string text, std::string_view subStr) {
  return {{std::move(text)}, std::string(subStr)};
}

// kVariants copies of 4 KiB of prose, each with `candidates` bytes at random
// places (new ones in every copy) replaced by the substring's first byte.
Inputs scattered(std::size_t candidates) {
  const std::string base = posbench::bench::englishText(4096);
  std::mt19937 random(1729);
  std::uniform_int_distribution<std::size_t> place(0, base.size() - 1);
  Inputs in{{}, std::string(kUnseen)};
  for (std::size_t v = 0; v < kVariants; ++v) {
    std::string text = base;
    for (std::size_t c = 0; c < candidates;) {
      char& at = text[place(random)];
      if (at == kUnseen[0]) continue;
      at = kUnseen[0];
      ++c;
    }
    in.texts.push_back(std::move(text));
  }
  return in;
}

// A substring and the name its rows go by.
struct Named {
  std::string_view name;
  std::string_view subStr;
};

// Substrings whose first byte is among the prose's commonest: a blank, e and
// t; none occurs in the prose. Their table rows are named after the words.
constexpr Named kCommonFirstBytes[] = {
    {"zymurgy", " zymurgy"}, {"ebullient", "ebullient"}, {"thixotropic", "thixotropic"}};

// The chart's rows, named after the first byte: a rare one (q) and the
// common ones above.
constexpr Named kChartSubStrs[] = {
    {"rare", "quixotic"}, {"blank", " zymurgy"}, {"e", "ebullient"}, {"t", "thixotropic"}};

std::vector<Workload> workloads() {
  std::vector<Workload> all;
  auto add = [&all](std::string name, std::function<Inputs()> build, bool findAll = false) {
    all.push_back({std::move(name), findAll, false, std::move(build), nullptr});
  };
  add("default_about", [] { return one(std::string(kDefaultText), "about"); });
  add(
      "default_about_findall", [] { return one(std::string(kDefaultText), "about"); }, true);
  add("default_absent", [] { return one(std::string(kDefaultText), "about it"); });
  add("default_unseen", [] { return one(std::string(kDefaultText), kUnseen); });
  add("english16_unseen", [] { return one(posbench::bench::englishText(16), kUnseen); });
  // First byte rare (q, about 1 in 1000 bytes), mid-frequency (m, 1 in 80)
  // and very common (a blank, 1 in 4).
  struct Size {
    const char* name;
    std::size_t bytes;
  };
  for (const Size size : {Size{"4K", 4096}, Size{"1M", 1 << 20}, Size{"64M", 64 << 20}}) {
    const std::string prefix = std::string("english") + size.name;
    const std::size_t bytes = size.bytes;
    add(prefix + "_rare", [bytes] { return one(englishEndingIn(bytes, "quixotic"), "quixotic"); });
    add(prefix + "_mid",
        [bytes] { return one(englishEndingIn(bytes, "mountebank"), "mountebank"); });
    add(prefix + "_blank",
        [bytes] { return one(englishEndingIn(bytes, " mountebank"), " mountebank"); });
  }
  // A first byte the text never holds: the bare scan.
  add("english4K_unseen", [] { return one(posbench::bench::englishText(4096), kUnseen); });
  // False candidates at new places in every call, and the same kVariants
  // texts without them: the difference is what the candidates cost.
  add("english4K_random16", [] { return scattered(16); });
  add("english4K_random0", [] { return scattered(0); });
  // The first byte once, where the occurrence ends the text.
  add("english4K_at_end", [] { return one(englishEndingIn(4096, kUnseen), kUnseen); });
  for (const Size size : {Size{"8M", 8 << 20}, Size{"64M", 64 << 20}}) {
    const std::size_t bytes = size.bytes;
    add(std::string("english") + size.name + "_unseen",
        [bytes] { return one(posbench::bench::englishText(bytes), kUnseen); });
  }
  // Common first bytes, so that nearly every block of the text holds
  // candidates: a blank (1 in 4 bytes of the prose), e and t (1 in 11 each),
  // each substring once, at the text's end.
  for (const Size size :
       {Size{"4K", 4096}, Size{"256K", 256 << 10}, Size{"8M", 8 << 20}, Size{"64M", 64 << 20}})
    for (const Named common : kCommonFirstBytes) {
      const std::size_t bytes = size.bytes;
      const std::string_view subStr = common.subStr;
      add(std::string("english") + size.name + "_" + std::string(common.name),
          [bytes, subStr] { return one(englishEndingIn(bytes, subStr), subStr); });
    }
  // Every position a candidate.
  add("a4K_ab", [] { return one(std::string(4094, 'a') + "ab", "ab"); });
  add("a4K_aaaaaaab", [] { return one(std::string(4088, 'a') + "aaaaaaab", "aaaaaaab"); });
  add(
      "english4K_the_findall", [] { return one(posbench::bench::englishText(4096), "the"); }, true);
  // The chart: time per byte against length, for a rare first byte (q) and
  // the three common ones.
  for (std::size_t bytes = 16; bytes <= (std::size_t{64} << 20); bytes *= 4)
    for (const Named chart : kChartSubStrs) {
      const std::string_view subStr = chart.subStr;
      all.push_back({"chart_" + std::string(chart.name) + "_" + std::to_string(bytes), false, true,
                     [bytes, subStr] {
                       return bytes <= subStr.size() ? one(std::string(subStr), subStr)
                                                     : one(englishEndingIn(bytes, subStr), subStr);
                     },
                     nullptr});
    }
  return all;
}

int findAll(From from, std::string_view subStr, std::string_view s) {
  return posbench::compare::findAllPass(
      subStr.size(), s.size(), [&](int start) { return from(subStr, s, start); }, [](int) {});
}

// A table of ratios is only worth something if every contender gives the
// same answers, and memchr really reads every byte.
void checkInputs(const Workload& work, const Inputs& in) {
  for (const std::string& text : in.texts) {
    const auto fail = [&](const char* what) {
      std::fprintf(stderr, "%s: %s\n", work.name.c_str(), what);
      std::exit(1);
    };
    if (std::memchr(text.data(), kAbsentByte, text.size()) != nullptr) fail("holds memchr's byte");
    const int want = work.findAll ? findAll(PosEx, in.subStr, text) : Pos(in.subStr, text);
    for (const Contender& contender : kContenders) {
      if (contender.from == nullptr) continue;  // memchr and the empty call
      const int got =
          work.findAll ? findAll(contender.from, in.subStr, text) : contender.one(in.subStr, text);
      if (got != want) {
        std::fprintf(stderr, "%s on %s gives %d, find %d\n", contender.name, work.name.c_str(), got,
                     want);
        std::exit(1);
      }
    }
  }
}

// Hides a value from the optimiser, so that nothing about it is worked out
// in advance, but leaves it in a register: benchmark::DoNotOptimize clobbers
// memory, which made GCC store the text's view and reload it and the
// substring's from the stack on every call.
template <class T>
[[gnu::always_inline]] inline void opaque(T& value) {
  asm volatile("" : "+r"(value));
}

// The loop every contender of every workload runs. The function pointer and
// the text pass through opaque() each time round, the answer is kept, and the
// substring is read from memory, so each call is an indirect call with
// nothing worked out in advance.
void runSearch(benchmark::State& state, Workload& work, const Contender& contender) {
  if (!work.inputs) {
    work.inputs = std::make_unique<const Inputs>(work.build());
    checkInputs(work, *work.inputs);
  }
  const Inputs& in = *work.inputs;
  std::vector<std::string_view> texts(in.texts.begin(), in.texts.end());
  const std::size_t turn = texts.size() - 1;
  std::string_view subStr = in.subStr;
  std::size_t next = 0;
  // The next text, in turn, as opaque as the search; the substring is made
  // to be read from memory again for each call.
  const auto nextText = [&] {
    const char* data = texts[next].data();
    std::size_t size = texts[next].size();
    next = (next + 1) & turn;
    opaque(data);
    opaque(size);
    asm volatile("" : "+m"(subStr));
    return std::string_view(data, size);
  };
  if (work.findAll) {
    From search = contender.from;
    for (auto _ : state) {
      opaque(search);
      int found = findAll(search, subStr, nextText());
      opaque(found);
    }
  } else {
    One search = contender.one;
    for (auto _ : state) {
      opaque(search);
      int found = search(subStr, nextText());
      opaque(found);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(texts[0].size()));
}

// "model name (family F, model M)" of the first CPU in /proc/cpuinfo.
std::string cpuName() {
  std::ifstream info("/proc/cpuinfo");
  std::string line, name = "unknown CPU", family, model;
  const auto value = [&line] {
    const std::size_t start = line.find_first_not_of(' ', line.find(':') + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  };
  while (std::getline(info, line) && !line.empty()) {
    if (line.rfind("model name", 0) == 0)
      name = value();
    else if (line.rfind("cpu family", 0) == 0)
      family = value();
    else if (line.rfind("model\t", 0) == 0)
      model = value();
  }
  if (!family.empty()) name += " (family " + family + ", model " + model + ")";
  return name;
}

// The CPUs this process may run on, where that is not all of them: "11" or
// "10-11", as taskset was given them.
std::string pinnedTo() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "";
  const int online = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  if (CPU_COUNT(&set) >= online) return "";
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    int end = cpu;
    while (end + 1 < CPU_SETSIZE && CPU_ISSET(end + 1, &set)) ++end;
    if (!list.empty()) list += ',';
    list += std::to_string(cpu);
    if (end > cpu) {
      list += '-';
      list += std::to_string(end);
    }
    cpu = end;
  }
  return list;
}

// What the table and chart name: the machine, the build measured and the kernels.
void addContext() {
  std::string kernels;
  for (const Kernel& kernel : availableKernels()) {
    if (!kernels.empty()) kernels += ',';
    kernels += kernel.name;
  }
  benchmark::AddCustomContext("TestPos kernel", selectedKernel().name);
  benchmark::AddCustomContext("kernels", kernels);
  benchmark::AddCustomContext("cpu", cpuName());
  benchmark::AddCustomContext("pinned", pinnedTo());
  benchmark::AddCustomContext("glibc", gnu_get_libc_version());
#if defined(__clang__)
  benchmark::AddCustomContext("compiler", "clang " __clang_version__);
#else
  benchmark::AddCustomContext("compiler", "GCC " __VERSION__);
#endif
  benchmark::AddCustomContext("build type", kBuildType);
  benchmark::AddCustomContext("flags", kCxxFlags);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  addContext();
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  static std::vector<Workload> kWorkloads = workloads();
  for (Workload& work : kWorkloads)
    for (const Contender& contender : kContenders) {
      if (work.findAll && contender.from == nullptr) continue;
      if (contender.one == emptyOne && work.name != kCallWorkload) continue;
      if (work.chart && std::find(std::begin(kChartContenders), std::end(kChartContenders),
                                  contender.name) == std::end(kChartContenders))
        continue;
      benchmark::RegisterBenchmark(
          (work.name + "/" + contender.name).c_str(),
          [&work, &contender](benchmark::State& state) { runSearch(state, work, contender); })
          ->Unit(benchmark::kNanosecond);
    }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
