/*
 * Converts a colour grade to and from JSON and tells whether it would change anything. Reading is
 * all or nothing: `fromJson` gathers its values through `number` and `triplet`, and one missing or
 * mistyped value rejects the whole node, so no caller receives a half-filled grade.
 */
#include "render/color/ColorGradingNode.h"

namespace vorn {

namespace {

// A missing key yields an undefined value, which fails the type test just as a string does.
// Numbers written from a float return to the same float, since widening to double loses nothing.
std::optional<float> number(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (!value.isDouble()) return std::nullopt;
  return float(value.toDouble());
}

std::optional<ColorTriplet> triplet(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (!value.isObject()) return std::nullopt;
  return ColorTriplet::fromJson(value.toObject());
}

}  // namespace

QJsonObject ColorTriplet::toJson() const {
  return QJsonObject{
      {QStringLiteral("r"), double(r)}, {QStringLiteral("g"), double(g)}, {QStringLiteral("b"), double(b)}};
}

std::optional<ColorTriplet> ColorTriplet::fromJson(const QJsonObject& object) {
  const auto r = number(object, "r"), g = number(object, "g"), b = number(object, "b");
  if (!r || !g || !b) return std::nullopt;
  return ColorTriplet{*r, *g, *b};
}

// Compares exactly, so a contrast of 1.0001 already counts as a change. Id, name and `isEnabled`
// play no part.
bool ColorGradingNode::isIdentity() const {
  return lift == ColorTriplet::zero() && gamma == ColorTriplet::one() && gain == ColorTriplet::one() &&
         offset == ColorTriplet::zero() && contrast == 1 && saturation == 1 && temperature == 0 && tint == 0;
}

const ColorGradingNode& ColorGradingNode::identity() {
  // Built once per process: callers share one node and one id, and another run creates a different
  // id.
  static const ColorGradingNode node = [] {
    ColorGradingNode n;
    n.id = QUuid::createUuid();
    n.name = QStringLiteral("Grade");
    return n;
  }();
  return node;
}

QJsonObject ColorGradingNode::toJson() const {
  return QJsonObject{{QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("isEnabled"), isEnabled},
                     {QStringLiteral("lift"), lift.toJson()},
                     {QStringLiteral("gamma"), gamma.toJson()},
                     {QStringLiteral("gain"), gain.toJson()},
                     {QStringLiteral("offset"), offset.toJson()},
                     {QStringLiteral("contrast"), double(contrast)},
                     {QStringLiteral("saturation"), double(saturation)},
                     {QStringLiteral("temperature"), double(temperature)},
                     {QStringLiteral("tint"), double(tint)}};
}

std::optional<ColorGradingNode> ColorGradingNode::fromJson(const QJsonObject& object) {
  ColorGradingNode node;
  const QJsonValue id = object.value(QStringLiteral("id"));
  const QJsonValue name = object.value(QStringLiteral("name"));
  const QJsonValue enabled = object.value(QStringLiteral("isEnabled"));
  if (!id.isString() || !name.isString() || !enabled.isBool()) return std::nullopt;
  node.id = QUuid::fromString(id.toString());
  // `QUuid::fromString` reports malformed text as a null id, so this rejects both unreadable ids
  // and an explicit null one.
  if (node.id.isNull()) return std::nullopt;
  node.name = name.toString();
  node.isEnabled = enabled.toBool();
  const auto lift = triplet(object, "lift"), gamma = triplet(object, "gamma"), gain = triplet(object, "gain"),
             offset = triplet(object, "offset");
  const auto contrast = number(object, "contrast"), saturation = number(object, "saturation"),
             temperature = number(object, "temperature"), tint = number(object, "tint");
  // Tested before the assignments below, which dereference each optional.
  if (!lift || !gamma || !gain || !offset || !contrast || !saturation || !temperature || !tint) return std::nullopt;
  node.lift = *lift;
  node.gamma = *gamma;
  node.gain = *gain;
  node.offset = *offset;
  node.contrast = *contrast;
  node.saturation = *saturation;
  node.temperature = *temperature;
  node.tint = *tint;
  return node;
}

}  // namespace vorn
