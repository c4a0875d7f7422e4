/*
 * Checks that a text is one valid JSON value while copying it without the white space between
 * tokens. The scanner moves through the input and appends each token as written, so numbers and
 * escapes keep their spelling. For an object at the top level it also records each key and the
 * position of its value in the compact text. Lookup, extraction and replacement then work on those
 * positions without parsing the text again.
 */
#include "JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cctype>

namespace vorn::bridge {

// Reads one value recursively, copying its tokens into the compact text. Nesting stops at Qt's own
// limit, which also keeps the recursion well inside the stack for any line the bridge accepts.
class JsonScanner {
 public:
  // The scanner points into the caller's bytes, which must outlive it. The compact text is never
  // longer than the input, so one reservation is enough.
  explicit JsonScanner(const QByteArray& bytes) : m_at(bytes.constData()), m_end(m_at + bytes.size()) {
    m_text.m_compact.reserve(bytes.size());
  }

  std::optional<JsonText> run() {
    skipWhiteSpace();
    if (!value()) return std::nullopt;
    skipWhiteSpace();
    // Anything after the first value, as in "{} {}", makes the whole text invalid.
    if (m_at != m_end) return std::nullopt;
    return std::move(m_text);
  }

 private:
  static constexpr int kMaxDepth = 1024;

  void skipWhiteSpace() {
    while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r')) ++m_at;
  }
  // Consumes and copies the character if it is next; otherwise nothing changes, so it also serves
  // for optional characters.
  bool take(char c) {
    if (m_at == m_end || *m_at != c) return false;
    m_text.m_compact.append(c);
    ++m_at;
    return true;
  }
  bool takeDigits() {
    const char* start = m_at;
    while (m_at != m_end && *m_at >= '0' && *m_at <= '9') m_text.m_compact.append(*m_at++);
    return m_at != start;
  }

  bool value() {
    if (m_at == m_end) return false;
    switch (*m_at) {
      case '{':
        return object();
      case '[':
        return array();
      case '"':
        return string();
      case 't':
        return literal(QLatin1String("true"));
      case 'f':
        return literal(QLatin1String("false"));
      case 'n':
        return literal(QLatin1String("null"));
      default:
        return number();
    }
  }

  bool literal(QLatin1String word) {
    if (m_end - m_at < word.size() || QLatin1String(m_at, word.size()) != word) return false;
    m_text.m_compact.append(m_at, word.size());
    m_at += word.size();
    return true;
  }

  bool number() {
    take('-');
    // After a leading 0 no more digits are taken. In "012" the 1 is left over, and the caller
    // refuses it because it expects a separator or the end.
    if (!take('0') && !(m_at != m_end && *m_at >= '1' && *m_at <= '9' && takeDigits())) return false;
    if (take('.') && !takeDigits()) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!takeDigits()) return false;
    }
    return true;
  }

  static bool isSimpleEscape(char c) {
    switch (c) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        return true;
      default:
        return false;
    }
  }

  bool string() {
    take('"');
    while (m_at != m_end) {
      // Without the unsigned type, bytes from 0x80 up could compare as negative and be refused as
      // control characters.
      const unsigned char c = static_cast<unsigned char>(*m_at);
      if (c < 0x20) return false;  // control characters, NUL among them, only ever appear escaped
      m_text.m_compact.append(*m_at++);
      if (c == '"') return true;
      // The character after a backslash is consumed in this same round, so an escaped quote does
      // not end the string.
      if (c != '\\') continue;
      if (m_at == m_end) return false;
      const char escaped = *m_at;
      if (escaped == 'u') {
        m_text.m_compact.append(*m_at++);
        for (int i = 0; i < 4; ++i) {
          if (m_at == m_end || !std::isxdigit(static_cast<unsigned char>(*m_at))) return false;
          m_text.m_compact.append(*m_at++);
        }
      } else if (isSimpleEscape(escaped)) {
        m_text.m_compact.append(*m_at++);
      } else {
        return false;
      }
    }
    return false;
  }

  bool array() {
    // Arrays and objects share this counter. A failure leaves it raised, which is harmless because
    // every failure abandons the whole scan.
    if (++m_depth > kMaxDepth) return false;
    take('[');
    skipWhiteSpace();
    if (!take(']')) {
      do {
        skipWhiteSpace();
        if (!value()) return false;
        skipWhiteSpace();
      } while (take(','));
      if (!take(']')) return false;
    }
    --m_depth;
    return true;
  }

  bool object() {
    if (++m_depth > kMaxDepth) return false;
    // Objects inside a top-level array are at depth 2, so their members are not recorded.
    const bool topLevel = m_depth == 1;
    take('{');
    skipWhiteSpace();
    if (!take('}')) {
      do {
        skipWhiteSpace();
        // Offsets refer to the compact text, not the input. For { "id" : 7 } it becomes {"id":7},
        // with the key at 1 to 5 and the value at 6 to 7, ends excluded.
        const qsizetype keyStart = m_text.m_compact.size();
        if (m_at == m_end || *m_at != '"' || !string()) return false;
        const qsizetype keyEnd = m_text.m_compact.size();
        skipWhiteSpace();
        if (!take(':')) return false;
        skipWhiteSpace();
        const qsizetype valueStart = m_text.m_compact.size();
        if (!value()) return false;
        if (topLevel) {
          m_text.m_members.append(
              JsonText::Member{m_text.m_compact.mid(keyStart, keyEnd - keyStart), valueStart, m_text.m_compact.size()});
        }
        skipWhiteSpace();
      } while (take(','));
      if (!take('}')) return false;
    }
    --m_depth;
    return true;
  }

  const char* m_at;
  const char* m_end;
  int m_depth = 0;
  JsonText m_text;
};

std::optional<JsonText> JsonText::read(const QByteArray& bytes) { return JsonScanner(bytes).run(); }

const JsonText::Member* JsonText::find(QLatin1String name) const {
  // Searching backwards makes the last of several equal keys win: {"id":1,"id":2} gives 2.
  for (auto it = m_members.crbegin(); it != m_members.crend(); ++it) {
    const QByteArray& key = it->key;
    // A key may spell its name with escapes; those are rare, so only they take the decoder.
    const bool matches = key.contains('\\') ? QJsonDocument::fromJson('[' + key + ']').array().at(0).toString() == name
                                            : QLatin1String(key.constData() + 1, key.size() - 2) == name;
    if (matches) return &*it;
  }
  return nullptr;
}

std::optional<QByteArray> JsonText::member(QLatin1String name) const {
  const Member* found = find(name);
  if (!found) return std::nullopt;
  // This is JSON text, so a string keeps its quotes and a null member gives "null", unlike an
  // absent one.
  return m_compact.mid(found->valueStart, found->valueEnd - found->valueStart);
}

// The value is inserted as given and must already be JSON text. The edit is made on a copy, so the
// recorded offsets stay valid for this object; an absent name leaves the text unchanged.
QByteArray JsonText::withMember(QLatin1String name, const QByteArray& value) const {
  const Member* found = find(name);
  if (!found) return m_compact;
  QByteArray text = m_compact;
  text.replace(found->valueStart, found->valueEnd - found->valueStart, value);
  return text;
}

}  // namespace vorn::bridge
