#include "widgets/ImageSaturation.h"

#include <algorithm>
#include <cmath>

namespace tt {

namespace {

QRgb mixed(QRgb pixel, qreal keep)
{
    const int grey = qGray(pixel);
    const auto mix = [&](int channel) { return int(std::lround(grey + keep * (channel - grey))); };
    return qRgba(mix(qRed(pixel)), mix(qGreen(pixel)), mix(qBlue(pixel)), qAlpha(pixel));
}

} // namespace

QImage withSaturation(const QImage &image, qreal saturation)
{
    const qreal keep = std::clamp(saturation, 0.0, 1.0);
    if (keep >= 1 || image.isNull())
        return image;
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            line[x] = mixed(line[x], keep);
    }
    return result;
}

QColor withSaturation(const QColor &color, qreal saturation)
{
    return QColor::fromRgba(mixed(color.rgba(), std::clamp(saturation, 0.0, 1.0)));
}

} // namespace tt
