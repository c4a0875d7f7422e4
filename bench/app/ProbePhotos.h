#pragma once

// The camera photos of the application probes that draw them: photo-like pictures (smooth light with detail over
// it, so that a decoder works as it does on a photograph), written as a camera writes them (4000 x 3000 JPEGs) or as
// small PNGs.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QSize>
#include <QString>

#include <algorithm>

namespace vorn::bench {

inline QImage photograph(QSize size, int n) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient light(0, 0, size.width(), size.height());
  light.setColorAt(0, QColor::fromHsv((n * 37) % 360, 120, 230));
  light.setColorAt(1, QColor::fromHsv((n * 37 + 120) % 360, 200, 60));
  painter.fillRect(image.rect(), light);
  painter.setPen(QPen(QColor(255, 255, 255, 90), std::max(1, size.width() / 800)));
  for (int line = 0; line < 400; ++line) {
    const int x = (line * 7919) % size.width(), y = (line * 104729) % size.height();
    painter.drawLine(x, y, (x * 31) % size.width(), (y * 17) % size.height());
  }
  return image;
}

// A camera's photo (true) or a small picture.
inline QSize photoSize(bool large) { return large ? QSize(4000, 3000) : QSize(320, 180); }
inline QString photoSuffix(bool large) { return large ? QStringLiteral("jpg") : QStringLiteral("png"); }

// Writes the `n`th photo to `path`; whether it was written.
inline bool writePhoto(const QString& path, bool large, int n) {
  return photograph(photoSize(large), n).save(path, large ? "JPEG" : "PNG", 92);
}

}  // namespace vorn::bench
