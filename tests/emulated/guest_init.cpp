// The /init of the emulated machine: runs the kernel case table and the
// guard-page sweep for one kernel (and the scalar oracle the sweep compares
// with), prints the verdict on the serial port and powers the machine off.
// Run as an ordinary program (not process 1) it runs the same tests and
// returns their status, so it can be tried on the host too.
#include <cpuid.h>
#include <gtest/gtest.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "search/kernels.h"
#include "tests/emulated/serial_console.h"

namespace {

constexpr std::string_view kKernel = POSBENCH_EMULATED_KERNEL;
// The driver reads the verdict from the line that starts with this.
constexpr const char* kVerdict = "posbench-emulated:";

// The emulated CPU as the tests see it: a missing kernel is easier to
// understand next to the features it needs.
void printCpu() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  const unsigned leaf7ebx = ebx;
  __cpuid(1, eax, ebx, ecx, edx);
  unsigned long long xcr0 = 0;
  if (ecx & bit_OSXSAVE) {
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    xcr0 = (static_cast<unsigned long long>(hi) << 32) | lo;
  }
  std::printf("cpu: avx2=%d bmi1=%d bmi2=%d avx512f=%d avx512bw=%d avx512vl=%d xcr0=%#llx\n",
              !!(leaf7ebx & bit_AVX2), !!(leaf7ebx & bit_BMI), !!(leaf7ebx & bit_BMI2),
              !!(leaf7ebx & bit_AVX512F), !!(leaf7ebx & bit_AVX512BW), !!(leaf7ebx & bit_AVX512VL),
              xcr0);
}

// How many tests of the suite whose names end in the suffix ran.
int kernelTestsRun(std::string_view suiteName, const std::string& suffix) {
  int count = 0;
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
    if (suite.name() != suiteName) continue;
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const std::string_view name = suite.GetTestInfo(j)->name();
      if (suite.GetTestInfo(j)->should_run() && name.ends_with(suffix)) ++count;
    }
  }
  return count;
}

int runTests(int argc, char** argv) {
  printCpu();
  std::string listed;
  bool found = false;
  for (const posbench::search::Kernel& kernel : posbench::search::availableKernels()) {
    listed += listed.empty() ? "" : " ";
    listed += kernel.name;
    found = found || kernel.name == kKernel;
  }
  std::printf("kernels: %s\n", listed.c_str());
  // Without this the filter below would select nothing, and nothing passes.
  if (!found) {
    std::printf("the kernel \"%.*s\" is not listed on this CPU\n", static_cast<int>(kKernel.size()),
                kKernel.data());
    return 1;
  }
  const std::string k(kKernel);
  // Every kernel test and the sweep for the kernel, the case table for the
  // oracle, and the check that TestPos is bound to the pick. The oracle's
  // long-text tests are left to the native run: here they would cost a
  // quarter of a minute and test nothing the host has not.
  const std::string oracle = "Kernels/EveryKernel.MatchesTheCaseTable*/scalar";
  ::testing::GTEST_FLAG(filter) =
      oracle + ":Kernels/EveryKernel.*/" + k + ":Kernels/VectorKernel.*/" + k + ":KernelList.*";
  // The serial log is read as text, not on a terminal.
  ::testing::GTEST_FLAG(color) = "no";
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  // A renamed suite would drop out of the filter unnoticed.
  for (const char* suite : {"Kernels/EveryKernel", "Kernels/VectorKernel"}) {
    if (kernelTestsRun(suite, "/" + k) == 0) {
      std::printf("no test of %s ran for %s\n", suite, k.c_str());
      return 1;
    }
  }
  return status;
}

// As process 1, runs the tests in a child: a kernel that reads into a guard
// page kills that child, and the verdict still gets out.
int runTestsApart(int argc, char** argv) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return runTests(argc, argv);
  if (child == 0) {
    const int status = runTests(argc, argv);
    std::fflush(stdout);
    _exit(status);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 1;
  if (WIFSIGNALED(status)) {
    std::printf("the tests died of signal %d (%s)\n", WTERMSIG(status),
                strsignal(WTERMSIG(status)));
    return 1;
  }
  return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (getpid() != 1) {
    const int status = runTests(argc, argv);
    std::printf("%s %s\n", kVerdict, status == 0 ? "PASS" : "FAIL");
    return status;
  }
  posbench::emulated::useSerialPort();
  const int status = runTestsApart(argc, argv);
  std::printf("%s %s\n", kVerdict, status == 0 ? "PASS" : "FAIL");
  std::fflush(stdout);
  tcdrain(STDOUT_FILENO);
  sync();
  reboot(RB_POWER_OFF);
  // Process 1 must not return: the kernel would panic. Wait for the power-off.
  for (;;) pause();
}
