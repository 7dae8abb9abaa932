#pragma once

#include <QColor>
#include <QImage>

namespace tt {

// Moves every pixel toward its own grey by (1 - saturation): 1 leaves the image as it is, 0 makes
// it grey. Alpha is kept (a Grayscale8 conversion would drop it).
QImage withSaturation(const QImage &image, qreal saturation);
QColor withSaturation(const QColor &color, qreal saturation);

} // namespace tt
