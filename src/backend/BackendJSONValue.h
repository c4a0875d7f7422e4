#pragma once

#include "model/JsonCoding.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <variant>

namespace vorn {

// Any JSON value, for whatever has no fixed record shape: the details of a back-end error, model parameter schemas
// and capabilities, job parameters, feedback context, ledger metadata, agent tool arguments and results. A plain
// value (copies are independent). Numbers are doubles, so integers beyond 2^53 lose precision; object members keep
// no order.
//
// Equality is by case and payload: a number never equals a bool or a string, NaN never equals itself, 0 equals -0,
// objects are equal when they have the same keys with equal values.
class BackendJSONValue {
 public:
  struct Null {
    friend bool operator==(Null, Null) = default;
  };
  using Array = QList<BackendJSONValue>;
  using Object = QMap<QString, BackendJSONValue>;

  BackendJSONValue() : m_value(Null{}) {}
  BackendJSONValue(Null) : m_value(Null{}) {}
  BackendJSONValue(QString text) : m_value(std::move(text)) {}
  BackendJSONValue(const char* text) : m_value(QString::fromUtf8(text)) {}
  BackendJSONValue(double number) : m_value(number) {}
  BackendJSONValue(int number) : m_value(static_cast<double>(number)) {}
  BackendJSONValue(bool flag) : m_value(flag) {}
  BackendJSONValue(Array array) : m_value(std::move(array)) {}
  BackendJSONValue(Object object) : m_value(std::move(object)) {}

  bool isNull() const { return std::holds_alternative<Null>(m_value); }
  const QString* string() const { return std::get_if<QString>(&m_value); }
  const double* number() const { return std::get_if<double>(&m_value); }
  const bool* boolean() const { return std::get_if<bool>(&m_value); }
  const Array* array() const { return std::get_if<Array>(&m_value); }
  const Object* object() const { return std::get_if<Object>(&m_value); }

  // Every JSON value decodes; null stays a value (an object member holding null is kept).
  static BackendJSONValue fromJson(const QJsonValue& value);
  // Throws JsonEncodingError for a number that is not finite, which JSON cannot carry.
  QJsonValue toJson(const JsonPathNode& node = JsonPathNode()) const;

  friend bool operator==(const BackendJSONValue& a, const BackendJSONValue& b);

 private:
  std::variant<QString, double, bool, Array, Object, Null> m_value;
};

template <>
struct JsonCoding<BackendJSONValue> {
  static BackendJSONValue read(const JsonReader& r) { return BackendJSONValue::fromJson(r.value()); }
  static QJsonValue write(const BackendJSONValue& value, const JsonPathNode& node) { return value.toJson(node); }
};

}  // namespace vorn
