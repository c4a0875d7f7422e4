#pragma once

#include "mediasupport/TestAudio.h"
#include "mediasupport/TestClip.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace vorn::test {

// Real output files as a generation back end returns them, made on the fly.
inline QByteArray encodedImage(int width, int height, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(30, 120, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes;
}

inline QByteArray fileBytes(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

// A 64 × 48 MPEG-4 clip of two seconds.
inline QByteArray testClipBytes(const QString& folder) {
  const QString path = folder + QStringLiteral("/clip.mp4");
  const QString failure = writeTestClip(path, TestClipRecipe{});
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  return fileBytes(path);
}

// Half a second of mono 48 kHz audio in the container of `extension`; empty when this build cannot write it.
inline QByteArray testAudioBytes(const QString& folder, const QString& extension) {
  const QString path = folder + QStringLiteral("/tone.") + extension;
  const std::vector<float> samples(24000, 0.25f);
  if (!writeTestAudio(path, samples, 1, 48000).isEmpty()) return {};
  return fileBytes(path);
}

}  // namespace vorn::test
