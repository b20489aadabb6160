#pragma once

#include <string_view>

#include "compare/line_sink.h"

namespace posbench::compare {

// Whether a comparison may search `s`: the routines' positions are int, so it
// must be at most kMaxSearchedText (INT_MAX) bytes long. A longer text is
// refused before any search: one line says why, then the empty line that ends
// every report, and the answer is false. The refusal line is none of the
// report's lines, so nothing reads it as a result.
bool textFitsPositions(std::string_view s, const LineSink& log);

}  // namespace posbench::compare
