#include "app/design_scale.h"

#include <QFont>
#include <QWidget>
#include <cmath>

namespace posbench::app {

namespace {
// The design's font: 17 pixels at its 120 pixels per inch, in points (72 an
// inch), which is 10.2.
constexpr double kDesignFontPoints = 17 * 72 / kDesignDpi;

int scaled(int value, double scale) {
  return static_cast<int>(std::lround(value * scale));
}
}  // namespace

double designScale(const QWidget& widget) {
  return widget.logicalDpiY() / kDesignDpi;
}

QRect scaledRect(const QRect& design, double scale) {
  return {scaled(design.x(), scale), scaled(design.y(), scale), scaled(design.width(), scale),
          scaled(design.height(), scale)};
}

void applyDesignScale(QWidget& window, double scale) {
  // In points the font follows the screen's resolution by itself, and keeps
  // the fraction of a pixel that rounding a pixel size would lose.
  QFont font = window.font();
  font.setPointSizeF(kDesignFontPoints);
  window.setFont(font);
  for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    child->setGeometry(scaledRect(child->geometry(), scale));
  window.resize(scaled(window.width(), scale), scaled(window.height(), scale));
}

}  // namespace posbench::app
