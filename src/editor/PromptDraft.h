#pragma once

#include "model/CardKind.h"
#include "model/GenerationPropertyValue.h"
#include "model/WorldGeometry.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

// The open generation draft of an editor: the recipe a person fills in on the canvas before pressing Generate. The
// editor holds at most one (EditorState::activeGenerationDraft); the generation panel reads it and writes every edit
// back whole. A submitted draft's placeholder card takes its id.
struct PromptDraft {
  QUuid id;
  // What is generated; a sticky-note draft makes a note instead of a generation.
  CardKind kind = CardKind::image;
  // Where the draft sits on the canvas and where its card goes (a card's position is its centre).
  WorldPoint worldPosition;
  // Becomes the card's label when not blank.
  QString title;
  QList<QUuid> tagIDs;
  // As typed, never trimmed.
  QString prompt;
  // The catalog model's public id; none chosen yet.
  std::optional<QString> selectedModel;
  std::optional<QUuid> selectedSystemPromptID;
  // Input cards in pick order: text cards give texts, image cards reference images.
  QList<QUuid> attachedCardIDs;
  std::optional<QUuid> videoStartFrameCardID;
  std::optional<QUuid> videoEndFrameCardID;
  QMap<QString, GenerationPropertyValue> extraProperties;
  // Parameters the panel shows as unset; kept with the draft, never sent.
  QSet<QString> unsetPropertyKeys;

  friend bool operator==(const PromptDraft&, const PromptDraft&) = default;
};

}  // namespace vorn
