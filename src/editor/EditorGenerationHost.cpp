/*
 * Passes the generation service's reads and writes on to the editor and its canvas state. The
 * editor sits behind a QPointer, which Qt clears when the editor is destroyed, so each method
 * tests it first. Without an editor, reads answer with an empty value and writes do nothing, which
 * lets a late answer from a running generation arrive harmlessly.
 */
#include "editor/EditorGenerationHost.h"

#include "editor/CanvasPlacement.h"
#include "editor/EditorState.h"

#include <chrono>

namespace vorn {

namespace {

// Long enough to read the low-disk-space warning, the one toast a generation raises.
constexpr std::chrono::milliseconds kToastTime{6000};

EditorState::TransientMessage::Kind messageKind(GenerationHost::ToastKind kind) {
  switch (kind) {
    case GenerationHost::ToastKind::success:
      return EditorState::TransientMessage::Kind::success;
    case GenerationHost::ToastKind::warning:
      return EditorState::TransientMessage::Kind::warning;
    case GenerationHost::ToastKind::error:
      return EditorState::TransientMessage::Kind::error;
    // Leaving the switch here makes info the result for a value outside the enum too.
    case GenerationHost::ToastKind::info:
      break;
  }
  return EditorState::TransientMessage::Kind::info;
}

}  // namespace

QList<CanvasCard> EditorGenerationHost::cards() const {
  return m_editor ? m_editor->canvasState().cards() : QList<CanvasCard>();
}

// The result is a copy, so the caller may hold it while the canvas changes; it shows the card as
// it was at the call.
std::optional<CanvasCard> EditorGenerationHost::card(const QUuid& cardID) const {
  return m_editor ? m_editor->canvasState().card(cardID) : std::nullopt;
}

void EditorGenerationHost::updateCard(const QUuid& cardID, const std::function<CanvasCard(CanvasCard)>& transform) {
  if (!m_editor) return;
  // The transform returns a whole card while the canvas hands out one to edit in place, so the
  // result is assigned back over it. The lambda captures the transform by reference and so has to
  // run before this call returns.
  m_editor->canvasState().updateCardWithoutHistory(cardID, [&](CanvasCard& card) { card = transform(card); });
}

void EditorGenerationHost::appendCard(const CanvasCard& card) {
  if (m_editor) m_editor->canvasState().appendCard(card);
}

void EditorGenerationHost::setGenerationJob(const QUuid& cardID, const QString& jobID, qint64 estimatedCredits) {
  if (m_editor) m_editor->canvasState().setGenerationJob(cardID, jobID, estimatedCredits);
}

void EditorGenerationHost::markGenerationFailed(const QUuid& cardID, const QString& message,
                                                const std::optional<QString>& code,
                                                const std::optional<QString>& detail) {
  if (m_editor) m_editor->canvasState().markGenerationFailed(cardID, message, code, detail);
}

void EditorGenerationHost::updateGenerationProgress(const QUuid& cardID, double progress,
                                                    std::optional<qint64> estimatedCredits) {
  if (m_editor) m_editor->canvasState().updateGenerationProgress(cardID, progress, estimatedCredits);
}

WorldPoint EditorGenerationHost::placementBeside(const QUuid& besideCardID, const WorldSize& size) const {
  if (!m_editor) return {};
  if (const CanvasCard* beside = m_editor->canvasState().findCard(besideCardID)) {
    return m_editor->nextFreePosition(*beside, size);
  }
  // The card to place beside may have been deleted while the generation ran; the new card then
  // goes to the middle of what is visible.
  return m_editor->visibleCanvasCenter();
}

void EditorGenerationHost::settlePlacement(const QUuid& cardID) {
  if (!m_editor) return;
  CanvasState& canvas = m_editor->canvasState();
  // No resolution means there is nothing to apply, and the card keeps its position.
  if (const std::optional<CanvasPlacement::Resolution> settled = CanvasPlacement::resolution(cardID, canvas)) {
    canvas.applyPlacement(*settled, cardID);
  }
}

std::optional<QString> EditorGenerationHost::projectPath() const {
  return m_editor ? m_editor->projectPath() : std::nullopt;
}

std::optional<QString> EditorGenerationHost::assetPath(const QUuid& assetID) const {
  if (!m_editor) return std::nullopt;
  const std::optional<QUrl> url = m_editor->assetURL(assetID);
  // A URL that is not a local file has no path on disk, so it is answered like an unknown asset.
  if (!url || !url->isLocalFile()) return std::nullopt;
  return url->toLocalFile();
}

void EditorGenerationHost::appendAsset(const Asset& asset) {
  if (m_editor) m_editor->appendAsset(asset);
}

void EditorGenerationHost::showToast(const QString& text, ToastKind kind) {
  if (m_editor) m_editor->showTransientMessage(text, messageKind(kind), kToastTime);
}

}  // namespace vorn
