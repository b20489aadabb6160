/*
 * Searches once with each routine, and only equal results, two zeros included, lead on to the
 * timed loops.
 */
#include "compare/pos_comparison.h"

#include <string>

#include "compare/report_lines.h"
#include "compare/text_limit.h"
#include "compare/timed_run.h"

namespace posbench::compare {

void runPosTest(std::string_view subStr, std::string_view s, const LineSink& log,
                const TestSetup& setup) {
  // The refusal has already logged its reason and the closing empty line.
  if (!textFitsPositions(s, log)) return;
  log(joined({"Testing \"Pos\"function searching for \"", subStr, "\" in :"}));
  log(s);
  const int nReal = setup.pos(subStr, s);
  const int nTest = setup.testPos(subStr, s);
  if (nTest == nReal) {
    if (nReal > 0) log(matchLine(nReal));
    const std::int64_t frequency = setup.counter.frequency();
    const auto timeCalls = [&](PosRoutine routine) {
      return timedRun(setup.counter, frequency, [&] { return routine(opaque(subStr), opaque(s)); });
    };
    const long double tSystem = timeCalls(setup.pos);
    const long double tTest = timeCalls(setup.testPos);
    // Both runs are over by now, so log output cannot fall between them. Seconds print
    // unconverted: 2.5 seconds for 1,000,000 calls is 2.5 microseconds each.
    log(timeLine("1,000,000 calls: System \"Pos\" time = ", tSystem, setup.decimalMark,
                 " microsecs per call"));
    log(timeLine("1,000,000 calls: Tavro Test \"Pos\" time = ", tTest, setup.decimalMark,
                 " microsecs per call"));
  } else {
    // A miss by just one routine, such as 0 against 5, also lands here, untimed.
    log("Error; N(Real)=" + std::to_string(nReal) + ", N(Test)=" + std::to_string(nTest));
  }
  log("");
}

}  // namespace posbench::compare
