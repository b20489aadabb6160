#pragma once

#include <climits>
#include <cstddef>
#include <string_view>

// The program's own substring searches. Positions are 1-based and count bytes;
// 0 means no occurrence. An empty SubStr never matches.
//
// Positions are int, so the routines take texts S of at most
// kMaxSearchedText (INT_MAX) bytes: every position of such a text is an int.
// Of a longer S they search only the first kMaxSearchedText bytes, so an
// answer is never a position an int cannot hold; an occurrence that does not
// end within those bytes is not found. SubStr may be of any length: one longer
// than the text is never found.

inline constexpr std::size_t kMaxSearchedText = INT_MAX;

// First occurrence of SubStr in S.
int TestPos(std::string_view SubStr, std::string_view S) noexcept;

// First occurrence of SubStr in S that begins at or after Offset. An Offset
// below 1 finds nothing, like one past the last possible start.
int TestPosEx(std::string_view SubStr, std::string_view S, int Offset) noexcept;
