#pragma once

#include "model/JsonCoding.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariant>

#include <optional>

#include "support/TestData.h"

namespace vorn::test {

inline QByteArray readModelFixture(const QString& name) {
  QFile file(dataPath(QStringLiteral("model/") + name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

inline QJsonObject modelFixtureObject(const QString& name) {
  return QJsonDocument::fromJson(readModelFixture(name)).object();
}

// A copy of `root` with the member at `path` replaced by `value`, or removed when `value` is empty.
// Path steps are member names, or array indices written as numbers ("timeline.tracks.0.clips.1.id").
inline QJsonValue withMember(const QJsonValue& root, QStringList path, const std::optional<QJsonValue>& value) {
  const QString step = path.takeFirst();
  bool isIndex = false;
  const int index = step.toInt(&isIndex);
  if (isIndex) {
    QJsonArray array = root.toArray();
    if (path.isEmpty()) {
      if (value) {
        array[index] = *value;
      } else {
        array.removeAt(index);
      }
    } else {
      array[index] = withMember(array.at(index), path, value);
    }
    return array;
  }
  QJsonObject object = root.toObject();
  if (path.isEmpty()) {
    if (value) {
      object.insert(step, *value);
    } else {
      object.remove(step);
    }
  } else {
    object.insert(step, withMember(object.value(step), path, value));
  }
  return object;
}

inline QByteArray documentText(const QJsonValue& value) {
  return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

}  // namespace vorn::test
