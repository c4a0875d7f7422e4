#pragma once

#include <QByteArray>

#include <zlib.h>

namespace vorn::bench {

// zlib's own gzip stream over `bytes` at the default level: the floor the benchmarks weigh our gzip member against.
inline QByteArray zlibGzip(const QByteArray& bytes) {
  z_stream deflating{};
  deflateInit2(&deflating, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  QByteArray packed(static_cast<qsizetype>(deflateBound(&deflating, static_cast<uLong>(bytes.size()))),
                    Qt::Uninitialized);
  deflating.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  deflating.avail_in = static_cast<uInt>(bytes.size());
  deflating.next_out = reinterpret_cast<Bytef*>(packed.data());
  deflating.avail_out = static_cast<uInt>(packed.size());
  deflate(&deflating, Z_FINISH);
  packed.resize(static_cast<qsizetype>(deflating.total_out));
  deflateEnd(&deflating);
  return packed;
}

}  // namespace vorn::bench
