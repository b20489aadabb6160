#pragma once

#include <QRect>

class QWidget;

namespace posbench::app {

// The window was laid out for a screen of 120 pixels per inch.
inline constexpr double kDesignDpi = 120.0;

// Design pixels to the screen's logical pixels for `widget`'s screen.
double designScale(const QWidget& widget);

QRect scaledRect(const QRect& design, double scale);

// Scales the window's client size, every child's geometry and the window's
// font (17 pixels at design size; children inherit it) by `scale`, which is
// designScale() unless a test asks for another.
void applyDesignScale(QWidget& window, double scale);

}  // namespace posbench::app
