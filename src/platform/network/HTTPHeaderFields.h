#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <initializer_list>
#include <optional>
#include <utility>

namespace vorn {

// HTTP header fields as HTTP defines them: names compare without regard to letter case, setting a field replaces
// any earlier value of it, and the order fields were first set in is kept (so a request goes out the same way every
// time it is built).
class HTTPHeaderFields {
 public:
  using Field = std::pair<QByteArray, QByteArray>;

  HTTPHeaderFields() = default;
  HTTPHeaderFields(std::initializer_list<Field> fields) {
    for (const Field& field : fields) set(field.first, field.second);
  }

  // Replaces the value of a field of the same name in any letter case, taking this spelling of the name.
  void set(QByteArrayView name, QByteArrayView value);
  std::optional<QByteArray> value(QByteArrayView name) const;
  bool contains(QByteArrayView name) const { return value(name).has_value(); }
  void remove(QByteArrayView name);
  const QList<Field>& fields() const { return m_fields; }
  bool isEmpty() const { return m_fields.isEmpty(); }

  friend bool operator==(const HTTPHeaderFields&, const HTTPHeaderFields&) = default;

 private:
  QList<Field> m_fields;
};

}  // namespace vorn
