#include "platform/reference_search.h"

#include <cstddef>

namespace {

// The one place where find's 0-based npos answer becomes a 1-based position.
int toPosition(std::size_t found) noexcept {
  return found == std::string_view::npos ? 0 : static_cast<int>(found + 1);
}

}  // namespace

int Pos(std::string_view SubStr, std::string_view S) noexcept {
  if (SubStr.empty()) return 0;
  return toPosition(S.find(SubStr));
}

int PosEx(std::string_view SubStr, std::string_view S, int Offset) noexcept {
  if (SubStr.empty() || Offset < 1) return 0;
  return toPosition(S.find(SubStr, static_cast<std::size_t>(Offset) - 1));
}
