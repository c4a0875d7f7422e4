#include "platform/image/SvgDrawing.h"

#include "platform/ProcessKeeps.h"
#include "platform/image/ContainedCss.h"
#include "platform/image/PictureReader.h"

#include <QBuffer>
#include <QIODevice>
#include <QImageReader>
#include <QRegularExpression>
#include <QVarLengthArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <optional>
#include <utility>

#include <zlib.h>

namespace vorn {

namespace {

// What is read of the document, and inflated, at a time.
constexpr qint64 kChunkBytes = 256 * 1024;
// The most of a document's start read for its root element: its prolog (a DTD among it) comes first.
constexpr std::int64_t kMostPrologBytes = std::int64_t(4) << 20;

QString mebibytes(std::int64_t bytes) { return QString::number(bytes >> 20); }

QString endingRefusal() { return QStringLiteral("the drawing's reading was cancelled: the work is ending"); }

// The bytes of a document as XML, from its device's start, inflated where it is gzip-compressed (an .svgz), within
// SvgDrawing::kMostBytes.
class DocumentBytes {
 public:
  explicit DocumentBytes(QIODevice& device) : m_device(device) {}
  ~DocumentBytes() {
    if (m_inflating) inflateEnd(&m_stream);
  }
  DocumentBytes(const DocumentBytes&) = delete;
  DocumentBytes& operator=(const DocumentBytes&) = delete;

  // The next bytes; empty at the end, or on a failure, `error` then set.
  QByteArray next(QString& error) {
    if (m_ended) return {};
    if (!m_started) {
      m_started = true;
      const QByteArray head = m_device.peek(2);
      if (head.size() == 2 && quint8(head[0]) == 0x1f && quint8(head[1]) == 0x8b) {
        // 16 + the largest window: a gzip wrapper around a deflate stream.
        if (inflateInit2(&m_stream, 16 + MAX_WBITS) != Z_OK) {
          error = QStringLiteral("the compressed drawing could not be opened");
          return {};
        }
        m_inflating = true;
      }
    }
    QByteArray out = m_inflating ? inflated(error) : m_device.read(kChunkBytes);
    if (out.isEmpty()) m_ended = true;
    m_total += out.size();
    if (m_total > SvgDrawing::kMostBytes) {
      error = QStringLiteral("the drawing is larger than %1 MiB").arg(mebibytes(SvgDrawing::kMostBytes));
      m_ended = true;
      return {};
    }
    return out;
  }

  std::int64_t total() const { return m_total; }

 private:
  QByteArray inflated(QString& error) {
    if (m_streamEnded) return {};
    QByteArray out(kChunkBytes, Qt::Uninitialized);
    m_stream.next_out = reinterpret_cast<Bytef*>(out.data());
    m_stream.avail_out = uInt(out.size());
    while (m_stream.avail_out > 0) {
      if (m_stream.avail_in == 0) {
        m_input = m_device.read(kChunkBytes);
        if (m_input.isEmpty()) {
          error = QStringLiteral("the compressed drawing is cut short");
          return {};
        }
        m_stream.next_in = reinterpret_cast<Bytef*>(m_input.data());
        m_stream.avail_in = uInt(m_input.size());
      }
      const int status = inflate(&m_stream, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        // What follows the stream, if anything, is not the drawing's.
        m_streamEnded = true;
        break;
      }
      if (status != Z_OK) {
        error = QStringLiteral("the compressed drawing is damaged");
        return {};
      }
    }
    out.resize(out.size() - qsizetype(m_stream.avail_out));
    return out;
  }

  QIODevice& m_device;
  bool m_started = false;
  bool m_ended = false;
  bool m_streamEnded = false;
  bool m_inflating = false;
  z_stream m_stream{};
  QByteArray m_input;
  std::int64_t m_total = 0;
};

bool startsWithNoCase(QStringView text, QLatin1StringView start) { return text.startsWith(start, Qt::CaseInsensitive); }

// CSS's url() and what it names, quoted or not.
const QRegularExpression& cssUrl() {
  static const QRegularExpression pattern(QStringLiteral(R"re(url\(\s*(?:"([^"]*)"|'([^']*)'|([^)]*?))\s*\))re"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

// `text` with every url() of anything but an element of the document (`#id`) made `none`; none when "url(" is still
// spelled in it otherwise than as such a url() (left unclosed, say).
std::optional<QString> withLocalUrlsOnly(QString text) {
  if (!text.contains(QLatin1StringView("url("), Qt::CaseInsensitive)) return text;
  QString out;
  qsizetype from = 0;
  int local = 0;
  QRegularExpressionMatchIterator matches = cssUrl().globalMatch(text);
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    out += QStringView(text).mid(from, match.capturedStart() - from);
    const QString named = match.captured(1) + match.captured(2) + match.captured(3);
    if (named.trimmed().startsWith(QLatin1Char('#'))) {
      out += match.captured();
      ++local;
    } else {
      out += QStringLiteral("none");
    }
    from = match.capturedEnd();
  }
  out += QStringView(text).mid(from);
  if (out.count(QLatin1StringView("url("), Qt::CaseInsensitive) != local) return std::nullopt;
  return out;
}

// A data: address's picture as Qt may be given it: a bitmap Qt's readers read (no drawing, which could name files in
// turn) whose pixels fit what is left of `budget`, in one form that Qt reads as this pass did (Qt decodes the base64
// after an address's last "base64,"); none otherwise.
std::optional<QString> containedPicture(QStringView address, std::int64_t& budget) {
  if (!startsWithNoCase(address, QLatin1StringView("data:"))) return std::nullopt;
  const qsizetype comma = address.indexOf(QLatin1Char(','));
  if (comma < 0 || !address.first(comma).endsWith(QLatin1StringView(";base64"), Qt::CaseInsensitive)) {
    return std::nullopt;
  }
  QByteArray bytes = QByteArray::fromBase64(address.sliced(comma + 1).toLatin1());
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer);
  const QByteArray format = reader.format();
  if (format.isEmpty() || SvgDrawing::isSvgFormat(format)) return std::nullopt;
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return std::nullopt;
  const std::int64_t pixels = PictureReader::decodedBytes(size, QImage::Format_ARGB32);
  if (pixels > budget) return std::nullopt;
  budget -= pixels;
  buffer.close();
  return QStringLiteral("data:image/%1;base64,").arg(QString::fromLatin1(format)) +
         QString::fromLatin1(bytes.toBase64());
}

// One streaming pass over a document: what it holds written to `out` as Qt may be given it (see SvgDrawing), or only
// checked where there is no `out`; to the document's end, or its root element's start tag alone (`rootOnly`).
class ContainingPass {
 public:
  ContainingPass(QIODevice* out, bool rootOnly) : m_rootOnly(rootOnly) {
    if (out) m_writer.emplace(out);
  }

  bool run(DocumentBytes& bytes, QString& error) {
    for (;;) {
      const QXmlStreamReader::TokenType token = m_reader.readNext();
      if (token == QXmlStreamReader::Invalid) {
        if (m_reader.error() != QXmlStreamReader::PrematureEndOfDocumentError) return refused(error);
        if (processkeeps::workIsEnding()) {
          error = endingRefusal();
          return false;
        }
        QString failure;
        const QByteArray more = bytes.next(failure);
        if (!failure.isEmpty()) {
          error = failure;
          return false;
        }
        if (more.isEmpty()) {
          if (m_rootClosed) return finished();
          error =
              m_rootSeen ? QStringLiteral("the drawing is cut short") : QStringLiteral("the file holds no SVG drawing");
          return false;
        }
        if (m_rootOnly && !m_rootSeen && bytes.total() > kMostPrologBytes) {
          error =
              QStringLiteral("no drawing begins within the document's first %1 MiB").arg(mebibytes(kMostPrologBytes));
          return false;
        }
        m_reader.addData(more);
        continue;
      }
      switch (token) {
        case QXmlStreamReader::StartDocument:
          if (m_writer) m_writer->writeStartDocument();
          break;
        case QXmlStreamReader::StartElement:
          if (!startElement(error)) return false;
          if (m_rootOnly) {
            if (m_writer) m_writer->writeEndElement();
            return finished();
          }
          break;
        case QXmlStreamReader::EndElement:
          endElement();
          break;
        case QXmlStreamReader::Characters:
          characters();
          break;
        case QXmlStreamReader::EndDocument:
          return finished();
        default:
          // The DTD (its entities are expanded as they are read, its attribute defaults are the elements' own
          // attributes), comments, processing instructions (xml-stylesheet among them) and references to entities
          // declared elsewhere are left out.
          break;
      }
      // What the document holds once its entities are expanded, counted in characters of text and attribute values.
      if (m_held > std::min(SvgDrawing::kMostBytes, bytes.total() + SvgDrawing::kMostEntityBytes)) {
        error = QStringLiteral("the drawing grows past its bound as its entities expand");
        return false;
      }
    }
  }

 private:
  bool refused(QString& error) const {
    error = QStringLiteral("the drawing is not well-formed (line %1: %2)")
                .arg(m_reader.lineNumber())
                .arg(m_reader.errorString());
    return false;
  }

  bool finished() {
    if (!m_writer) return true;
    m_writer->writeEndDocument();
    return !m_writer->hasError();
  }

  bool startElement(QString& error) {
    ++m_depth;
    if (m_depth > SvgDrawing::kMostDepth) {
      error = QStringLiteral("the drawing nests deeper than %1 elements").arg(SvgDrawing::kMostDepth);
      return false;
    }
    if (m_skippedFrom > 0) return true;
    const QStringView name = m_reader.name();
    if (m_depth == 1) {
      m_rootSeen = true;
      if (name != QLatin1StringView("svg")) {
        error = QStringLiteral("the file holds no SVG drawing (its root is <%1>)").arg(name.toString());
        return false;
      }
    }
    const bool image = name == QLatin1StringView("image");
    const QXmlStreamAttributes attributes = m_reader.attributes();
    // Each attribute as it is kept, with the value it is kept with where that is not its own; left out otherwise.
    QVarLengthArray<std::pair<const QXmlStreamAttribute*, std::optional<QString>>, 16> kept;
    for (const QXmlStreamAttribute& attribute : attributes) {
      const QStringView local = attribute.name();
      const QStringView value = attribute.value();
      m_held += value.size();
      if (local == QLatin1StringView("base") && attribute.prefix() == QLatin1StringView("xml")) continue;
      if (local == QLatin1StringView("href")) {
        const QStringView named = value.trimmed();
        if (image) {
          // Qt reads an <image>'s every href but a data: address as a file's path, a fragment's too.
          std::optional<QString> picture = containedPicture(named, m_pictureBudget);
          if (!picture) {
            m_skippedFrom = m_depth;
            return true;
          }
          kept.append({&attribute, std::move(picture)});
        } else if (named.startsWith(QLatin1Char('#'))) {
          kept.append({&attribute, std::nullopt});
        }
        continue;
      }
      if (local == QLatin1StringView("style")) {
        if (std::optional<QString> css = ContainedCss::of(value)) kept.append({&attribute, std::move(css)});
        continue;
      }
      if (!value.contains(QLatin1StringView("url("), Qt::CaseInsensitive)) {
        kept.append({&attribute, std::nullopt});
      } else if (std::optional<QString> neutral = withLocalUrlsOnly(value.toString())) {
        kept.append({&attribute, std::move(neutral)});
      }
    }
    if (name == QLatin1StringView("style")) {
      m_styleFrom = m_depth;
      m_style.clear();
    }
    if (!m_writer) return true;
    m_writer->writeStartElement(m_reader.qualifiedName().toString());
    for (const QXmlStreamNamespaceDeclaration& declaration : m_reader.namespaceDeclarations()) {
      const QString prefix = declaration.prefix().toString();
      m_writer->writeAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
                               declaration.namespaceUri().toString());
    }
    for (const auto& [attribute, value] : kept) {
      m_writer->writeAttribute(attribute->qualifiedName().toString(), value ? *value : attribute->value().toString());
    }
    return true;
  }

  void endElement() {
    const int depth = m_depth--;
    if (m_skippedFrom > 0) {
      if (depth == m_skippedFrom) m_skippedFrom = 0;
      return;
    }
    if (depth == m_styleFrom) {
      m_styleFrom = 0;
      const std::optional<QString> css = ContainedCss::of(m_style);
      if (m_writer && css && !css->contains(QLatin1StringView("]]>"))) m_writer->writeCDATA(*css);
    }
    if (m_writer) m_writer->writeEndElement();
    if (depth == 1) m_rootClosed = true;
  }

  void characters() {
    if (m_skippedFrom > 0 || m_depth == 0) return;
    const QStringView text = m_reader.text();
    m_held += text.size();
    if (m_styleFrom > 0) {
      m_style += text;
      return;
    }
    if (!m_writer) return;
    if (m_reader.isCDATA() && !text.contains(QLatin1StringView("]]>"))) {
      m_writer->writeCDATA(text.toString());
    } else {
      m_writer->writeCharacters(text.toString());
    }
  }

  QXmlStreamReader m_reader;
  std::optional<QXmlStreamWriter> m_writer;
  const bool m_rootOnly;
  int m_depth = 0;
  bool m_rootSeen = false;
  bool m_rootClosed = false;
  // The depth of an element left out with all it holds, 0 for none.
  int m_skippedFrom = 0;
  // The depth of the style sheet being read, 0 for none, and its text so far.
  int m_styleFrom = 0;
  QString m_style;
  // The characters of text and attribute values read so far.
  std::int64_t m_held = 0;
  // What the pixels of the document's data: pictures may take, all together.
  std::int64_t m_pictureBudget = PictureReader::allocationLimitBytes();
};

// `document` passed through to `out`, or only checked where there is none.
bool passed(const QByteArray& document, QIODevice* out, QString& error) {
  QByteArray held = document;
  QBuffer in(&held);
  if (!in.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("the drawing could not be read");
    return false;
  }
  DocumentBytes bytes(in);
  return ContainingPass(out, false).run(bytes, error);
}

}  // namespace

bool SvgDrawing::isSvgFormat(const QByteArray& qtFormat) {
  return qtFormat.compare("svg", Qt::CaseInsensitive) == 0 || qtFormat.compare("svgz", Qt::CaseInsensitive) == 0;
}

QSize SvgDrawing::declaredSize(QIODevice& device, QString& error) {
  if (!device.isOpen() || device.isSequential()) {
    error = QStringLiteral("the drawing's source cannot be read from its start");
    return {};
  }
  const qint64 start = device.pos();
  QByteArray root;
  bool read = false;
  if (device.seek(0)) {
    QBuffer out(&root);
    out.open(QIODevice::WriteOnly);
    DocumentBytes bytes(device);
    read = ContainingPass(&out, true).run(bytes, error);
  } else {
    error = QStringLiteral("the drawing's source cannot be read from its start");
  }
  device.seek(start);
  if (!read) return {};
  QBuffer drawing(&root);
  drawing.open(QIODevice::ReadOnly);
  QImageReader reader(&drawing, "svg");
  const QSize size = reader.size();
  if (!size.isValid()) error = QStringLiteral("the drawing declares no size it can be drawn at");
  return size;
}

std::optional<QByteArray> SvgDrawing::documentOf(QIODevice& device, QString& error) {
  if (!device.isOpen() || device.isSequential()) {
    error = QStringLiteral("the drawing's source cannot be read from its start");
    return std::nullopt;
  }
  if (device.size() > kMostBytes) {
    error = QStringLiteral("the drawing is larger than %1 MiB").arg(mebibytes(kMostBytes));
    return std::nullopt;
  }
  const qint64 start = device.pos();
  std::optional<QByteArray> document;
  if (device.seek(0)) document = device.read(kMostBytes);
  device.seek(start);
  if (!document) error = QStringLiteral("the drawing's source cannot be read from its start");
  return document;
}

bool SvgDrawing::isWhole(const QByteArray& document, QString& error) { return passed(document, nullptr, error); }

std::optional<QByteArray> SvgDrawing::contained(const QByteArray& document, QString& error) {
  QByteArray contained;
  QBuffer out(&contained);
  out.open(QIODevice::WriteOnly);
  if (!passed(document, &out, error)) return std::nullopt;
  out.close();
  return contained;
}

QImage SvgDrawing::drawn(const QByteArray& document, const QSize& size, QString& error) {
  std::optional<QByteArray> drawing = contained(document, error);
  if (!drawing) return {};
  QBuffer in(&*drawing);
  in.open(QIODevice::ReadOnly);
  QImageReader reader(&in, "svg");
  if (size.isValid() && !size.isEmpty()) reader.setScaledSize(size);
  QImage picture = reader.read();
  if (picture.isNull()) error = reader.errorString();
  return picture;
}

QSize SvgDrawing::drawnSize(const QByteArray& document, QString& error) {
  std::optional<QByteArray> drawing = contained(document, error);
  if (!drawing) return {};
  QBuffer in(&*drawing);
  in.open(QIODevice::ReadOnly);
  QImageReader reader(&in, "svg");
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) error = QStringLiteral("the drawing has no size it can be drawn at");
  return size;
}

}  // namespace vorn
