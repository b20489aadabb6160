#pragma once

#include <string>
#include <string_view>

namespace posbench::compare {

// The decimal mark of the user's numeric locale (LC_ALL, LC_NUMERIC, LANG),
// or "." when that locale is not installed.
std::string userDecimalMark();

// A time as printf's "%6.1f" prints it: one decimal, right-aligned in at least
// six characters, never cut; the decimal mark is the one given.
std::string formatTime(long double value, std::string_view decimalMark);

}  // namespace posbench::compare
