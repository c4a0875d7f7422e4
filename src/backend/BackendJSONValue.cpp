/*
 * Converts between Qt's JSON values and an independent variant tree, and compares such trees.
 * Reading, writing and comparing all recurse through lists and objects, so the depth of the value
 * is the depth of the calls. While writing, each level passes down a path node linked to its
 * parent's, which lets a number that cannot be written be reported with its place.
 */
#include "backend/BackendJSONValue.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vorn {

BackendJSONValue BackendJSONValue::fromJson(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Bool:
      return BackendJSONValue(value.toBool());
    case QJsonValue::Double:
      return BackendJSONValue(value.toDouble());
    case QJsonValue::String:
      return BackendJSONValue(value.toString());
    case QJsonValue::Array: {
      const QJsonArray elements = value.toArray();
      Array array;
      array.reserve(elements.size());
      for (const QJsonValue& element : elements) array.append(fromJson(element));
      return BackendJSONValue(std::move(array));
    }
    case QJsonValue::Object: {
      const QJsonObject members = value.toObject();
      Object object;
      for (auto it = members.begin(); it != members.end(); ++it) object.insert(it.key(), fromJson(it.value()));
      return BackendJSONValue(std::move(object));
    }
    // Undefined becomes null as well, so it is written back as an explicit null.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      break;
  }
  return BackendJSONValue();
}

QJsonValue BackendJSONValue::toJson(const JsonPathNode& node) const {
  // One overload for each case of the variant: std::visit passes the exact type held, so a bool is
  // not written as a number.
  struct Writer {
    const JsonPathNode& node;
    QJsonValue operator()(const QString& text) const { return text; }
    QJsonValue operator()(double number) const { return json_detail::writeDouble(number, node); }
    QJsonValue operator()(bool flag) const { return flag; }
    QJsonValue operator()(const Array& array) const {
      QJsonArray written;
      // The child node is given the address of this level's node, which stays alive because the
      // recursive call ends before this frame does.
      for (qsizetype i = 0; i < array.size(); ++i) written.append(array.at(i).toJson(JsonPathNode(&node, i)));
      return written;
    }
    QJsonValue operator()(const Object& object) const {
      QJsonObject written;
      for (auto it = object.begin(); it != object.end(); ++it)
        written.insert(it.key(), it.value().toJson(JsonPathNode(&node, it.key())));
      return written;
    }
    QJsonValue operator()(Null) const { return QJsonValue(QJsonValue::Null); }
  };
  return std::visit(Writer{node}, m_value);
}

bool operator==(const BackendJSONValue& a, const BackendJSONValue& b) {
  // Everything below relies on this test: once the cases match, the accessor used on b cannot
  // return null where the one on a did not.
  if (a.m_value.index() != b.m_value.index()) return false;
  if (const auto* x = a.array()) {
    const auto& y = *b.array();
    if (x->size() != y.size()) return false;
    // QList's own == takes two lists that share storage as equal without looking inside. Going
    // element by element keeps a copied list that holds NaN unequal to its source.
    for (qsizetype i = 0; i < x->size(); ++i) {
      if (!(x->at(i) == y.at(i))) return false;
    }
    return true;
  }
  if (const auto* x = a.object()) {
    const auto& y = *b.object();
    if (x->size() != y.size()) return false;
    // Keys are unique and the sizes equal, so finding each key of one side in the other is enough.
    // A missing key is told apart from a null member: {"a": null} differs from {"b": null}.
    for (auto it = x->begin(); it != x->end(); ++it) {
      const auto found = y.find(it.key());
      if (found == y.end() || !(it.value() == found.value())) return false;
    }
    return true;
  }
  if (const auto* x = a.string()) return *x == *b.string();
  if (const auto* x = a.number()) return *x == *b.number();
  if (const auto* x = a.boolean()) return *x == *b.boolean();
  return true;  // both null
}

}  // namespace vorn
