#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace vorn::test {

// The frame of `path` shown at `seconds` as FFmpeg's own program converts it with `filter` (a filter chain that
// leaves limited-range Y'CbCr of the `matrix` named as FFmpeg names it, "bt709" or "bt601", which swscale turns
// into RGB), for the tests that hold a decode to an independent conversion. RGB888 of `size`; null, with the
// reason in `failure`, when ffmpeg is missing, fails or gives another size.
QImage ffmpegConvertedFrame(const QString& path, const QString& filter, const QString& matrix, QSize size,
                            double seconds, QString* failure);

// The colorspace filter taking a stream with these tags to BT.709 primaries and matrix in limited range (the
// transfer `transferOut`), at 12 bits 4:4:4 so that nothing is lost before the RGB: its names are FFmpeg's
// ("smpte432", "bt709", "bt2020-10", ...).
QString colorspaceFilterToBt709(const QString& primaries, const QString& transfer, const QString& matrix,
                                const QString& transferOut);

// The frame at `seconds` of a clip tagged as displayP3ClipOf tags it, as the colorspace filter takes it to BT.709's
// primaries: RGB32 of `size`, null with the reason in `failure` when ffmpeg fails.
QImage ffmpegDisplayP3ToBt709(const QString& path, QSize size, double seconds, QString* failure);

// Every frame of the movie at `path` in order, as FFmpeg's own program decodes it and converts it to RGB by the
// stream's own tags: RGB888 of `size`, at most `mostFrames` of them (a longer movie fails). Empty, with the reason
// in `failure`, when ffmpeg is missing, fails or gives pictures of another size.
QList<QImage> ffmpegMovieFrames(const QString& path, QSize size, int mostFrames, QString* failure);

}  // namespace vorn::test
