/*
 * Finds a text colour by trying candidates in order of preference, each measured with
 * contrastRatio(), and stops at the first that passes.
 */
#include "app/readable_colour.h"

#include <cmath>

#include "app/contrast.h"

namespace posbench::app {

namespace {

constexpr int kMixSteps = 20;

bool reads(const QColor& text, const QColor& background) {
  return contrastRatio(text, background) >= kReadableContrast;
}

}  // namespace

QColor readableOn(const QColor& background, const QColor& wanted,
                  std::initializer_list<QColor> alternatives) {
  if (reads(wanted, background)) return wanted;
  for (const QColor& alternative : alternatives)
    if (reads(alternative, background)) return alternative;
  // Against any colour, white or black reads (at least 4.58:1), so the last
  // step, the pure colour, always does.
  const QColor white(255, 255, 255);
  const QColor black(0, 0, 0);
  // On a grey of 128 white reaches about 3.95 and black about 5.3, so black is the target.
  const QColor target =
      contrastRatio(white, background) > contrastRatio(black, background) ? white : black;
  const QColor from = wanted.toRgb();
  auto mix = [](int a, int b, int step) {
    // The cast keeps the fraction: from 0 to 255, step 1 is 12.75, rounded to 13.
    return static_cast<int>(std::lround(a + (b - a) * static_cast<double>(step) / kMixSteps));
  };
  // Step 0 would be `wanted`, which already failed, and step 20 is the target returned below.
  for (int step = 1; step < kMixSteps; ++step) {
    const QColor mixed(mix(from.red(), target.red(), step), mix(from.green(), target.green(), step),
                       mix(from.blue(), target.blue(), step));
    if (reads(mixed, background)) return mixed;
  }
  return target;
}

}  // namespace posbench::app
