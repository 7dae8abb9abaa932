#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace tt::UIRender {

// One picture of the animated demo and how long it stays on screen.
struct Frame {
    QImage image;
    double hold = 0; // seconds
};

// The light grey around pictures smaller than the canvas.
inline constexpr QRgb gifBackground = qRgb(236, 236, 236);

// An endlessly looping GIF: one canvas of the largest picture's width and height, every picture
// at its top-left corner on the grey, a colour table of its own per frame and its hold as the
// delay (hundredths of a second). Empty without frames or when encoding fails.
QByteArray encodeGIF(const QList<Frame> &frames);

// Encodes the frames and replaces `path` with them in one step, so a failure leaves no partial
// file. Nothing is written without frames. False when nothing was written.
bool writeGIF(const QList<Frame> &frames, const QString &path);

} // namespace tt::UIRender
