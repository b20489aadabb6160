#pragma once

#include <QColor>

namespace posbench::app {

// The least contrast at which body text reads: WCAG's floor for normal text.
inline constexpr double kReadableContrast = 4.5;

// The contrast between two opaque colours as WCAG 2 defines it, from their
// relative luminance in sRGB: 1 for a colour against itself, 21 for black
// against white; the order does not matter.
double contrastRatio(const QColor& a, const QColor& b);

}  // namespace posbench::app
