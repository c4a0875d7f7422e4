/*
 * Codes copied cards to JSON and back, with coding errors turned into an empty result or a verdict
 * instead of an exception. Decoding checks the byte size, then the card count, then each card's
 * geometry, so the cheap bounds come before the costly work.
 */
#include "editor/CanvasCardsPayload.h"

#include "model/JsonCoding.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace vorn {

namespace {

struct CardsPayloadRecord {
  QList<CanvasCard> cards;
  static CardsPayloadRecord fromJson(const JsonObjectReader& reader) { return {reader.getList<CanvasCard>("cards")}; }
  void toJson(JsonObjectWriter& writer) const { writer.put("cards", cards); }
};

bool hasFiniteGeometry(const CanvasCard& card) {
  return std::isfinite(card.worldPosition.x) && std::isfinite(card.worldPosition.y) &&
         std::isfinite(card.worldSize.width) && std::isfinite(card.worldSize.height);
}

}  // namespace

namespace CanvasCardsPayload {

std::optional<QByteArray> encode(const QList<CanvasCard>& cards) {
  if (cards.isEmpty()) return std::nullopt;
  try {
    return encodeJsonText(CardsPayloadRecord{cards}, false);
  } catch (const JsonCodingError&) {
    return std::nullopt;
  }
}

Decoded decode(const QByteArray& data) {
  if (data.size() > kMaximumBytes) return {Verdict::refused, {}};
  QJsonValue root;
  try {
    root = parseJsonText(data);
  } catch (const JsonCodingError&) {
    return {};
  }
  // Counted on the raw array, before any card is built. A root that is not an object yields no
  // array here and is left to the decoding below.
  const QJsonValue list = root.toObject().value(QStringLiteral("cards"));
  if (list.isArray() && list.toArray().size() > kMaximumCards) return {Verdict::refused, {}};
  Decoded decoded;
  try {
    decoded.cards = decodeJson<CardsPayloadRecord>(root).cards;
  } catch (const JsonCodingError&) {
    // Numbers that no double holds already fail here, so such a payload never reaches the canvas.
    return {};
  }
  // One card with an infinite or NaN coordinate or size refuses the whole payload, so no partial
  // list is returned.
  for (const CanvasCard& card : decoded.cards) {
    if (!hasFiniteGeometry(card)) return {Verdict::refused, {}};
  }
  decoded.verdict = decoded.cards.isEmpty() ? Verdict::unusable : Verdict::cards;
  return decoded;
}

std::optional<QList<CanvasCard>> readCards(const QMimeData* data) {
  const QString type = QString::fromLatin1(kMimeType);
  if (!data || !data->hasFormat(type)) return std::nullopt;
  Decoded decoded = decode(data->data(type));
  if (decoded.verdict != Verdict::cards) return std::nullopt;
  // The move is explicit because returning a member of a local would otherwise copy it.
  return std::move(decoded.cards);
}

}  // namespace CanvasCardsPayload

}  // namespace vorn
