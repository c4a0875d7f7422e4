#pragma once

#include "model/CanvasCard.h"

#include <QByteArray>
#include <QList>
#include <QMimeData>

#include <optional>

namespace vorn {

// The private clipboard payload of copied canvas cards, the JSON object {"cards": [...]}. The board writes
// it and the canvas state pastes it, so both code it here.
namespace CanvasCardsPayload {

inline constexpr char kMimeType[] = "studio.vorn.canvas-cards";
// The payload comes from outside the program: anything larger is refused before it is parsed or pasted.
inline constexpr qsizetype kMaximumCards = 10000;
inline constexpr qsizetype kMaximumBytes = 16 * 1024 * 1024;

enum class Verdict {
  cards,     // at least one usable card
  unusable,  // not a payload of this program, or no cards: a paste may fall back to file URLs
  refused,   // past a bound or with a card outside the plane: nothing of the clipboard is pasted
};

struct Decoded {
  Verdict verdict = Verdict::unusable;
  QList<CanvasCard> cards;
};

// Compact JSON; none for no cards or a card that cannot be coded.
std::optional<QByteArray> encode(const QList<CanvasCard>& cards);
Decoded decode(const QByteArray& data);
// The cards of the payload on a clipboard's data; none without a usable payload.
std::optional<QList<CanvasCard>> readCards(const QMimeData* data);

}  // namespace CanvasCardsPayload

}  // namespace vorn
