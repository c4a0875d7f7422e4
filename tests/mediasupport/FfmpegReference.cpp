/*
 * Runs the ffmpeg program as a child process and turns its raw RGB output into images, either one
 * frame at a given time or a whole movie. The raw stream carries no header, so the caller's size
 * decides how the bytes are cut into rows and frames, and the byte count is what can be checked
 * against it. Each function returns an empty result at the first failed step and stores the reason
 * if the caller passed somewhere to put it.
 */
#include "mediasupport/FfmpegReference.h"

#include <QElapsedTimer>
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
  // The arguments go as a list, with no shell between, so a path with spaces needs no quoting.
  // `-ss` before `-i` seeks in the input instead of decoding and dropping everything before that
  // time. The caller's filter runs first, since the scale step reads its result as limited range
  // in `matrix`.
  ffmpeg.start(program, {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                         QStringLiteral("-ss"), QString::number(seconds, 'f', 6), QStringLiteral("-i"), path,
                         QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
                         filter + QStringLiteral(",scale=in_color_matrix=%1:in_range=tv:flags=accurate_rnd+full_"
                                                 "chroma_int+bitexact,format=rgb24")
                                      .arg(matrix),
                         QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-")});
  // QProcess buffers the output while it waits, so a large frame does not block the child on a
  // full pipe.
  if (!ffmpeg.waitForFinished(60000)) {
    ffmpeg.kill();
    // Lets the killed process end before the QProcess is destroyed.
    ffmpeg.waitForFinished(5000);
    return failed(QStringLiteral("ffmpeg did not finish"));
  }
  // The exit code means something only after a normal exit, so both are tested.
  if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
    return failed(QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(ffmpeg.readAllStandardError()));
  }
  const QByteArray pixels = ffmpeg.readAllStandardOutput();
  // Three bytes a pixel without padding: 1920 by 1080 must give 6220800.
  if (pixels.size() != qsizetype(size.width()) * size.height() * 3) {
    return failed(QStringLiteral("ffmpeg gave %1 bytes").arg(pixels.size()));
  }
  QImage image(size, QImage::Format_RGB888);
  // Copied row by row because QImage pads its lines to four bytes: a width of 5 is 15 bytes from
  // ffmpeg but 16 in the image.
  for (int y = 0; y < size.height(); ++y) {
    std::copy_n(pixels.constData() + qsizetype(y) * size.width() * 3, size.width() * 3,
                reinterpret_cast<char*>(image.scanLine(y)));
  }
  return image;
}

QString colorspaceFilterToBt709(const QString& primaries, const QString& transfer, const QString& matrix,
                                const QString& transferOut) {
  // The limited-range BT.709 that leaves this filter is what the scale step of
  // ffmpegConvertedFrame expects when its matrix is "bt709".
  return QStringLiteral(
             "colorspace=iprimaries=%1:itrc=%2:ispace=%3:irange=tv:primaries=bt709:trc=%4:space=bt709:range=tv:"
             "format=yuv444p12:fast=0")
      .arg(primaries, transfer, matrix, transferOut);
}

QImage ffmpegDisplayP3ToBt709(const QString& path, QSize size, double seconds, QString* failure) {
  const QString filter = colorspaceFilterToBt709(QStringLiteral("smpte432"), QStringLiteral("bt709"),
                                                 QStringLiteral("bt709"), QStringLiteral("bt709"));
  // Converting a null image gives a null image, so a failure passes through unchanged.
  return ffmpegConvertedFrame(path, filter, QStringLiteral("bt709"), size, seconds, failure)
      .convertToFormat(QImage::Format_RGB32);
}

QList<QImage> ffmpegMovieFrames(const QString& path, QSize size, int mostFrames, QString* failure) {
  const auto failed = [failure](const QString& why) {
    if (failure) *failure = why;
    return QList<QImage>();
  };
  const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  if (program.isEmpty()) return failed(QStringLiteral("no ffmpeg program"));
  // Also keeps frameBytes above zero, which the division and the loop over frames below rely on.
  if (size.isEmpty() || mostFrames <= 0) return failed(QStringLiteral("nothing to read"));
  const qsizetype frameBytes = qsizetype(size.width()) * size.height() * 3;
  QProcess ffmpeg;
  // One frame more than allowed is asked for, so that a movie longer than that is told apart from one as long.
  ffmpeg.start(program,
               {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-fps_mode"),
                QStringLiteral("passthrough"), QStringLiteral("-frames:v"), QString::number(mostFrames + 1),
                QStringLiteral("-vf"), QStringLiteral("scale=flags=accurate_rnd+full_chroma_int+bitexact,format=rgb24"),
                QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-")});
  QByteArray pixels;
  // With mostFrames at 10 this is 11 frames of bytes. More than that stops the process early,
  // while exactly 11 is refused after it ends.
  const qsizetype most = frameBytes * (qsizetype(mostFrames) + 1);
  QElapsedTimer clock;
  clock.start();
  // Read while it runs: a pipe left unread would stop it once full.
  while (ffmpeg.state() != QProcess::NotRunning || ffmpeg.bytesAvailable() > 0) {
    // The limit covers the whole run, not each read.
    if (clock.elapsed() > 120000) {
      ffmpeg.kill();
      ffmpeg.waitForFinished(5000);
      return failed(QStringLiteral("ffmpeg did not finish"));
    }
    // Waits at most a second at a time, so the clock is looked at again even when ffmpeg writes
    // nothing.
    if (ffmpeg.bytesAvailable() == 0) ffmpeg.waitForReadyRead(1000);
    pixels += ffmpeg.readAllStandardOutput();
    if (pixels.size() > most) {
      ffmpeg.kill();
      ffmpeg.waitForFinished(5000);
      return failed(QStringLiteral("the movie has more than %1 frames").arg(mostFrames));
    }
  }
  ffmpeg.waitForFinished(5000);
  if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
    return failed(QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(ffmpeg.readAllStandardError()));
  }
  // A remainder means that the output is not whole frames of `size`.
  if (pixels.size() % frameBytes != 0) return failed(QStringLiteral("ffmpeg gave %1 bytes").arg(pixels.size()));
  if (pixels.size() / frameBytes > mostFrames) {
    return failed(QStringLiteral("the movie has more than %1 frames").arg(mostFrames));
  }
  QList<QImage> frames;
  for (qsizetype at = 0; at < pixels.size(); at += frameBytes) {
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y) {
      std::copy_n(pixels.constData() + at + qsizetype(y) * size.width() * 3, size.width() * 3,
                  reinterpret_cast<char*>(image.scanLine(y)));
    }
    frames.append(image);
  }
  return frames;
}

}  // namespace vorn::test
