#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace vorn {

// Inflates an answer body sent gzip- or zlib-compressed (Content-Encoding "gzip", "x-gzip" or "deflate") as its
// bytes come, so that a body that ends before its compressed stream does is told apart from a whole one: the URL
// session asks for compressed answers itself and decodes them here rather than letting the network layer hand
// over whatever it had inflated when the bytes stopped. It also refuses what expands like a bomb. Used by
// URLSession's data and download exchanges only.
class CompressedBody {
 public:
  enum class Outcome { ok, tooLong, corrupt };

  // Once this much has come out, a body expanding more than kBombRatio times its compressed size is a bomb.
  static constexpr qint64 kBombCheckBytes = 10 * 1024 * 1024;
  static constexpr qint64 kBombRatio = 40;

  // The decoder for the answer's Content-Encoding; none when it is not compressed (or in a coding not decoded here,
  // which the body then keeps as sent).
  static std::unique_ptr<CompressedBody> forEncoding(QByteArrayView contentEncoding);

  ~CompressedBody();
  CompressedBody(const CompressedBody&) = delete;
  CompressedBody& operator=(const CompressedBody&) = delete;

  // Inflates `input` onto `output`; tooLong once more than `maxOutput` bytes would have come out in all (what came
  // beyond is dropped), corrupt for data that is not of the coding or expands like a bomb.
  Outcome feed(QByteArrayView input, QByteArray& output, qint64 maxOutput);
  // Whether the body is whole: nothing came at all, or the last compressed stream reached its end.
  bool isComplete() const;
  // Why the body failed, for the failure's description.
  const QString& problem() const { return m_problem; }

 private:
  struct Stream;
  CompressedBody();

  std::unique_ptr<Stream> m_stream;
  qint64 m_input = 0;
  qint64 m_output = 0;
  bool m_ended = false;
  QString m_problem;
};

}  // namespace vorn
