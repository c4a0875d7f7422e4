#pragma once

#include "generation/textstudio/TextStudioRewriteInputs.h"
#include "model/GenerationPropertyValue.h"

#include <QList>
#include <QString>

namespace vorn {

// A reference the inputs section offers to stage: a text card's text or an image card's picture.
struct TextStudioReferenceCandidate {
  // "image:" and the asset's id, or "text:" and the card's id (upper-case UUID text).
  QString id;
  QString label;
  TextStudioRewriteInputs::Reference reference;
  friend bool operator==(const TextStudioReferenceCandidate&, const TextStudioReferenceCandidate&) = default;
};

// A parameter of the chosen model the inputs section offers to stage, with the value it starts with.
struct TextStudioPropertyCandidate {
  QString key;
  QString label;
  QString iconSymbol;
  GenerationPropertyValue defaultValue;
  // The choices offered; empty for free input.
  QList<QString> options;
  friend bool operator==(const TextStudioPropertyCandidate&, const TextStudioPropertyCandidate&) = default;
};

}  // namespace vorn
