#include "mediasupport/FfmpegReference.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

namespace vorn::test {

QImage ffmpegConvertedFrame(const QString& path, const QString& filter, const QString& matrix, QSize size,
                            double seconds, QString* failure) {
  const auto failed = [failure](const QString& why) {
    if (failure) *failure = why;
    return QImage();
  };
  const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  if (program.isEmpty()) return failed(QStringLiteral("no ffmpeg program"));
  QProcess ffmpeg;
  ffmpeg.start(program, {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                         QStringLiteral("-ss"), QString::number(seconds, 'f', 6), QStringLiteral("-i"), path,
                         QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
                         filter + QStringLiteral(",scale=in_color_matrix=%1:in_range=tv:flags=accurate_rnd+full_"
                                                 "chroma_int+bitexact,format=rgb24")
                                      .arg(matrix),
                         QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-")});
  if (!ffmpeg.waitForFinished(60000)) {
    ffmpeg.kill();
    ffmpeg.waitForFinished(5000);
    return failed(QStringLiteral("ffmpeg did not finish"));
  }
  if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
    return failed(QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(ffmpeg.readAllStandardError()));
  }
  const QByteArray pixels = ffmpeg.readAllStandardOutput();
  if (pixels.size() != qsizetype(size.width()) * size.height() * 3) {
    return failed(QStringLiteral("ffmpeg gave %1 bytes").arg(pixels.size()));
  }
  QImage image(size, QImage::Format_RGB888);
  for (int y = 0; y < size.height(); ++y) {
    std::copy_n(pixels.constData() + qsizetype(y) * size.width() * 3, size.width() * 3,
                reinterpret_cast<char*>(image.scanLine(y)));
  }
  return image;
}

QString colorspaceFilterToBt709(const QString& primaries, const QString& transfer, const QString& matrix,
                                const QString& transferOut) {
  return QStringLiteral(
             "colorspace=iprimaries=%1:itrc=%2:ispace=%3:irange=tv:primaries=bt709:trc=%4:space=bt709:range=tv:"
             "format=yuv444p12:fast=0")
      .arg(primaries, transfer, matrix, transferOut);
}

QImage ffmpegDisplayP3ToBt709(const QString& path, QSize size, double seconds, QString* failure) {
  const QString filter = colorspaceFilterToBt709(QStringLiteral("smpte432"), QStringLiteral("bt709"),
                                                 QStringLiteral("bt709"), QStringLiteral("bt709"));
  return ffmpegConvertedFrame(path, filter, QStringLiteral("bt709"), size, seconds, failure)
      .convertToFormat(QImage::Format_RGB32);
}

}  // namespace vorn::test
