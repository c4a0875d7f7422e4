#pragma once

#include <QByteArray>

#include <optional>

namespace vorn::bridge {

// Finds the id of a JSON-RPC message in its bytes as they stream past, without holding the message: the
// bytes of a line too long to forward are dropped as they arrive, and its answer still has to name the
// request. Only the top-level member "id" counts, whatever comes before or after it (a huge "params"
// included); its text is kept as written when it is a string or a number of at most kMostIdBytes.
class MessageIdScanner {
 public:
  static constexpr qsizetype kMostIdBytes = 1024;

  void feed(const char* data, qsizetype size);
  void feed(const QByteArray& bytes) { feed(bytes.constData(), bytes.size()); }

  // The id's JSON text ("7", "\"abc\""); none when no usable id was seen (absent, null, an object or an array,
  // or longer than kMostIdBytes).
  std::optional<QByteArray> id() const;
  // Whether the bytes began, after white space, as a JSON object: a message rather than other text.
  bool beganAsObject() const { return m_beganAsObject; }

 private:
  enum class Where { start, key, afterKey, beforeValue, value, afterValue, nested, done };

  void step(char c);
  // Inside a string: takes one byte of it; true when it is the closing quote.
  bool closesString(char c);
  void startValue(char c);
  // A byte of the id's value, when the value being read is the id's.
  void keepIdByte(char c);
  void endScalarValue();

  Where m_where = Where::start;
  bool m_beganAsObject = false;
  bool m_inString = false;
  bool m_escaped = false;
  int m_nestedDepth = 0;
  QByteArray m_key;
  bool m_keyTooLong = false;
  // The value being read of the member named "id"; whether it is one.
  bool m_readingId = false;
  bool m_valueIsString = false;
  QByteArray m_value;
  bool m_valueTooLong = false;
  std::optional<QByteArray> m_id;
};

}  // namespace vorn::bridge
