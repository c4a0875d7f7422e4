/*
 * Prints Qt values on one line each. Strings and lists are converted to std::string first, while
 * JSON objects and arrays are turned into a QJsonValue and share its overload, so their output has
 * the same form.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable GoogleTest failure messages for Qt types (found by argument-dependent lookup, so they live in the
// types' own namespace, the global one).
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
// The items go unquoted: an empty list and a list of one empty string both print [].
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
// A QJsonDocument holds only an array or an object at its top, so the value is wrapped in a
// one-item array: 5 prints as [5], and the array [1,2] as [[1,2]].
inline void PrintTo(const QJsonValue& value, std::ostream* out) {
  *out << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}
inline void PrintTo(const QJsonObject& value, std::ostream* out) { PrintTo(QJsonValue(value), out); }
inline void PrintTo(const QJsonArray& value, std::ostream* out) { PrintTo(QJsonValue(value), out); }
inline void PrintTo(const QPointF& p, std::ostream* out) { *out << '(' << p.x() << ", " << p.y() << ')'; }
inline void PrintTo(const QRectF& r, std::ostream* out) {
  *out << '(' << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ')';
}
inline void PrintTo(const QSizeF& s, std::ostream* out) { *out << s.width() << " x " << s.height(); }
