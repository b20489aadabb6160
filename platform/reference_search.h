#pragma once

#include <string_view>

// The standard library's searches, in the program's 1-based convention with 0
// for none: the reference the own routines are compared with and timed against.
// An empty SubStr gives 0, as does an Offset below 1.

int Pos(std::string_view SubStr, std::string_view S) noexcept;
int PosEx(std::string_view SubStr, std::string_view S, int Offset) noexcept;
