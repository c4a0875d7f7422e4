/*
 * Runs the bytes of one message through a state machine, one byte per step(), with the whole
 * position kept in members, so a chunk passed to feed() may end anywhere, even between a backslash
 * and the byte it escapes. Each top-level key is collected, then startValue() decides whether the
 * value after it is gathered as the id or only stepped over. The id is stored once its value has
 * ended, so id() can be asked at any time and reflects the members completed so far. The closing
 * brace, or a byte that fits no state, leads to a final state in which further bytes are ignored.
 */
#include "MessageIdScanner.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vorn::bridge {

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Long enough for "id"; a longer key is no key this scanner looks for.
constexpr qsizetype kMostKeyBytes = 8;

// Whether the text is one JSON string or number, which is all an id may be.
bool isIdText(const QByteArray& text) {
  // The brackets turn a bare value into a document for Qt's reader. "7" gives one number and
  // passes; "null" gives one element of the wrong type; "7x" fails to parse, which leaves an empty
  // array.
  const QJsonArray read = QJsonDocument::fromJson('[' + text + ']').array();
  return read.size() == 1 && (read.at(0).isString() || read.at(0).isDouble());
}

}  // namespace

void MessageIdScanner::feed(const char* data, qsizetype size) {
  for (qsizetype i = 0; i < size && m_where != Where::done; ++i) step(data[i]);
}

std::optional<QByteArray> MessageIdScanner::id() const { return m_id; }

bool MessageIdScanner::closesString(char c) {
  if (m_escaped) {
    m_escaped = false;
  } else if (c == '\\') {
    m_escaped = true;
  } else if (c == '"') {
    m_inString = false;
    return true;
  }
  return false;
}

void MessageIdScanner::startValue(char c) {
  m_readingId = !m_keyTooLong && m_key == "id";
  m_value.clear();
  m_valueTooLong = false;
  m_valueIsString = c == '"';
  if (c == '{' || c == '[') {
    // An object or an array is no id; it is stepped over.
    if (m_readingId) m_id.reset();
    m_readingId = false;
    // The bracket just read counts as the first level, so the matching close brings the depth to
    // 0.
    m_nestedDepth = 1;
    m_where = Where::nested;
    return;
  }
  m_where = Where::value;
  if (m_valueIsString) {
    m_inString = true;
    m_escaped = false;
  }
  keepIdByte(c);
}

void MessageIdScanner::keepIdByte(char c) {
  if (!m_readingId) return;
  // The quotes of a string count towards the limit, so 1022 bytes between them still fit.
  if (m_value.size() < kMostIdBytes) {
    m_value.append(c);
  } else {
    m_valueTooLong = true;
  }
}

void MessageIdScanner::endScalarValue() {
  // An unusable later id also clears an earlier good one: {"id":1,"id":null} ends with none.
  if (m_readingId) {
    // The last "id" member counts, as JSON readers take it.
    if (m_valueTooLong || !isIdText(m_value)) {
      m_id.reset();
    } else {
      m_id = m_value;
    }
  }
  m_readingId = false;
  m_where = Where::afterValue;
}

void MessageIdScanner::step(char c) {
  switch (m_where) {
    case Where::start:
      if (isJsonSpace(c)) return;
      if (c == '{') {
        m_beganAsObject = true;
        m_where = Where::key;
        return;
      }
      m_where = Where::done;
      return;
    case Where::key:
      if (m_inString) {
        if (closesString(c)) {
          m_where = Where::afterKey;
          return;
        }
        if (m_key.size() < kMostKeyBytes) {
          m_key.append(c);
        } else {
          m_keyTooLong = true;
        }
        return;
      }
      if (isJsonSpace(c) || c == ',') return;
      if (c == '"') {
        m_inString = true;
        m_escaped = false;
        m_key.clear();
        m_keyTooLong = false;
        return;
      }
      m_where = Where::done;  // "}" ends the object; anything else is no JSON
      return;
    case Where::afterKey:
      if (isJsonSpace(c)) return;
      m_where = c == ':' ? Where::beforeValue : Where::done;
      return;
    case Where::beforeValue:
      if (isJsonSpace(c)) return;
      startValue(c);
      return;
    case Where::value:
      if (m_valueIsString) {
        // Kept before the check, so that the closing quote is part of the text endScalarValue()
        // examines.
        keepIdByte(c);
        if (closesString(c)) endScalarValue();
        return;
      }
      // A number or a word has no end mark of its own; the byte after it ends it and must also be
      // acted on here. endScalarValue() sets the state first, and a comma or brace then overrides
      // it.
      if (isJsonSpace(c) || c == ',' || c == '}') {
        endScalarValue();
        if (c == ',') m_where = Where::key;
        if (c == '}') m_where = Where::done;
        return;
      }
      keepIdByte(c);
      return;
    case Where::nested:
      // Brackets inside a string must not change the depth, hence strings are followed here too.
      if (m_inString) {
        closesString(c);
        return;
      }
      if (c == '"') {
        m_inString = true;
        m_escaped = false;
      } else if (c == '{' || c == '[') {
        ++m_nestedDepth;
      } else if ((c == '}' || c == ']') && --m_nestedDepth == 0) {
        m_where = Where::afterValue;
      }
      return;
    case Where::afterValue:
      if (isJsonSpace(c)) return;
      if (c == ',') {
        m_where = Where::key;
      } else {
        m_where = Where::done;  // "}" ends the message
      }
      return;
    case Where::done:
      return;
  }
}

}  // namespace vorn::bridge
