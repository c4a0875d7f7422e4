#pragma once

#include "model/JsonCoding.h"

#include <QByteArray>
#include <QJsonValue>
#include <QStringView>

#include <string>

namespace vorn {

// UTF-8 JSON text of a JSON tree, the members of every object in sorted order (QJsonObject keeps its keys
// sorted), so the same value always gives the same text. Large documents are written on several threads.
QByteArray writeJsonText(const QJsonValue& value, const JsonTextStyle& style);

// The pieces every JSON text writer of ours shares: a string with its quotes and escapes (a lone surrogate,
// which has no UTF-8 form, as a \u escape), and a number (whole numbers as integers, others in their
// shortest exact form).
void appendJsonString(std::string& out, QStringView text, bool escapesSlashes);
void appendJsonNumber(std::string& out, double value);
void appendJsonInteger(std::string& out, qint64 value);

}  // namespace vorn
