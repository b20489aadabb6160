#include "compare/time_format.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <charconv>

namespace posbench::compare {

std::string userDecimalMark() {
  // A locale of our own, so the process-wide one is neither read nor changed.
  const locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return ".";
  std::string mark = nl_langinfo_l(RADIXCHAR, user);
  freelocale(user);
  return mark.empty() ? "." : mark;
}

std::string formatTime(long double value, std::string_view decimalMark) {
  // Large enough for any long double in fixed notation.
  std::array<char, 5000> digits{};
  const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                       std::chars_format::fixed, 1);
  std::string text = ec == std::errc{} ? std::string(digits.data(), end) : std::string("?");
  constexpr std::size_t kWidth = 6;
  // Pad while the mark is still one byte wide: the width counts characters.
  if (text.size() < kWidth) text.insert(0, kWidth - text.size(), ' ');
  if (const auto dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, decimalMark);
  return text;
}

}  // namespace posbench::compare
