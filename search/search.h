#pragma once

#include <string_view>

// The program's own substring searches. Positions are 1-based and count bytes;
// 0 means no occurrence. An empty SubStr never matches.

// First occurrence of SubStr in S.
int TestPos(std::string_view SubStr, std::string_view S) noexcept;

// First occurrence of SubStr in S that begins at or after Offset. An Offset
// below 1 finds nothing, like one past the last possible start.
int TestPosEx(std::string_view SubStr, std::string_view S, int Offset) noexcept;
