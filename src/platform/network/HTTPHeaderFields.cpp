/*
 * Keeps the fields in a plain list searched from the front, with set() ensuring that a name occurs
 * once whatever its letter case.
 */
#include "platform/network/HTTPHeaderFields.h"

namespace vorn {
namespace {

bool sameFieldName(QByteArrayView a, QByteArrayView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

void HTTPHeaderFields::set(QByteArrayView name, QByteArrayView value) {
  for (Field& field : m_fields) {
    if (sameFieldName(field.first, name)) {
      // Overwritten in place, so the field keeps its position: setting "Accept" and later "accept"
      // leaves one entry, spelled "accept", where the first stood.
      field = {name.toByteArray(), value.toByteArray()};
      return;
    }
  }
  m_fields.append({name.toByteArray(), value.toByteArray()});
}

std::optional<QByteArray> HTTPHeaderFields::value(QByteArrayView name) const {
  for (const Field& field : m_fields) {
    if (sameFieldName(field.first, name)) return field.second;
  }
  return std::nullopt;
}

void HTTPHeaderFields::remove(QByteArrayView name) {
  m_fields.removeIf([name](const Field& field) { return sameFieldName(field.first, name); });
}

}  // namespace vorn
