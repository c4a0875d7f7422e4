#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

namespace vorn::test {

// The bytes of a PNG whose header gives `size` (RGBA at `bitDepth`, 8 or 16, bits a channel) but which holds almost
// no picture: it reads as a picture of that size until it is decoded, without a test having to make one that large.
QByteArray pngHeaderOfSize(QSize size, int bitDepth = 8);

// Cuts the file to `percent` of its length; false when it cannot. A movie written with its index last
// loses the index, as a copy cut short does.
bool cutFileTo(const QString& path, int percent);

// Rewrites the data references of the QuickTime or MP4 movie at `path` (its dref boxes' `url ` entries, which say its
// samples are in the movie itself) to name another file that holds them, as a reference movie's do; false when it
// holds none, keeps its index before its samples, or cannot be written.
bool referToAnotherFile(const QString& path);

}  // namespace vorn::test
