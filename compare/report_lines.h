#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace posbench::compare {

// "Match found at position N".
std::string matchLine(int position);

// A fixed text, the time in "%6.1f" form and a fixed tail.
std::string timeLine(std::string_view head, long double seconds, std::string_view decimalMark,
                     std::string_view tail);

// Joins texts that may hold any byte, NUL included, which printf's %s would cut.
std::string joined(std::initializer_list<std::string_view> parts);

}  // namespace posbench::compare
