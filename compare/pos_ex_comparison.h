#pragma once

#include <string_view>

#include "compare/line_sink.h"
#include "compare/test_setup.h"

namespace posbench::compare {

// Lists every occurrence on which the own search from a position and the
// library's agree, stopping at the first disagreement; if they agree
// throughout, times 1,000,000 find-all passes with each (library first). Ends
// with an empty line. A text too long for int positions is refused unsearched
// (text_limit.h).
void runPosExTest(std::string_view subStr, std::string_view s, const LineSink& log,
                  const TestSetup& setup = {});

}  // namespace posbench::compare
