#pragma once

#include <QColor>
#include <initializer_list>

namespace posbench::app {

// The colour to draw text meant in `wanted` on `background`: `wanted` itself
// where it reads there (kReadableContrast), else the first of `alternatives`
// that reads, else `wanted` mixed toward white on a dark background or toward
// black on a light one, by the least step of a twentieth that makes it read.
QColor readableOn(const QColor& background, const QColor& wanted,
                  std::initializer_list<QColor> alternatives = {});

}  // namespace posbench::app
