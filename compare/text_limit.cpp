#include "compare/text_limit.h"

#include <string>

#include "search/search.h"

namespace posbench::compare {

bool textFitsPositions(std::string_view s, const LineSink& log) {
  if (s.size() <= kMaxSearchedText) return true;
  // Neither the header nor the text: echoing gigabytes into the log would
  // bury what it held, and the test does not run.
  log("Text too long to test: " + std::to_string(s.size()) +
      " bytes; a 32-bit position reaches at most byte " + std::to_string(kMaxSearchedText) + ".");
  log("");
  return false;
}

}  // namespace posbench::compare
