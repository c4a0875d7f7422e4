/*
 * Maps each card kind to its stored word, its title and the rules for generation. The stored word
 * is the kind's identity outside the enum: JSON, hashing and parsing go through it, while the
 * title is a separate text for display.
 */
#include "model/CardKind.h"

namespace vorn {

// Changing a word here makes values saved with the old one unreadable, since parsing compares with
// exactly these texts.
QString toStoredText(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return QStringLiteral("video");
    case CardKind::image:
      return QStringLiteral("image");
    case CardKind::audio:
      return QStringLiteral("audio");
    case CardKind::music:
      return QStringLiteral("music");
    case CardKind::text:
      return QStringLiteral("text");
    case CardKind::stickyNote:
      return QStringLiteral("stickyNote");
  }
  return QStringLiteral("video");
}

std::optional<CardKind> cardKindFromStoredText(QStringView text) {
  // Parsing tries the kinds in kAllCardKinds, so a kind left out of that array can be written but
  // not read back.
  for (CardKind kind : kAllCardKinds) {
    if (text == toStoredText(kind)) return kind;
  }
  return std::nullopt;
}

QString cardKindTitle(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return QStringLiteral("Video");
    case CardKind::image:
      return QStringLiteral("Image");
    case CardKind::audio:
      return QStringLiteral("Audio");
    case CardKind::music:
      return QStringLiteral("Music");
    case CardKind::text:
      return QStringLiteral("Text");
    case CardKind::stickyNote:
      return QStringLiteral("Sticky Note");
  }
  return QStringLiteral("Video");
}

bool isMediaKind(CardKind kind) {
  return kind == CardKind::video || kind == CardKind::image || kind == CardKind::audio || kind == CardKind::music;
}

// The relation has a direction: an image accepts text, but a video does not. No kind accepts a
// sticky note.
QSet<CardKind> acceptedInputKinds(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return {CardKind::image};
    case CardKind::image:
      return {CardKind::image, CardKind::text};
    case CardKind::audio:
      return {CardKind::text};
    case CardKind::music:
      return {CardKind::image};
    case CardKind::text:
      return {CardKind::image, CardKind::text};
    case CardKind::stickyNote:
      return {};
  }
  return {};
}

QList<CardKind> generatableKinds() {
  return {CardKind::video, CardKind::image, CardKind::audio, CardKind::music, CardKind::text};
}

}  // namespace vorn
