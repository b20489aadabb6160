#pragma once

#include <QRect>

class QWidget;

namespace posbench::app {

// The window was laid out for a screen of 120 pixels per inch.
inline constexpr double kDesignDpi = 120.0;

// Design pixels to the screen's logical pixels for `widget`'s screen.
double designScale(const QWidget& widget);

QRect scaledRect(const QRect& design, double scale);

// Scales the window's client size and every child's geometry by `scale`
// (designScale()), and gives the window the design's font size in points,
// which the screen's resolution scales alike; children inherit it.
void applyDesignScale(QWidget& window, double scale);

}  // namespace posbench::app
