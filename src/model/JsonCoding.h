#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <concepts>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <vector>

// The strict JSON coding layer that every record of the project document uses.
//
// Qt's JSON classes convert silently (a string read as a number gives 0, a missing member gives
// null); the readers here check the JSON type before every read and fail with a
// JsonDecodingError that names the path of keys to the offending value ("tracks[0].clips[2].id").
// Reading a record fails as a whole at the first error; nothing is repaired or defaulted unless the
// record asks for a default.
//
// Conventions the layer fixes:
//  - UUIDs: written as 36 upper-case characters without braces; read with a strict 8-4-4-4-12 check
//    (either letter case).
//  - Dates: ISO 8601 in UTC with whole seconds and "Z" (2025-03-01T09:30:00Z), nothing else is read.
//  - Integers: signed 64-bit, kept exact; a JSON number read as an integer must be whole and fit.
//  - Doubles: a non-finite value cannot be written: the write fails with a JsonEncodingError.
//  - Optionals: absent and null read alike (getOptional/getOr); absent ones are never written as null
//    (putIfPresent).
//  - Enumerations with stored texts: specialise JsonEnumTraits<E>; legacy texts may be accepted by
//    fromText and are never written, because writing always goes through toText.
//  - Enumerations whose cases carry values: one-member objects, read with JsonObjectReader::singleCase
//    (fails with "Invalid number of keys found, expected one.") and written with putCase.
//
// A record takes part by declaring
//     static Record fromJson(const JsonObjectReader& reader);
//     void toJson(JsonObjectWriter& writer) const;
// and is then read and written with get<Record>/put and the top-level decodeJson/encodeJson.
//
// Readers and writers are cheap views that point at their parent for the path; a child must not
// outlive the reader it was taken from (use them within one decoding call). Keys given as
// `const char*` are kept by pointer: pass string literals, or QString keys for names made at run time.

namespace vorn {

// One step of a coding path: a member name, or an index into an array when index >= 0.
struct JsonPathElement {
  QString key;
  qsizetype index = -1;

  friend bool operator==(const JsonPathElement&, const JsonPathElement&) = default;
};

using JsonPath = QList<JsonPathElement>;

// "timeline.tracks[0].clips[3].startTime"; the empty path is "".
QString jsonPathText(const JsonPath& path);

class JsonCodingError : public std::exception {
 public:
  enum class Kind {
    keyNotFound,    // a required member is absent
    valueNotFound,  // a required member holds null
    typeMismatch,   // a JSON value of the wrong type
    dataCorrupted,  // a value of the right type that cannot be read (unknown stored text, bad UUID text...)
    invalidValue,   // writing only: a value that has no JSON form (a non-finite number)
  };

  JsonCodingError(Kind kind, JsonPath path, QString description);

  Kind kind() const { return m_kind; }
  const JsonPath& path() const { return m_path; }
  QString pathText() const { return jsonPathText(m_path); }
  const QString& description() const { return m_description; }
  // Path and description together, for logs and messages.
  QString message() const;
  const char* what() const noexcept override { return m_what.constData(); }

 private:
  Kind m_kind;
  JsonPath m_path;
  QString m_description;
  QByteArray m_what;
};

class JsonDecodingError : public JsonCodingError {
 public:
  using JsonCodingError::JsonCodingError;
};

class JsonEncodingError : public JsonCodingError {
 public:
  using JsonCodingError::JsonCodingError;
};

// How dates are read where another form than the project document's is the rule (the back end's answers): a
// parser of the date text and the description a text it rejects fails with (followed by the text).
struct JsonDateRule {
  std::optional<QDateTime> (*parse)(QStringView text) = nullptr;
  const char* failureDescription = "";
};

// A link of a coding path kept on the stack while records are read or written; the path is only
// built when an error needs it. The root of a decoding may carry a date rule that every date under it is read by.
class JsonPathNode {
 public:
  JsonPathNode() = default;
  explicit JsonPathNode(const JsonDateRule* dateRule) : m_dateRule(dateRule) {}
  JsonPathNode(const JsonPathNode* parent, const char* key) : m_parent(parent), m_literalKey(key) {}
  JsonPathNode(const JsonPathNode* parent, QString key) : m_parent(parent), m_key(std::move(key)) {}
  JsonPathNode(const JsonPathNode* parent, qsizetype index) : m_parent(parent), m_index(index) {}

  JsonPath path() const;
  const JsonPathNode* parent() const { return m_parent; }
  // The date rule of the decoding this node belongs to; none for the project document's own form.
  const JsonDateRule* dateRule() const;

 private:
  const JsonDateRule* m_dateRule = nullptr;
  const JsonPathNode* m_parent = nullptr;
  const char* m_literalKey = nullptr;
  QString m_key;
  qsizetype m_index = -1;
  bool isRoot() const { return m_parent == nullptr && m_literalKey == nullptr && m_key.isNull() && m_index < 0; }
};

// How an enumeration with stored texts is coded. Specialise with:
//   static constexpr const char* typeName = "ClipKind";
//   static std::optional<E> fromText(QStringView text);  // stored texts, plus legacy ones
//   static QString toText(E value);
template <typename E>
struct JsonEnumTraits;

template <typename E>
concept JsonStoredTextEnum = requires(E e, QStringView text) {
  { JsonEnumTraits<E>::fromText(text) } -> std::same_as<std::optional<E>>;
  { JsonEnumTraits<E>::toText(e) } -> std::convertible_to<QString>;
  JsonEnumTraits<E>::typeName;
};

class JsonObjectReader;
class JsonObjectWriter;

template <typename T>
concept JsonObjectRecord = requires(const JsonObjectReader& reader, JsonObjectWriter& writer, const T& value) {
  { T::fromJson(reader) } -> std::same_as<T>;
  value.toJson(writer);
};

// Records that travel one way only: an answer of the back end is only read, a request body only written.
template <typename T>
concept JsonDecodeOnlyRecord = !JsonObjectRecord<T> && requires(const JsonObjectReader& reader) {
  { T::fromJson(reader) } -> std::same_as<T>;
};
template <typename T>
concept JsonEncodeOnlyRecord = !JsonObjectRecord<T> && requires(JsonObjectWriter& writer, const T& value) {
  value.toJson(writer);
};

// Reading and writing of one type; specialised below for the primitive types, lists, maps,
// enumerations and records.
template <typename T>
struct JsonCoding;

namespace json_detail {
// Calls readRange over contiguous runs that together cover [0, count), on several threads when count
// allows runs of at least minimumPerThread; rethrows the failure of the earliest run that failed.
void readRangesSideBySide(qsizetype count, qsizetype minimumPerThread,
                          const std::function<void(qsizetype from, qsizetype to)>& readRange);
}  // namespace json_detail

// One JSON value at a known path.
class JsonReader {
 public:
  explicit JsonReader(const QJsonValue& value) : m_value(value) {}
  JsonReader(const QJsonValue& value, const JsonPathNode& node) : m_value(value), m_node(node) {}

  const QJsonValue& value() const { return m_value; }
  const JsonPathNode& node() const { return m_node; }
  JsonPath path() const { return m_node.path(); }
  bool isNull() const { return m_value.isNull() || m_value.isUndefined(); }

  [[noreturn]] void fail(JsonCodingError::Kind kind, const QString& description) const;
  [[noreturn]] void failTypeMismatch(const char* expected) const;

  QString readString() const;
  double readDouble() const;  // any finite JSON number
  qint64 readInt64() const;   // a whole JSON number within signed 64 bits
  bool readBool() const;
  QUuid readUuid() const;
  QDateTime readDate() const;
  JsonObjectReader readObject() const;
  QJsonArray readArray() const;

  template <typename T>
  T read() const {
    return JsonCoding<T>::read(*this);
  }

  template <typename T>
  QList<T> readList() const {
    const QJsonArray array = readArray();
    QList<T> result;
    result.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
      result.append(JsonReader(array.at(i), JsonPathNode(&m_node, i)).read<T>());
    }
    return result;
  }

  // The same list, its elements read on several threads in runs of at least minimumPerThread; the
  // failure reported is the one of the lowest index, as when they are read in order.
  template <typename T>
  QList<T> readListSideBySide(qsizetype minimumPerThread) const {
    const QJsonArray array = readArray();
    QList<T> result(array.size());
    T* elements = result.data();
    json_detail::readRangesSideBySide(array.size(), minimumPerThread, [&](qsizetype from, qsizetype to) {
      for (qsizetype i = from; i < to; ++i) {
        elements[i] = JsonReader(array.at(i), JsonPathNode(&m_node, i)).read<T>();
      }
    });
    return result;
  }

 private:
  QJsonValue m_value;
  JsonPathNode m_node;
};

// A JSON object at a known path, with typed getters for its members.
class JsonObjectReader {
 public:
  JsonObjectReader(QJsonObject object, const JsonPathNode& node) : m_object(std::move(object)), m_node(node) {}

  const QJsonObject& object() const { return m_object; }
  const JsonPathNode& node() const { return m_node; }
  JsonPath path() const { return m_node.path(); }

  // Present and not null.
  bool has(const char* key) const;
  bool has(const QString& key) const;

  // A required member: absent fails with keyNotFound, null with valueNotFound.
  JsonReader at(const char* key) const;
  JsonReader at(const QString& key) const;
  // An optional member: absent and null both give nothing.
  std::optional<JsonReader> optional(const char* key) const;

  template <typename T>
  T get(const char* key) const {
    return at(key).read<T>();
  }
  template <typename T>
  std::optional<T> getOptional(const char* key) const {
    const std::optional<JsonReader> member = optional(key);
    if (!member) return std::nullopt;
    return member->read<T>();
  }
  template <typename T>
  T getOr(const char* key, T defaultValue) const {
    const std::optional<JsonReader> member = optional(key);
    if (!member) return defaultValue;
    return member->read<T>();
  }
  template <typename T>
  QList<T> getList(const char* key) const {
    return at(key).readList<T>();
  }

  // For enumerations whose cases carry values: the one member of the object whose name is one of
  // caseNames (other members are ignored). None or several fail with a typeMismatch described as
  // "Invalid number of keys found, expected one.".
  QString singleCase(std::initializer_list<const char*> caseNames) const;
  // The "_0" payload of a case member, {caseName: {"_0": payload}}.
  template <typename T>
  T casePayload(const QString& caseName) const {
    return at(caseName).readObject().get<T>("_0");
  }

  [[noreturn]] void fail(JsonCodingError::Kind kind, const QString& description) const;
  // A failure at a member of this object.
  [[noreturn]] void failAt(const char* key, JsonCodingError::Kind kind, const QString& description) const;

 private:
  QJsonObject m_object;
  JsonPathNode m_node;
};

// Writes one JSON object; the path is kept for the errors of values that have no JSON form.
class JsonObjectWriter {
 public:
  JsonObjectWriter() = default;
  explicit JsonObjectWriter(const JsonPathNode& node) : m_node(node) {}

  const JsonPathNode& node() const { return m_node; }

  template <typename T>
  void put(const char* key, const T& value) {
    m_object.insert(QLatin1StringView(key), JsonCoding<T>::write(value, JsonPathNode(&m_node, key)));
  }
  template <typename T>
  void put(const QString& key, const T& value) {
    m_object.insert(key, JsonCoding<T>::write(value, JsonPathNode(&m_node, key)));
  }
  // Absent optionals are left out, never written as null.
  template <typename T>
  void putIfPresent(const char* key, const std::optional<T>& value) {
    if (value) put(key, *value);
  }
  // A long list whose elements are written on several threads in runs of at least minimumPerThread; the
  // same array as put(), and the failure reported is the one of the lowest index.
  template <typename T>
  void putListSideBySide(const char* key, const QList<T>& list, qsizetype minimumPerThread) {
    const JsonPathNode node(&m_node, key);
    std::vector<QJsonValue> built(static_cast<std::size_t>(list.size()));
    json_detail::readRangesSideBySide(list.size(), minimumPerThread, [&](qsizetype from, qsizetype to) {
      for (qsizetype i = from; i < to; ++i) {
        built[static_cast<std::size_t>(i)] = JsonCoding<T>::write(list.at(i), JsonPathNode(&node, i));
      }
    });
    QJsonArray array;
    for (QJsonValue& value : built) array.append(std::move(value));
    m_object.insert(QLatin1StringView(key), array);
  }
  // {caseName: {"_0": payload}}
  template <typename T>
  void putCase(const char* caseName, const T& payload) {
    JsonObjectWriter inner{JsonPathNode(&m_node, caseName)};
    inner.put("_0", payload);
    m_object.insert(QLatin1StringView(caseName), inner.take());
  }
  // {caseName: {}}
  void putEmptyCase(const char* caseName) { m_object.insert(QLatin1StringView(caseName), QJsonObject()); }
  // A member whose object the callback fills.
  template <typename F>
  void putObject(const char* key, F&& fill) {
    JsonObjectWriter inner{JsonPathNode(&m_node, key)};
    fill(inner);
    m_object.insert(QLatin1StringView(key), inner.take());
  }

  QJsonObject take() { return std::move(m_object); }

 private:
  QJsonObject m_object;
  JsonPathNode m_node;
};

namespace json_detail {
[[noreturn]] void throwEncoding(const JsonPathNode& node, const QString& description);
QJsonValue writeDouble(double value, const JsonPathNode& node);
QString uuidText(const QUuid& uuid);
QString dateText(const QDateTime& date, const JsonPathNode& node);
std::optional<QUuid> parseUuid(QStringView text);
// `count` decimal digits at `pos`; -1 when the text ends first or one is not a digit.
int decimalDigits(QStringView text, qsizetype pos, int count);
std::optional<QDateTime> parseDate(QStringView text);
}  // namespace json_detail

// Canonical UUID text: 36 upper-case characters without braces.
inline QString uuidText(const QUuid& uuid) { return json_detail::uuidText(uuid); }
// Strict 8-4-4-4-12 hexadecimal text, either letter case, no braces.
inline std::optional<QUuid> uuidFromText(QStringView text) { return json_detail::parseUuid(text); }
// yyyy-MM-ddTHH:mm:ssZ in UTC, whole seconds.
std::optional<QDateTime> dateFromIsoText(QStringView text);
QString isoTextFromDate(const QDateTime& date);

template <>
struct JsonCoding<QString> {
  static QString read(const JsonReader& r) { return r.readString(); }
  static QJsonValue write(const QString& v, const JsonPathNode&) { return QJsonValue(v); }
};
template <>
struct JsonCoding<double> {
  static double read(const JsonReader& r) { return r.readDouble(); }
  static QJsonValue write(double v, const JsonPathNode& node) { return json_detail::writeDouble(v, node); }
};
template <>
struct JsonCoding<qint64> {
  static qint64 read(const JsonReader& r) { return r.readInt64(); }
  static QJsonValue write(qint64 v, const JsonPathNode&) { return QJsonValue(v); }
};
template <>
struct JsonCoding<bool> {
  static bool read(const JsonReader& r) { return r.readBool(); }
  static QJsonValue write(bool v, const JsonPathNode&) { return QJsonValue(v); }
};
template <>
struct JsonCoding<QUuid> {
  static QUuid read(const JsonReader& r) { return r.readUuid(); }
  static QJsonValue write(const QUuid& v, const JsonPathNode&) { return QJsonValue(json_detail::uuidText(v)); }
};
template <>
struct JsonCoding<QDateTime> {
  static QDateTime read(const JsonReader& r) { return r.readDate(); }
  static QJsonValue write(const QDateTime& v, const JsonPathNode& node) {
    return QJsonValue(json_detail::dateText(v, node));
  }
};
template <typename T>
struct JsonCoding<QList<T>> {
  static QList<T> read(const JsonReader& r) { return r.readList<T>(); }
  static QJsonValue write(const QList<T>& list, const JsonPathNode& node) {
    QJsonArray array;
    for (qsizetype i = 0; i < list.size(); ++i) {
      array.append(JsonCoding<T>::write(list.at(i), JsonPathNode(&node, i)));
    }
    return array;
  }
};
// An object used as a map from member name to value.
template <typename T>
struct JsonCoding<QMap<QString, T>> {
  static QMap<QString, T> read(const JsonReader& r) {
    const JsonObjectReader object = r.readObject();
    QMap<QString, T> result;
    for (auto it = object.object().begin(); it != object.object().end(); ++it) {
      const QString key = it.key();
      result.insert(key, JsonReader(it.value(), JsonPathNode(&object.node(), key)).read<T>());
    }
    return result;
  }
  static QJsonValue write(const QMap<QString, T>& map, const JsonPathNode& node) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
      object.insert(it.key(), JsonCoding<T>::write(it.value(), JsonPathNode(&node, it.key())));
    }
    return object;
  }
};
template <JsonStoredTextEnum E>
struct JsonCoding<E> {
  static E read(const JsonReader& r) {
    const QString text = r.readString();
    if (const std::optional<E> value = JsonEnumTraits<E>::fromText(text)) return *value;
    r.fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("Cannot initialize %1 from invalid String value %2")
                                                     .arg(QLatin1StringView(JsonEnumTraits<E>::typeName), text));
  }
  static QJsonValue write(E value, const JsonPathNode&) { return QJsonValue(JsonEnumTraits<E>::toText(value)); }
};
template <JsonObjectRecord T>
struct JsonCoding<T> {
  static T read(const JsonReader& r) { return T::fromJson(r.readObject()); }
  static QJsonValue write(const T& value, const JsonPathNode& node) {
    JsonObjectWriter writer(node);
    value.toJson(writer);
    return writer.take();
  }
};

template <JsonDecodeOnlyRecord T>
struct JsonCoding<T> {
  static T read(const JsonReader& r) { return T::fromJson(r.readObject()); }
};
template <JsonEncodeOnlyRecord T>
struct JsonCoding<T> {
  static QJsonValue write(const T& value, const JsonPathNode& node) {
    JsonObjectWriter writer(node);
    value.toJson(writer);
    return writer.take();
  }
};

// Reads a whole value from JSON; throws JsonDecodingError.
template <typename T>
T decodeJson(const QJsonValue& value) {
  return JsonReader(value).read<T>();
}
// The same with the dates under it read by `dateRule`.
template <typename T>
T decodeJson(const QJsonValue& value, const JsonDateRule& dateRule) {
  return JsonReader(value, JsonPathNode(&dateRule)).read<T>();
}

// Writes a whole value as JSON; throws JsonEncodingError.
template <typename T>
QJsonValue encodeJson(const T& value) {
  return JsonCoding<T>::write(value, JsonPathNode());
}

// Parses JSON text; text that is not JSON fails with dataCorrupted at the empty path.
QJsonValue parseJsonText(const QByteArray& text);
// The same for a document whose top-level value may be of any kind (a string, a number, true, false or null as
// well as an object or an array), as JSON allows.
QJsonValue parseJsonValueText(const QByteArray& text);
// Indented text with the members of every object in sorted order; the value must be an object or
// an array.
QByteArray jsonText(const QJsonValue& value, bool indented = true);

template <typename T>
T decodeJsonText(const QByteArray& text) {
  return decodeJson<T>(parseJsonText(text));
}

template <typename T>
QByteArray encodeJsonText(const T& value, bool indented = true) {
  return jsonText(encodeJson(value), indented);
}

}  // namespace vorn
