#pragma once

#include "model/JsonCoding.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace vorn {

// What a canvas card holds; the same kinds say what media a timeline clip shows and what a library
// entry stands for. The canvas card record exposes it as CanvasCard::CardKind.
enum class CardKind { video, image, audio, music, text, stickyNote };

inline constexpr std::array<CardKind, 6> kAllCardKinds = {CardKind::video, CardKind::image, CardKind::audio,
                                                          CardKind::music, CardKind::text,  CardKind::stickyNote};

QString toStoredText(CardKind kind);
// Exact, case-sensitive match of the six stored words.
std::optional<CardKind> cardKindFromStoredText(QStringView text);

// The kind's name as the interface shows it: "Video", "Image", "Audio", "Music", "Text", "Sticky Note".
QString cardKindTitle(CardKind kind);

// The four kinds backed by an asset (video, image, audio, music).
bool isMediaKind(CardKind kind);

// The kinds of card a generation draft of this kind accepts as attached inputs.
QSet<CardKind> acceptedInputKinds(CardKind kind);
// Every kind a generation can produce, in enumeration order (all but stickyNote).
QList<CardKind> generatableKinds();

inline std::size_t qHash(CardKind kind, std::size_t seed = 0) { return qHash(toStoredText(kind), seed); }

template <>
struct JsonEnumTraits<CardKind> {
  static constexpr const char* typeName = "CardKind";
  static std::optional<CardKind> fromText(QStringView text) { return cardKindFromStoredText(text); }
  static QString toText(CardKind kind) { return toStoredText(kind); }
};

}  // namespace vorn
