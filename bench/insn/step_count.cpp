// Counts, exactly, the x86-64 instructions one call of a search executes on a
// short text, by single-stepping the call under ptrace: on a shared machine
// the time of a search of a few nanoseconds drowns in noise, and some hosts
// have no hardware counters at all, but a count of instructions is the same
// on every run.
//
// For each contender, length and needle a forked child binds the routine (one
// call outside the count: the PLT and ifuncs of the C library are resolved
// then), stops itself, and runs countedCall(): an int3, the call through one
// function pointer, and a second int3 at a known label. The parent resumes it
// to the first int3 and single-steps it from there to the label. Every
// contender goes through the same pointer and the same call site, so the
// empty function's count is that path's own cost, in every cell alike.
//
// Built as step_count_guest it is the /init of the emulated machine of
// tests/emulated (scripts/x86_insn.sh --bochs): it then counts on Bochs'
// CPU model, with AVX-512, for machines whose CPU lacks it, prints the table
// on the serial port with the emulated run's verdict line, and powers off.
//
//   step_count [--all]   a markdown table of every contender at the lengths
//                        of docs/short-texts.md (--all: at every length), and
//                        the worst ratios of each kernel over 1 to 64 bytes
//
// Texts are of 'e', starting on a 64-byte boundary; needle "#ab" (its first
// byte absent: every position is read) and "xyz" (at the very end). memchr
// looks for the needle's first byte.
#if defined(__x86_64__)

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reference_search.h"
#include "search/kernels.h"
#include "tests/emulated/serial_console.h"

extern "C" const char posbench_count_stop[];

namespace {

using posbench::search::Find;

// GCC's noipa: no clone, no inlining, no knowledge of the callee used at the
// call; clang has no such attribute and clones nothing.
#if defined(__clang__)
#define POSBENCH_NO_IPA gnu::noinline
#else
#define POSBENCH_NO_IPA gnu::noipa
#endif

// The call counted, between two traps. noipa: one copy only, so that the
// label exists once and the call site is the same for every contender.
[[POSBENCH_NO_IPA]] int countedCall(Find find, std::string_view subStr, std::string_view s) {
  asm volatile("int3" ::: "memory");
  const int found = find(subStr, s);
  asm volatile(
      "int3\n"
      ".globl posbench_count_stop\n"
      "posbench_count_stop:" ::
          : "memory");
  return found;
}

[[POSBENCH_NO_IPA]] int emptyCall(std::string_view, std::string_view) noexcept {
  return 0;
}

[[POSBENCH_NO_IPA]] int memchrCall(std::string_view subStr, std::string_view s) noexcept {
  const void* found = std::memchr(s.data(), subStr[0], s.size());
  return found == nullptr ? 0 : static_cast<int>(static_cast<const char*>(found) - s.data() + 1);
}

struct Contender {
  std::string name;
  Find find;
};

std::vector<Contender> contenders() {
  std::vector<Contender> list{{"empty", emptyCall}};
  for (const posbench::search::Kernel& kernel : posbench::search::availableKernels())
    if (std::string_view(kernel.name) != "scalar") list.push_back({kernel.name, kernel.find});
  list.push_back({"find", Pos});
  list.push_back({"memchr", memchrCall});
  return list;
}

std::vector<std::size_t> lengths() {
  std::vector<std::size_t> list;
  for (std::size_t n = 0; n <= 80; ++n) list.push_back(n);
  for (const std::size_t n : {std::size_t{100}, std::size_t{160}, std::size_t{161},
                              std::size_t{256}, std::size_t{1024}, std::size_t{4096}})
    list.push_back(n);
  return list;
}

constexpr std::string_view kAbsent = "#ab";
constexpr std::string_view kAtEnd = "xyz";
constexpr std::size_t kMaxLength = 4096;

// The text, in a buffer aligned to 64 bytes, so that every run aligns alike.
alignas(64) char g_text[kMaxLength];

std::string_view textFor(std::size_t n, std::string_view subStr) {
  std::memset(g_text, 'e', n);
  if (subStr == kAtEnd && n >= subStr.size())
    std::memcpy(g_text + n - subStr.size(), subStr.data(), subStr.size());
  return {g_text, n};
}

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

// Instructions from the first trap to the label, or -1.
long countSteps(Find find, std::string_view subStr, std::string_view s) {
  const pid_t child = fork();
  if (child < 0) fail("fork");
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
    find(subStr, s);
    raise(SIGSTOP);
    countedCall(find, subStr, s);
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) fail("waitpid (stop)");
  if (ptrace(PTRACE_CONT, child, nullptr, nullptr) != 0) fail("PTRACE_CONT");
  if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP)
    fail("waitpid (first trap)");
  const auto stop = reinterpret_cast<unsigned long long>(posbench_count_stop);
  long steps = 0;
  for (;;) {
    if (ptrace(PTRACE_SINGLESTEP, child, nullptr, nullptr) != 0) fail("PTRACE_SINGLESTEP");
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
      steps = -1;
      break;
    }
    ++steps;
    user_regs_struct regs{};
    if (ptrace(PTRACE_GETREGS, child, nullptr, &regs) != 0) fail("PTRACE_GETREGS");
    if (regs.rip == stop) break;
    // A search of 4096 bytes takes a few thousand; far more is a runaway.
    if (steps > 1'000'000) {
      steps = -1;
      break;
    }
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return steps;
}

int expected(std::size_t n, std::string_view subStr) {
  return subStr == kAtEnd && n >= subStr.size() ? static_cast<int>(n - subStr.size() + 1) : 0;
}

// The lengths the table shows by default; the worst ratios cover them all.
constexpr std::size_t kShown[] = {3, 7, 15, 16, 31, 33, 64, 100, 161, 256, 1024, 4096};

bool shown(std::size_t n) {
  for (const std::size_t m : kShown)
    if (m == n) return true;
  return false;
}

int countAll(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  const bool guest = getpid() == 1;
  if (guest) posbench::emulated::useSerialPort();
  const int status = countAll(argc, argv);
  if (!guest) return status;
  // The driver's verdict line (tests/emulated/run_emulated.sh).
  std::printf("posbench-emulated: %s\n", status == 0 ? "PASS" : "FAIL");
  std::fflush(stdout);
  tcdrain(STDOUT_FILENO);
  sync();
  reboot(RB_POWER_OFF);
  return status;
}

namespace {

int countAll(int argc, char** argv) {
  // In the guest there are no arguments: every length.
  const bool every = getpid() == 1 || (argc == 2 && std::string_view(argv[1]) == "--all");
  if (getpid() != 1 && (argc > 2 || (argc == 2 && !every))) {
    std::fprintf(stderr, "usage: %s [--all]\n", argv[0]);
    return 2;
  }
  const std::vector<Contender> all = contenders();
  const std::vector<std::size_t> ns = lengths();
  // counts[length][contender][needle], the empty call's cost still in each.
  std::vector<std::vector<std::array<long, 2>>> counts(ns.size());
  for (std::size_t row = 0; row < ns.size(); ++row) {
    const std::size_t n = ns[row];
    for (const Contender& c : all) {
      std::array<long, 2> cell{};
      for (std::size_t i = 0; i < 2; ++i) {
        const std::string_view subStr = i == 0 ? kAbsent : kAtEnd;
        const std::string_view s = textFor(n, subStr);
        // The answer is checked in this process: a count of a wrong search
        // would mean nothing.
        if (c.find != emptyCall && c.find != memchrCall &&
            c.find(subStr, s) != expected(n, subStr)) {
          std::fprintf(stderr, "%s gives a wrong answer at length %zu\n", c.name.c_str(), n);
          return 1;
        }
        cell[i] = countSteps(c.find, subStr, s);
        if (cell[i] < 0) {
          std::fprintf(stderr, "%s at length %zu: the count did not finish\n", c.name.c_str(), n);
          return 1;
        }
      }
      counts[row].push_back(cell);
    }
  }
  const long empty = counts[0][0][0];
  std::printf(
      "Instructions per call, needle absent / at the end; the empty call's %ld are in "
      "each cell.\n\n| length |",
      empty);
  for (std::size_t c = 1; c < all.size(); ++c) std::printf(" %s |", all[c].name.c_str());
  std::printf("\n|---:|");
  for (std::size_t c = 1; c < all.size(); ++c) std::printf("---:|");
  std::printf("\n");
  for (std::size_t row = 0; row < ns.size(); ++row) {
    if (!every && !shown(ns[row])) continue;
    std::printf("| %zu |", ns[row]);
    for (std::size_t c = 1; c < all.size(); ++c) {
      const auto [absent, atEnd] = counts[row][c];
      if (absent == atEnd)
        std::printf(" %ld |", absent);
      else
        std::printf(" %ld / %ld |", absent, atEnd);
    }
    std::printf("\n");
  }
  // The worst ratio over lengths 1..64 of each kernel to memchr and to find,
  // the empty call's cost taken off both sides.
  const std::size_t memchrAt = all.size() - 1, findAt = all.size() - 2;
  std::printf(
      "\nWorst ratio over lengths 1 to 64, the empty call taken off both sides:\n\n"
      "| kernel | absent / memchr | at end / memchr | absent / find | at end / find |\n"
      "|---|---:|---:|---:|---:|\n");
  for (std::size_t c = 1; c < findAt; ++c) {
    double worst[4] = {};
    std::size_t at[4] = {};
    for (std::size_t row = 0; row < ns.size(); ++row) {
      if (ns[row] < 1 || ns[row] > 64) continue;
      for (std::size_t i = 0; i < 2; ++i) {
        const double own = static_cast<double>(counts[row][c][i] - empty);
        const double ratios[2] = {own / static_cast<double>(counts[row][memchrAt][i] - empty),
                                  own / static_cast<double>(counts[row][findAt][i] - empty)};
        for (std::size_t k = 0; k < 2; ++k)
          if (ratios[k] > worst[2 * k + i]) worst[2 * k + i] = ratios[k], at[2 * k + i] = ns[row];
      }
    }
    std::printf("| %s |", all[c].name.c_str());
    for (std::size_t k = 0; k < 4; ++k) std::printf(" %.2f (%zu) |", worst[k], at[k]);
    std::printf("\n");
  }
  return 0;
}

}  // namespace

#else

#include <cstdio>

int main() {
  std::fputs("step_count counts x86-64 code only\n", stderr);
  return 2;
}

#endif
