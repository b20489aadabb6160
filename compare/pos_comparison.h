#pragma once

#include <string_view>

#include "compare/line_sink.h"
#include "compare/test_setup.h"

namespace posbench::compare {

// Checks that the own forward search and the library's agree on `s`, logs the
// match, then times 1,000,000 calls of each (library first) and logs both
// times; on a disagreement logs both results instead. Ends with an empty line.
// A text too long for int positions is refused unsearched (text_limit.h).
void runPosTest(std::string_view subStr, std::string_view s, const LineSink& log,
                const TestSetup& setup = {});

}  // namespace posbench::compare
