#include "compare/pos_ex_comparison.h"

#include <string>

#include "compare/find_all.h"
#include "compare/report_lines.h"
#include "compare/text_limit.h"
#include "compare/timed_run.h"

namespace posbench::compare {

void runPosExTest(std::string_view subStr, std::string_view s, const LineSink& log,
                  const TestSetup& setup) {
  if (!textFitsPositions(s, log)) return;
  log(joined({"Testing \"PosEx\"function searching for all occurrences of \"", subStr, "\" in:"}));
  log(s);

  // Both routines search from the same start, the own one first; a
  // disagreement ends the listing with both results kept for the error line.
  int nTest = 0;
  int nReal = 0;
  findAllPass(
      subStr.size(), s.size(),
      [&](int start) {
        nTest = setup.testPosEx(subStr, s, start);
        nReal = setup.posEx(subStr, s, start);
        return nTest == nReal ? nTest : 0;
      },
      [&](int position) { log(matchLine(position)); });

  if (nTest == nReal) {
    const std::int64_t frequency = setup.counter.frequency();
    const auto timePasses = [&](PosExRoutine routine) {
      return timedRun(setup.counter, frequency, [&] {
        const std::string_view sub = opaque(subStr);
        const std::string_view text = opaque(s);
        return findAllPass(
            sub.size(), text.size(), [&](int start) { return routine(sub, text, start); },
            [](int) {});
      });
    };
    // The library's line is written before the own routine is timed.
    log(timeLine("1,000,000, calls:  System \"PosEx\" time = ", timePasses(setup.posEx),
                 setup.decimalMark, " microsecs per call, "));
    log(timeLine("1,000,000 calls: Tavro Test \"PosEx\" time = ", timePasses(setup.testPosEx),
                 setup.decimalMark, " microsecs per call, "));
  } else {
    log("PosEx Error: N(Varenth)=" + std::to_string(nReal) + ", N(Test)=" + std::to_string(nTest));
  }
  log("");
}

}  // namespace posbench::compare
