#include "search/search.h"

#include "search/kernels.h"

int TestPos(std::string_view SubStr, std::string_view S) noexcept {
  return posbench::search::selectedKernel()(SubStr, S, 1);
}

int TestPosEx(std::string_view SubStr, std::string_view S, int Offset) noexcept {
  return posbench::search::selectedKernel()(SubStr, S, Offset);
}
