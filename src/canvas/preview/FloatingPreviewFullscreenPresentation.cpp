/*
 * Decides whether a canvas card can be shown full screen and builds the record that describes it.
 * forEditor reads the active section, the chosen card and its asset URL from the editor, with
 * canPresent as the last check. id gives callers a stable way to tell one record from the next.
 */
#include "canvas/preview/FloatingPreviewFullscreenPresentation.h"

#include "editor/CanvasState.h"
#include "editor/EditorState.h"

namespace vorn {

QUuid FloatingPreviewFullscreenPresentation::cardlessID() {
  static const QUuid id = QUuid::createUuid();
  return id;
}

QUuid FloatingPreviewFullscreenPresentation::id() const { return card ? card->id : cardlessID(); }

bool FloatingPreviewFullscreenPresentation::canPresent(const CanvasCard& card) {
  switch (card.kind) {
    case CardKind::video:
    case CardKind::image:
    case CardKind::audio:
    case CardKind::music:
      break;
    case CardKind::text:
    case CardKind::stickyNote:
      return false;
  }
  const auto& phase = card.metadata.generationPhase;
  return !phase || phase->kind == CanvasCardMetadata::GenerationPhase::Kind::complete;
}

std::optional<FloatingPreviewFullscreenPresentation> FloatingPreviewFullscreenPresentation::forEditor(
    EditorState& editor, const ProjectResolution& resolution) {
  // Each failed check ends in no record, so a stale card id or a switch to another section yields
  // nothing to show.
  if (editor.activeSection() != EditorSection::canvas) return std::nullopt;
  const std::optional<QUuid>& cardID = editor.fullscreenPreviewCardID();
  if (!cardID) return std::nullopt;
  const std::optional<CanvasCard> card = editor.canvasState().card(*cardID);
  if (!card || !canPresent(*card)) return std::nullopt;
  FloatingPreviewFullscreenPresentation presentation;
  // The record holds the card as it was at this call. The player, timeline and live frame fields
  // stay empty.
  presentation.card = card;
  presentation.cardURL = editor.assetURL(card->assetID);
  presentation.projectResolution = resolution;
  return presentation;
}

}  // namespace vorn
