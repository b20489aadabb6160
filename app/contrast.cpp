/*
 * Reduces each colour to its relative luminance and takes the ratio of the lighter to the darker.
 */
#include "app/contrast.h"

#include <algorithm>
#include <cmath>

namespace posbench::app {

namespace {

// One sRGB channel, 0..1, as linear light.
double linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  // The 0.05 keeps black's zero luminance from dividing by zero: white on black gives 1.05 / 0.05.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace posbench::app
