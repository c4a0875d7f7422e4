#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace vorn::test {

// A large HEIF picture as cameras and phones lay one out: a grid of `columns` by `rows` HEVC tiles shown at `shown`
// (at most the tiles' whole), every tile coded from `tile` (8-bit, encoded once with libheif) and every tile item
// naming the same coded bytes, so that a file of a megabyte at most decodes as slowly as one of a hundred (libheif
// decodes each tile of a grid on its own). Empty, with `error` set, when it cannot be made.
QByteArray testHeifGrid(const QImage& tile, int columns, int rows, QSize shown, QString& error);

// A tile that codes to many bytes and so decodes slowly, as a detailed photograph's does: noise of a fixed seed.
QImage detailedHeifTile(int side);

}  // namespace vorn::test
