#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QList>

#include <optional>

namespace vorn::bridge {

// One JSON text checked by the letter of the JSON grammar, which Qt's reader is more lenient than
// (it takes a leading byte-order mark, raw control characters inside strings and numbers such as
// "1."). The bridge uses it on the agent's lines and on the application's answers so that only
// well-formed messages cross, each written out as one compact line, and so that a request id is
// echoed from its own text rather than from a number that went through a double.
class JsonText {
 public:
  // None when `bytes` is not exactly one JSON value, white space around it aside.
  static std::optional<JsonText> read(const QByteArray& bytes);

  // The value with the white space between its tokens left out; every other byte as it came.
  const QByteArray& compact() const { return m_compact; }
  bool isObject() const { return m_compact.startsWith('{'); }

  // The compact text of the top-level object's member `name` (the last one when the name repeats,
  // as Qt's reader keeps it); none when there is no such member.
  std::optional<QByteArray> member(QLatin1String name) const;
  // The compact text with that member's value replaced by `value`; unchanged when it is absent.
  QByteArray withMember(QLatin1String name, const QByteArray& value) const;

 private:
  friend class JsonScanner;
  struct Member {
    QByteArray key;  // the key's text with its quotes and escapes, as written
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0;
  };
  const Member* find(QLatin1String name) const;

  QByteArray m_compact;
  QList<Member> m_members;  // top-level object members, in order
};

}  // namespace vorn::bridge
