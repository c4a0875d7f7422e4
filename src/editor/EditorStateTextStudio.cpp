// Text Studio's place in the editor: which card its one state belongs to, whether the inspector shows a card it
// can work on, the canvas button that opens it, and handing a card back to generation from it.
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "generation/service/GenerationService.h"
#include "generation/textstudio/TextStudioState.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

namespace vorn {

bool EditorState::qualifiesForTextStudio(const CanvasCard& card) {
  if (card.kind != CardKind::text) return false;
  const auto& phase = card.metadata.generationPhase;
  // A card whose text is still being generated has nothing to rewrite yet.
  return !phase || phase->kind != CanvasCardMetadata::GenerationPhase::Kind::generating;
}

TextStudioState* EditorState::bindTextStudio(const QUuid& cardID) {
  assertMainThread();
  // The bound studio keeps its composing state across inspector rebuilds, even while its card is generating or gone.
  if (m_textStudio && m_textStudio->cardID() == cardID) return m_textStudio.get();
  const CanvasCard* card = m_canvasState->findCard(cardID);
  if (!card || !qualifiesForTextStudio(*card)) {
    m_textStudio.reset();
    return nullptr;
  }
  const std::optional<QString> modelID =
      card->metadata.pendingRequest ? std::optional<QString>(card->metadata.pendingRequest->model)
                                    : m_generation->generationService().defaultModelID(GenerationRequest::Kind::text);
  m_textStudio = std::make_unique<TextStudioState>(cardID, modelID);
  qCInfo(logEditor).noquote() << QStringLiteral("Text editor bound — cardId: %1")
                                      .arg(cardID.toString(QUuid::WithoutBraces).toUpper());
  return m_textStudio.get();
}

bool EditorState::isInspectingTextStudioCard() const {
  assertMainThread();
  const InspectorTarget target = inspectorTarget();
  if (target.kind != InspectorTarget::Kind::canvasCard || target.ids.isEmpty()) return false;
  const CanvasCard* card = m_canvasState->findCard(target.ids.first());
  return card && qualifiesForTextStudio(*card);
}

void EditorState::openTextStudio(const QUuid& cardID) {
  assertMainThread();
  const CanvasCard* card = m_canvasState->findCard(cardID);
  if (!card || !qualifiesForTextStudio(*card)) return;
  m_canvasState->selectCard(cardID, false);
  if (TextStudioState* studio = bindTextStudio(cardID)) studio->setWantsReaderFocus(true);
}

void EditorState::reviseGeneratedCard(const QUuid& cardID, bool regenerate, const SystemPromptsStore* systemPrompts) {
  assertMainThread();
  if (m_activeSection == EditorSection::canvas) {
    if (regenerate) {
      m_generation->regenerate(cardID, systemPrompts);
    } else {
      m_generation->openRefineDraft(cardID, systemPrompts, false);
    }
    return;
  }
  // The draft opens on the canvas, so the timeline hands over to it.
  if (m_generation->openRefineDraft(cardID, systemPrompts, false)) setActiveSection(EditorSection::canvas);
}

}  // namespace vorn
