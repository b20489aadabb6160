/*
 * Builds the text of log lines as owned strings, with timeLine relying on joined.
 */
#include "compare/report_lines.h"

#include "compare/time_format.h"

namespace posbench::compare {

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string line;
  for (std::string_view part : parts) line += part;
  return line;
}

std::string matchLine(int position) {
  return "Match found at position " + std::to_string(position);
}

std::string timeLine(std::string_view head, long double seconds, std::string_view decimalMark,
                     std::string_view tail) {
  // The temporary string from formatTime lives until joined returns, so the view of it stays
  // valid.
  return joined({head, formatTime(seconds, decimalMark), tail});
}

}  // namespace posbench::compare
