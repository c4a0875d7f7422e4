#pragma once

#include "generation/service/GenerationHost.h"

#include <QPointer>

namespace vorn {

class EditorState;

// The editor as its generation service sees it: the canvas cards, the card writes a generation makes (never undo
// steps: the service fills cards the user already placed), placement beside a card, the project's files and the
// editor's toasts. The editor owns the one shared pointer; the service holds it weakly, so nothing here outlives the
// editor. Main thread.
class EditorGenerationHost final : public GenerationHost {
 public:
  explicit EditorGenerationHost(EditorState& editor) : m_editor(&editor) {}

  QList<CanvasCard> cards() const override;
  std::optional<CanvasCard> card(const QUuid& cardID) const override;
  void updateCard(const QUuid& cardID, const std::function<CanvasCard(CanvasCard)>& transform) override;
  void appendCard(const CanvasCard& card) override;
  void setGenerationJob(const QUuid& cardID, const QString& jobID, qint64 estimatedCredits) override;
  void markGenerationFailed(const QUuid& cardID, const QString& message, const std::optional<QString>& code,
                            const std::optional<QString>& detail) override;
  void updateGenerationProgress(const QUuid& cardID, double progress, std::optional<qint64> estimatedCredits) override;
  WorldPoint placementBeside(const QUuid& besideCardID, const WorldSize& size) const override;
  void settlePlacement(const QUuid& cardID) override;
  std::optional<QString> projectPath() const override;
  std::optional<QString> assetPath(const QUuid& assetID) const override;
  void appendAsset(const Asset& asset) override;
  void showToast(const QString& text, ToastKind kind) override;

 private:
  QPointer<EditorState> m_editor;
};

}  // namespace vorn
