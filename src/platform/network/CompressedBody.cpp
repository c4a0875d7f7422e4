/*
 * Drives zlib's inflate over a body that arrives in pieces. The inflater's state, the byte totals
 * and the ended flag live across calls to feed(), so a piece may stop anywhere, even inside a
 * header. Each call loops until its input is consumed, and the first recorded problem makes every
 * later call answer corrupt.
 */
#include "platform/network/CompressedBody.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace vorn {

namespace {
constexpr qsizetype kInflateStep = 64 * 1024;
}  // namespace

struct CompressedBody::Stream {
  z_stream z{};
  bool ready = false;
  ~Stream() {
    // inflateEnd() is only for a stream that inflateInit2() set up.
    if (ready) inflateEnd(&z);
  }
};

CompressedBody::CompressedBody() : m_stream(std::make_unique<Stream>()) {
  // 15 window bits, and 32 more to read either a gzip or a zlib header.
  m_stream->ready = inflateInit2(&m_stream->z, 15 + 32) == Z_OK;
}

CompressedBody::~CompressedBody() = default;

std::unique_ptr<CompressedBody> CompressedBody::forEncoding(QByteArrayView contentEncoding) {
  const QByteArray coding = contentEncoding.toByteArray().trimmed().toLower();
  if (coding != "gzip" && coding != "x-gzip" && coding != "deflate") return nullptr;
  return std::unique_ptr<CompressedBody>(new CompressedBody());
}

CompressedBody::Outcome CompressedBody::feed(QByteArrayView input, QByteArray& output, qint64 maxOutput) {
  if (!m_problem.isEmpty()) return Outcome::corrupt;
  if (!m_stream->ready) {
    m_problem = QStringLiteral("The compressed answer could not be read");
    return Outcome::corrupt;
  }
  z_stream& z = m_stream->z;
  qsizetype at = 0;
  while (at < input.size()) {
    // A stream that has ended and is followed by more is the next member of the body.
    if (m_ended) {
      if (inflateReset(&z) != Z_OK) {
        m_problem = QStringLiteral("The compressed answer could not be read");
        return Outcome::corrupt;
      }
      m_ended = false;
    }
    // avail_in is a 32-bit count on the usual platforms, so larger input goes in over several
    // rounds.
    const qsizetype chunk = std::min<qsizetype>(input.size() - at, std::numeric_limits<uInt>::max());
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + at));
    z.avail_in = static_cast<uInt>(chunk);
    int status = Z_OK;
    // On until the input is used up and nothing more waits inside the inflater (a full output step may leave some).
    for (;;) {
      const qsizetype before = output.size();
      // Grown by a full step for inflate to write into, then trimmed to what it made, so output
      // keeps its earlier content.
      output.resize(before + kInflateStep);
      z.next_out = reinterpret_cast<Bytef*>(output.data() + before);
      z.avail_out = static_cast<uInt>(kInflateStep);
      status = inflate(&z, Z_NO_FLUSH);
      const qsizetype made = kInflateStep - static_cast<qsizetype>(z.avail_out);
      output.resize(before + made);
      m_output += made;
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        m_problem = QStringLiteral("The compressed answer is damaged (%1)").arg(QString::fromLatin1(z.msg ? z.msg : "?"));
        return Outcome::corrupt;
      }
      if (m_output > maxOutput) return Outcome::tooLong;
      const qint64 consumed = m_input + (chunk - static_cast<qsizetype>(z.avail_in));
      // At 11 MiB out, 200 KiB consumed allows only about 7.8 MiB and fails, while 300 KiB allows
      // about 11.7 MiB and passes. The max() keeps the product above zero before any input counts
      // as consumed.
      if (m_output > kBombCheckBytes && m_output > kBombRatio * std::max<qint64>(consumed, 1)) {
        m_problem = QStringLiteral("The compressed answer expands more than %1 times").arg(kBombRatio);
        return Outcome::corrupt;
      }
      if (status == Z_STREAM_END) break;
      // Space left in the output means inflate held nothing back; a full step with no input left
      // needs another round.
      if (z.avail_in == 0 && z.avail_out != 0) break;
      if (status == Z_BUF_ERROR && made == 0) break;
    }
    const qsizetype used = chunk - static_cast<qsizetype>(z.avail_in);
    m_input += used;
    at += used;
    if (status == Z_STREAM_END) {
      m_ended = true;
    } else if (used == 0) {
      // No input taken and no end reached: going on would repeat this round forever.
      m_problem = QStringLiteral("The compressed answer could not be read");
      return Outcome::corrupt;
    }
  }
  return Outcome::ok;
}

bool CompressedBody::isComplete() const { return m_problem.isEmpty() && (m_input == 0 || m_ended); }

}  // namespace vorn
