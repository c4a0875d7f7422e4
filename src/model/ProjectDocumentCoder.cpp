#include "model/ProjectDocumentCoder.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace vorn {

namespace {

// Indented JSON text with two spaces per level and members in sorted order (QJsonObject keeps its keys
// sorted). Written here rather than with QJsonDocument because documents of tens of thousands of clips
// are written on every save, and this writer is several times faster and gives smaller text.
class IndentedJsonWriter {
 public:
  explicit IndentedJsonWriter(std::string& out) : m_out(out) {}

  void write(const QJsonValue& value, int depth) {
    switch (value.type()) {
      case QJsonValue::Null:
      case QJsonValue::Undefined:
        m_out += "null";
        break;
      case QJsonValue::Bool:
        m_out += value.toBool() ? "true" : "false";
        break;
      case QJsonValue::Double:
        writeNumber(value);
        break;
      case QJsonValue::String:
        writeString(value.toString());
        break;
      case QJsonValue::Array:
        writeArray(value.toArray(), depth);
        break;
      case QJsonValue::Object:
        writeObject(value.toObject(), depth);
        break;
    }
  }

  void writeObject(const QJsonObject& object, int depth) {
    if (object.isEmpty()) {
      m_out += "{}";
      return;
    }
    m_out += "{\n";
    bool first = true;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
      if (!first) m_out += ",\n";
      first = false;
      indent(depth + 1);
      writeString(it.key());
      m_out += ": ";
      write(it.value(), depth + 1);
    }
    m_out += '\n';
    indent(depth);
    m_out += '}';
  }

  void writeArray(const QJsonArray& array, int depth) {
    if (array.isEmpty()) {
      m_out += "[]";
      return;
    }
    m_out += "[\n";
    bool first = true;
    for (const QJsonValue& element : array) {
      if (!first) m_out += ",\n";
      first = false;
      indent(depth + 1);
      write(element, depth + 1);
    }
    m_out += '\n';
    indent(depth);
    m_out += ']';
  }

  void indent(int depth) { m_out.append(static_cast<std::size_t>(2 * depth), ' '); }

  void writeNumber(const QJsonValue& value) {
    // Whole numbers that came in as integers keep their exact 64-bit value.
    const qint64 whole = value.toInteger(0);
    if (whole == value.toInteger(1)) {
      const double d = value.toDouble();
      if (static_cast<double>(whole) == d || std::abs(d) >= 9007199254740992.0) {
        m_out += std::to_string(whole);
        return;
      }
    }
    const double d = value.toDouble();
    // Non-finite numbers never reach here: the record writers refuse them.
    m_out += std::isfinite(d) ? QByteArray::number(d, 'g', QLocale::FloatingPointShortest).toStdString()
                              : std::string("null");
  }

  void writeString(const QString& text) {
    static const char kHex[] = "0123456789abcdef";
    m_out += '"';
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    // Most texts (keys, UUIDs, dates, names) are plain ASCII without escapes: copy them in one go.
    qsizetype plain = 0;
    while (plain < size && data[plain] >= 0x20 && data[plain] < 0x80 && data[plain] != u'"' && data[plain] != u'\\') {
      ++plain;
    }
    const std::size_t at = m_out.size();
    m_out.resize(at + static_cast<std::size_t>(plain));
    for (qsizetype i = 0; i < plain; ++i) m_out[at + static_cast<std::size_t>(i)] = static_cast<char>(data[i]);
    for (qsizetype i = plain; i < size; ++i) {
      const char16_t c = data[i];
      if (c < 0x80) {
        switch (c) {
          case u'"':
            m_out += "\\\"";
            break;
          case u'\\':
            m_out += "\\\\";
            break;
          case u'\n':
            m_out += "\\n";
            break;
          case u'\r':
            m_out += "\\r";
            break;
          case u'\t':
            m_out += "\\t";
            break;
          case u'\b':
            m_out += "\\b";
            break;
          case u'\f':
            m_out += "\\f";
            break;
          default:
            if (c < 0x20) {
              const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
              m_out.append(escape, 6);
            } else {
              m_out += static_cast<char>(c);
            }
        }
      } else if (c < 0x800) {
        m_out += static_cast<char>(0xC0 | (c >> 6));
        m_out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1])) {
        const char32_t u = QChar::surrogateToUcs4(c, data[i + 1]);
        ++i;
        m_out += static_cast<char>(0xF0 | (u >> 18));
        m_out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        m_out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        m_out += static_cast<char>(0x80 | (u & 0x3F));
      } else if (QChar::isSurrogate(c)) {
        // A lone surrogate has no UTF-8 form; the escape keeps it intact for the reader.
        const char escape[] = {'\\', 'u', kHex[c >> 12], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
        m_out.append(escape, 6);
      } else {
        m_out += static_cast<char>(0xE0 | (c >> 12));
        m_out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        m_out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    m_out += '"';
  }

 private:
  std::string& m_out;
};

// Containers holding at least this many values (counted three levels deep) are written on several
// threads: a project of thousands of clips and cards is written in a fraction of the time.
constexpr qsizetype kParallelTextWeight = 4096;
// How many levels below the top are split across threads (the document, the timeline, its tracks).
constexpr int kParallelTextLevels = 3;

qsizetype weight(const QJsonValue& value, int levels) {
  if (levels < 0) return 0;
  qsizetype total = 0;
  if (value.isArray()) {
    const QJsonArray array = value.toArray();
    total += array.size();
    if (levels > 0) {
      for (const QJsonValue& element : array) total += weight(element, levels - 1);
    }
  } else if (value.isObject() && levels > 0) {
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) total += weight(it.value(), levels - 1);
  }
  return total;
}

std::string textOf(const QJsonValue& value, int depth, int splitLevels) {
  std::string out;
  IndentedJsonWriter writer(out);
  const bool split = splitLevels > 0 && (value.isArray() || value.isObject()) &&
                     weight(value, kParallelTextLevels) >= kParallelTextWeight;
  if (!split) {
    writer.write(value, depth);
    return out;
  }
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    std::vector<QString> keys;
    std::vector<std::future<std::string>> parts;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
      keys.push_back(it.key());
      const bool heavy = weight(it.value(), kParallelTextLevels) >= kParallelTextWeight / 8;
      parts.push_back(
          std::async(heavy ? std::launch::async : std::launch::deferred,
                     [member = it.value(), depth, splitLevels] { return textOf(member, depth + 1, splitLevels - 1); }));
    }
    out += "{\n";
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i > 0) out += ",\n";
      writer.indent(depth + 1);
      writer.writeString(keys[i]);
      out += ": ";
      out += parts[i].get();
    }
    out += '\n';
    writer.indent(depth);
    out += '}';
    return out;
  }
  // An array: its elements in a few contiguous chunks, one thread each.
  const QJsonArray array = value.toArray();
  const qsizetype size = array.size();
  const qsizetype chunks = std::clamp<qsizetype>(static_cast<qsizetype>(std::thread::hardware_concurrency()), 1, size);
  std::vector<std::future<std::string>> parts;
  for (qsizetype chunk = 0; chunk < chunks; ++chunk) {
    const qsizetype from = size * chunk / chunks;
    const qsizetype to = size * (chunk + 1) / chunks;
    parts.push_back(std::async(std::launch::async, [&array, from, to, depth] {
      std::string text;
      IndentedJsonWriter chunkWriter(text);
      for (qsizetype i = from; i < to; ++i) {
        if (i > from) text += ",\n";
        chunkWriter.indent(depth + 1);
        chunkWriter.write(array.at(i), depth + 1);
      }
      return text;
    }));
  }
  out += "[\n";
  bool first = true;
  for (std::future<std::string>& part : parts) {
    std::string text = part.get();
    if (text.empty()) continue;
    if (!first) out += ",\n";
    first = false;
    out += text;
  }
  out += '\n';
  writer.indent(depth);
  out += ']';
  return out;
}

}  // namespace

QByteArray ProjectDocumentEncoder::indentedText(const QJsonValue& value) {
  std::string out = textOf(value, 0, kParallelTextLevels);
  out += '\n';
  return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

const ProjectDocumentEncoder& projectDocumentEncoder() {
  static const ProjectDocumentEncoder encoder;
  return encoder;
}

const ProjectDocumentDecoder& projectDocumentDecoder() {
  static const ProjectDocumentDecoder decoder;
  return decoder;
}

}  // namespace vorn
