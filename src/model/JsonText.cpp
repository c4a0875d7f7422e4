#include "model/JsonText.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace vorn {

namespace {

// Every whole number of this size or more is a double exactly.
constexpr double kExactIntegers = 9007199254740992.0;
// Whole doubles below this size are written as integers.
constexpr double kInt64Range = 9223372036854775808.0;
// Runs of elements written on other threads at least this long are kept as pieces of the text, not copied.
constexpr std::size_t kPieceMinimum = 64 * 1024;

// JSON text with members in sorted order (QJsonObject keeps its keys sorted), compact or indented by two
// spaces per level. Written here rather than with QJsonDocument because documents of tens of thousands of
// clips are written on every save and every undo step, and this writer is several times faster and gives
// smaller text.
class JsonWriter {
 public:
  JsonWriter(std::string& out, const JsonTextStyle& style) : m_out(out), m_style(style) {}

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
    open('{');
    bool first = true;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
      if (!first) separate();
      first = false;
      indent(depth + 1);
      writeString(it.key());
      m_out += m_style.indented ? ": " : ":";
      write(it.value(), depth + 1);
    }
    close('}', depth);
  }

  void writeArray(const QJsonArray& array, int depth) {
    if (array.isEmpty()) {
      m_out += "[]";
      return;
    }
    open('[');
    bool first = true;
    for (const QJsonValue& element : array) {
      if (!first) separate();
      first = false;
      indent(depth + 1);
      write(element, depth + 1);
    }
    close(']', depth);
  }

  void open(char bracket) {
    m_out += bracket;
    if (m_style.indented) m_out += '\n';
  }
  void close(char bracket, int depth) {
    if (m_style.indented) m_out += '\n';
    indent(depth);
    m_out += bracket;
  }
  void separate() { m_out += m_style.indented ? ",\n" : ","; }
  void indent(int depth) {
    if (m_style.indented) m_out.append(static_cast<std::size_t>(2 * depth), ' ');
  }

  void writeNumber(const QJsonValue& value) {
    // Whole numbers that came in as integers keep their exact 64-bit value.
    const qint64 whole = value.toInteger(0);
    const double d = value.toDouble();
    if (whole == value.toInteger(1) && (static_cast<double>(whole) == d || std::abs(d) >= kExactIntegers)) {
      appendJsonInteger(m_out, whole);
      return;
    }
    appendJsonNumber(m_out, d);
  }

  void writeString(const QString& text) { appendJsonString(m_out, text, m_style.escapesSlashes); }

 private:
  std::string& m_out;
  JsonTextStyle m_style;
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

std::string textOf(const QJsonValue& value, int depth, int splitLevels, const JsonTextStyle& style) {
  std::string out;
  JsonWriter writer(out, style);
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
      parts.push_back(std::async(heavy ? std::launch::async : std::launch::deferred,
                                 [member = it.value(), depth, splitLevels, &style] {
                                   return textOf(member, depth + 1, splitLevels - 1, style);
                                 }));
    }
    writer.open('{');
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i > 0) writer.separate();
      writer.indent(depth + 1);
      writer.writeString(keys[i]);
      out += style.indented ? ": " : ":";
      out += parts[i].get();
    }
    writer.close('}', depth);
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
    parts.push_back(std::async(std::launch::async, [&array, from, to, depth, &style] {
      std::string text;
      JsonWriter chunkWriter(text, style);
      for (qsizetype i = from; i < to; ++i) {
        if (i > from) chunkWriter.separate();
        chunkWriter.indent(depth + 1);
        chunkWriter.write(array.at(i), depth + 1);
      }
      return text;
    }));
  }
  writer.open('[');
  bool first = true;
  for (std::future<std::string>& part : parts) {
    std::string text = part.get();
    if (text.empty()) continue;
    if (!first) writer.separate();
    first = false;
    out += text;
  }
  writer.close(']', depth);
  return out;
}

}  // namespace

namespace {

// Which ASCII characters a string holds as they are, for each of the two ways of writing "/".
struct PlainCharacters {
  bool plain[2][128] = {};
  constexpr PlainCharacters() {
    for (int escapesSlashes = 0; escapesSlashes < 2; ++escapesSlashes) {
      for (int c = 0x20; c < 0x80; ++c)
        plain[escapesSlashes][c] = c != '"' && c != '\\' && !(escapesSlashes && c == '/');
    }
  }
};
constexpr PlainCharacters kPlainCharacters;

}  // namespace

void appendJsonString(std::string& out, QStringView text, bool escapesSlashes) {
  static const char kHex[] = "0123456789abcdef";
  const char16_t* data = text.utf16();
  const qsizetype size = text.size();
  const bool* plainTable = kPlainCharacters.plain[escapesSlashes ? 1 : 0];
  // Most texts (keys, UUIDs, dates, names) are plain ASCII without escapes: they are copied in one pass into room
  // made for them with both quotes, and the room is cut back where the first character that is not plain stands.
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(size) + 2);
  char* room = out.data() + at;
  *room++ = '"';
  qsizetype plain = 0;
  for (; plain < size; ++plain) {
    const char16_t c = data[plain];
    if (c >= 0x80 || !plainTable[c]) break;
    room[plain] = static_cast<char>(c);
  }
  if (plain == size) {
    room[size] = '"';
    return;
  }
  out.resize(at + 1 + static_cast<std::size_t>(plain));
  for (qsizetype i = plain; i < size; ++i) {
    const char16_t c = data[i];
    if (c < 0x80) {
      switch (c) {
        case u'"':
          out += "\\\"";
          break;
        case u'\\':
          out += "\\\\";
          break;
        case u'/':
          out += escapesSlashes ? "\\/" : "/";
          break;
        case u'\n':
          out += "\\n";
          break;
        case u'\r':
          out += "\\r";
          break;
        case u'\t':
          out += "\\t";
          break;
        case u'\b':
          out += "\\b";
          break;
        case u'\f':
          out += "\\f";
          break;
        default:
          if (c < 0x20) {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, 6);
          } else {
            out += static_cast<char>(c);
          }
      }
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1])) {
      const char32_t u = QChar::surrogateToUcs4(c, data[i + 1]);
      ++i;
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (QChar::isSurrogate(c)) {
      // A lone surrogate has no UTF-8 form; the escape keeps it intact for the reader.
      const char escape[] = {'\\', 'u', kHex[c >> 12], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
      out.append(escape, 6);
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out += '"';
}

namespace {

// The shortest digits that read back as the same double, laid out as the files have always had them: as a decimal,
// or in exponent form ("1e-07", "1.5e+21") when that is shorter, the decimal on a tie. Made from the exponent form's
// digits: the plain conversion would spell a large whole number with all its exact digits.
void appendLargeNumber(std::string& out, double value) {
  char scientific[32];
  const std::to_chars_result written =
      std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
  const char* at = scientific;
  if (*at == '-') {
    out += '-';
    ++at;
  }
  const char* const e = static_cast<const char*>(std::memchr(at, 'e', static_cast<std::size_t>(written.ptr - at)));
  char digits[24];
  int count = 0;
  for (const char* c = at; c < e; ++c) {
    if (*c != '.') digits[count++] = *c;
  }
  int exponent = 0;
  std::from_chars(e + 2, written.ptr, exponent);
  if (e[1] == '-') exponent = -exponent;
  // The decimal point sits after `point` digits (before the first when it is 0 or less).
  const int point = exponent + 1;
  const int magnitude = std::abs(exponent);
  const int exponentLength = count + (count > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
  const int decimalLength = point <= 0 ? 2 - point + count : (point < count ? count + 1 : point);
  if (decimalLength <= exponentLength) {
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out.append(digits, static_cast<std::size_t>(count));
    } else if (point < count) {
      out.append(digits, static_cast<std::size_t>(point));
      out += '.';
      out.append(digits + point, static_cast<std::size_t>(count - point));
    } else {
      out.append(digits, static_cast<std::size_t>(count));
      out.append(static_cast<std::size_t>(point - count), '0');
    }
    return;
  }
  out += digits[0];
  if (count > 1) {
    out += '.';
    out.append(digits + 1, static_cast<std::size_t>(count - 1));
  }
  out += 'e';
  out += exponent < 0 ? '-' : '+';
  if (magnitude < 10) out += '0';
  appendJsonInteger(out, magnitude);
}

}  // namespace

void appendJsonNumber(std::string& out, double value) {
  if (value == std::trunc(value) && std::abs(value) < kInt64Range) {
    appendJsonInteger(out, static_cast<qint64>(value));
    return;
  }
  // Non-finite numbers never reach here: the record writers refuse them.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (std::abs(value) >= kInt64Range) {
    appendLargeNumber(out, value);
    return;
  }
  // Below 2^63 the plain conversion chooses the same layout from the same shortest digits, in one step.
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  out.append(text, static_cast<std::size_t>(written.ptr - text));
}

void appendJsonInteger(std::string& out, qint64 value) {
  char text[24];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  out.append(text, static_cast<std::size_t>(written.ptr - text));
}

// ---- The text sink ---------------------------------------------------------------------------------------

JsonTextSink::JsonTextSink(const JsonTextStyle& style, int depth) : m_style(style), m_baseDepth(depth) {}

namespace {

// A separator, a line break and the indentation of up to kIndentLevels levels, cut from one text in one append.
constexpr std::size_t kIndentLevels = 48;
struct BreakText {
  char text[2 + 2 * kIndentLevels] = {};
  constexpr BreakText() {
    text[0] = ',';
    text[1] = '\n';
    for (std::size_t i = 2; i < sizeof text; ++i) text[i] = ' ';
  }
};
constexpr BreakText kBreakText;

// Appends `length` bytes of `text`, at most kShortText, where `text` holds kShortText bytes: a copy of a size fixed
// at compile time, the string then cut back to length, costs a fraction of one whose size is known only now (most
// lines of a document begin with such a short separator and indentation).
constexpr std::size_t kShortText = 32;
inline void appendShort(std::string& out, const char* text, std::size_t length) {
  out.append(text, kShortText);
  out.resize(out.size() - (kShortText - length));
}

}  // namespace

void JsonTextSink::separateAndIndent(bool separate) {
  if (!m_style.indented) {
    if (separate) m_out += ',';
    return;
  }
  const auto levels = static_cast<std::size_t>(depth());
  const std::size_t length = (separate ? 2 : 1) + 2 * levels;
  const char* text = kBreakText.text + (separate ? 0 : 1);
  if (length <= kShortText) {
    appendShort(m_out, text, length);
    return;
  }
  if (levels <= kIndentLevels) {
    m_out.append(text, length);
    return;
  }
  if (separate) m_out += ',';
  newLine(depth());
}

void JsonTextSink::newLine(int level) {
  if (!m_style.indented) return;
  m_out += '\n';
  m_out.append(static_cast<std::size_t>(2 * level), ' ');
}

void JsonTextSink::openFrame(bool isObject) {
  if (m_open == m_frames.size()) m_frames.emplace_back();
  Frame& frame = m_frames[m_open++];
  frame.isObject = isObject;
  frame.empty = true;
  frame.sorted = true;
  frame.contentStart = position();
  frame.members.clear();
}

void JsonTextSink::beginObject() {
  m_out += '{';
  openFrame(true);
}

void JsonTextSink::key(QLatin1StringView name) {
  const bool* plainTable = kPlainCharacters.plain[m_style.escapesSlashes ? 1 : 0];
  const bool plain = std::all_of(name.begin(), name.end(), [plainTable](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && plainTable[u];
  });
  if (!plain) {
    key(QString(name));
    return;
  }
  const std::size_t start = startMember();
  const auto length = static_cast<std::size_t>(name.size());
  // The name in its quotes and what follows it, in one go: a key is written for every member of every record.
  char text[64];
  if (length + 4 <= sizeof text) {
    text[0] = '"';
    std::memcpy(text + 1, name.data(), length);
    text[length + 1] = '"';
    text[length + 2] = ':';
    text[length + 3] = ' ';
    m_out.append(text, length + (m_style.indented ? 4 : 3));
    noteKey(start, start + length + 2);
    return;
  }
  m_out += '"';
  m_out.append(name.data(), length);
  m_out += '"';
  finishKey(start);
}

void JsonTextSink::key(const QString& name) {
  const std::size_t start = startMember();
  appendJsonString(m_out, name, m_style.escapesSlashes);
  finishKey(start);
}

std::size_t JsonTextSink::startMember() {
  Frame& frame = top();
  const bool separate = !frame.empty;
  if (separate && m_style.sortsKeys) frame.members.back().end = position();
  frame.empty = false;
  separateAndIndent(separate);
  return position();
}

namespace {

// `a < b` of the written names, byte by byte as unsigned characters, then the shorter first: the names are short and
// most differ early, so a loop here is quicker than a call.
bool comesBefore(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

}  // namespace

void JsonTextSink::noteKey(std::size_t start, std::size_t keyEnd) {
  if (!m_style.sortsKeys) return;
  Frame& frame = top();
  if (frame.sorted && !frame.members.empty()) {
    // Compared as the object is written, while the names are at hand, so that an object written in key order (as
    // most records write theirs) is never looked at again when it closes.
    const Member& last = frame.members.back();
    const std::string_view name = start >= m_piecesSize
                                      ? std::string_view(m_out).substr(start - m_piecesSize, keyEnd - start)
                                      : textAt(start, keyEnd - start);
    const std::string_view lastName =
        last.start >= m_piecesSize ? std::string_view(m_out).substr(last.start - m_piecesSize, last.keyEnd - last.start)
                                   : textAt(last.start, last.keyEnd - last.start);
    if (comesBefore(name, lastName)) frame.sorted = false;
  }
  frame.members.push_back(Member{start, keyEnd, 0});
}

void JsonTextSink::finishKey(std::size_t start) {
  noteKey(start, position());
  if (m_style.indented) {
    m_out.append(": ", 2);
  } else {
    m_out += ':';
  }
}

std::string_view JsonTextSink::textAt(std::size_t start, std::size_t length) const {
  if (start >= m_piecesSize) return std::string_view(m_out).substr(start - m_piecesSize, length);
  const auto piece = std::upper_bound(m_pieceStarts.begin(), m_pieceStarts.end(), start) - 1;
  const std::size_t index = static_cast<std::size_t>(piece - m_pieceStarts.begin());
  return std::string_view(m_pieces[index].text()).substr(start - *piece, length);
}

void JsonTextSink::setStream(Stream* stream) {
  m_stream = stream;
  if (!m_stream) return;
  for (const JsonTextPiece& piece : m_pieces) m_stream->piece(piece);
}

void JsonTextSink::pushPiece(JsonTextPiece piece) {
  if (piece.size() == 0) return;
  m_pieceStarts.push_back(m_piecesSize);
  m_piecesSize += piece.size();
  m_pieces.push_back(std::move(piece));
  // A moved string keeps its characters where they are, except a short one kept inside the string itself: the
  // stream copies those.
  if (m_stream) m_stream->piece(m_pieces.back());
}

std::string_view JsonTextPiece::read(std::string& buffer) const {
  if (!m_packed) return m_text;
  const std::size_t length = m_packed->size();
  if (buffer.size() < length) buffer.resize(length);
  m_packed->unpackInto(buffer.data());
  return std::string_view(buffer.data(), length);
}

void JsonTextPiece::appendTo(std::string& out) const {
  if (!m_packed) {
    out += m_text;
    return;
  }
  const std::size_t at = out.size();
  out.resize(at + m_packed->size());
  m_packed->unpackInto(out.data() + at);
}

void JsonTextSink::joinPieces() {
  if (m_pieces.empty()) return;
  if (m_stream) {
    m_stream->reordering();
    m_stream = nullptr;
  }
  std::string joined;
  joined.reserve(position());
  for (const JsonTextPiece& piece : m_pieces) piece.appendTo(joined);
  joined += m_out;
  m_out = std::move(joined);
  m_pieces.clear();
  m_pieceStarts.clear();
  m_piecesSize = 0;
}

// Puts the members of the object that closes in key order, comparing the written names byte by byte
// (code point order, as UTF-8 keeps it).
void JsonTextSink::sortMembers(Frame& frame) {
  if (frame.sorted || frame.members.size() < 2) return;
  frame.members.back().end = position();
  const auto name = [this](const Member& member) { return textAt(member.start, member.keyEnd - member.start); };
  const auto before = [&](const Member& a, const Member& b) { return name(a) < name(b); };
  if (frame.contentStart < m_piecesSize) joinPieces();
  std::vector<Member>& order = m_order;
  order.assign(frame.members.begin(), frame.members.end());
  std::stable_sort(order.begin(), order.end(), before);
  m_scratch.clear();
  const int level = depth();
  const std::size_t base = m_piecesSize;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0) m_scratch += ',';
    if (m_style.indented) {
      m_scratch += '\n';
      m_scratch.append(static_cast<std::size_t>(2 * level), ' ');
    }
    m_scratch.append(m_out, order[i].start - base, order[i].end - order[i].start);
  }
  m_out.replace(frame.contentStart - base, m_out.size() - (frame.contentStart - base), m_scratch);
}

void JsonTextSink::endObject() {
  Frame& frame = top();
  if (m_style.sortsKeys) sortMembers(frame);
  const bool empty = frame.empty;
  --m_open;
  if (!empty) separateAndIndent(false);
  m_out += '}';
}

void JsonTextSink::beginArray() {
  m_out += '[';
  openFrame(false);
}

void JsonTextSink::beginElements() { openFrame(false); }

void JsonTextSink::element() {
  Frame& frame = top();
  const bool separate = !frame.empty;
  frame.empty = false;
  separateAndIndent(separate);
}

void JsonTextSink::appendElements(std::vector<Pieces> runs) {
  Frame& frame = top();
  for (Pieces& run : runs) {
    std::size_t size = 0;
    for (const JsonTextPiece& piece : run) size += piece.size();
    if (size == 0) continue;
    if (!frame.empty) m_out += ',';
    frame.empty = false;
    appendValue(std::move(run));
  }
}

void JsonTextSink::appendValue(Pieces value) {
  std::size_t size = 0;
  for (const JsonTextPiece& piece : value) size += piece.size();
  // Long text is kept as it is; short text is cheaper to copy than to keep apart.
  if (size < kPieceMinimum) {
    for (const JsonTextPiece& piece : value) piece.appendTo(m_out);
    return;
  }
  pushPiece(std::move(m_out));
  m_out = std::string();
  for (JsonTextPiece& piece : value) pushPiece(std::move(piece));
}

void JsonTextSink::reserveForElements(qsizetype written, qsizetype count) {
  if (written <= 0 || count <= written) return;
  const std::size_t perElement = m_out.size() / static_cast<std::size_t>(written) + 1;
  const std::size_t expected = perElement * static_cast<std::size_t>(count);
  // A little room beyond the estimate, for elements a little longer than the first ones.
  if (expected > m_out.capacity()) m_out.reserve(expected + expected / 16);
}

void JsonTextSink::endArray() {
  const bool empty = top().empty;
  --m_open;
  if (!empty) separateAndIndent(false);
  m_out += ']';
}

void JsonTextSink::string(QStringView text) { appendJsonString(m_out, text, m_style.escapesSlashes); }

void JsonTextSink::uuid(const QUuid& id) {
  // Written in place, as the canonical text: every record of a document holds ids.
  static constexpr char kHex[] = "0123456789ABCDEF";
  unsigned char bytes[16];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(id.data1 >> (24 - 8 * i));
  bytes[4] = static_cast<unsigned char>(id.data2 >> 8);
  bytes[5] = static_cast<unsigned char>(id.data2);
  bytes[6] = static_cast<unsigned char>(id.data3 >> 8);
  bytes[7] = static_cast<unsigned char>(id.data3);
  for (int i = 0; i < 8; ++i) bytes[8 + i] = id.data4[i];
  char text[38];
  char* at = text;
  *at++ = '"';
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *at++ = '-';
    *at++ = kHex[bytes[i] >> 4];
    *at++ = kHex[bytes[i] & 0xF];
  }
  *at++ = '"';
  m_out.append(text, static_cast<std::size_t>(at - text));
}

void JsonTextSink::number(double value) { appendJsonNumber(m_out, value); }

void JsonTextSink::integer(qint64 value) { appendJsonInteger(m_out, value); }

void JsonTextSink::boolean(bool value) { m_out += value ? "true" : "false"; }

void JsonTextSink::value(const QJsonValue& value) {
  JsonWriter writer(m_out, m_style);
  writer.write(value, depth());
}

QByteArray JsonTextSink::takeDocument() {
  if (m_style.indented) m_out += '\n';
  QByteArray text(static_cast<qsizetype>(position()), Qt::Uninitialized);
  char* at = text.data();
  for (const JsonTextPiece& piece : takePieces()) {
    if (piece.isPacked()) {
      piece.packed()->unpackInto(at);
    } else {
      std::memcpy(at, piece.text().data(), piece.size());
    }
    at += piece.size();
  }
  return text;
}

JsonTextSink::Pieces JsonTextSink::takePieces() {
  pushPiece(std::move(m_out));
  m_out = std::string();
  Pieces pieces = std::move(m_pieces);
  m_pieces.clear();
  m_pieceStarts.clear();
  m_piecesSize = 0;
  return pieces;
}

QByteArray writeJsonText(const QJsonValue& value, const JsonTextStyle& style) {
  std::string out = textOf(value, 0, kParallelTextLevels, style);
  if (style.indented) out += '\n';
  return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace vorn
