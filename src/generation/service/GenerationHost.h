#pragma once

#include "model/Asset.h"
#include "model/CanvasCard.h"
#include "model/WorldGeometry.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

// What the generation service needs of the editor it works for: its canvas cards, the few card writes a generation
// makes, where the project and its assets live, and a way to tell the user something. The service sits below the
// editor, so the editor implements this and hands the service a weak reference (the service never keeps an editor
// alive); tests hand it a fake. Main thread.
class GenerationHost {
 public:
  enum class ToastKind { info, success, warning, error };

  virtual ~GenerationHost() = default;

  virtual QList<CanvasCard> cards() const = 0;
  virtual std::optional<CanvasCard> card(const QUuid& cardID) const = 0;
  // The card passed through `transform` and written back; a missing card is left alone.
  virtual void updateCard(const QUuid& cardID, const std::function<CanvasCard(CanvasCard)>& transform) = 0;
  virtual void appendCard(const CanvasCard& card) = 0;
  // Records the accepted job: `jobID` and `estimatedGenerationCredits`.
  virtual void setGenerationJob(const QUuid& cardID, const QString& jobID, qint64 estimatedCredits) = 0;
  // The failed phase with `message`, the failure code and detail, and no job id; the pending request stays.
  virtual void markGenerationFailed(const QUuid& cardID, const QString& message, const std::optional<QString>& code,
                                    const std::optional<QString>& detail) = 0;
  // Raises a generating card's progress (never lowers it) and records the estimate when given.
  virtual void updateGenerationProgress(const QUuid& cardID, double progress,
                                        std::optional<qint64> estimatedCredits) = 0;
  // Where a new card of `size` goes beside the card `besideCardID`.
  virtual WorldPoint placementBeside(const QUuid& besideCardID, const WorldSize& size) const = 0;
  // Settles a card that may now overlap others (it took its media's size): moved as the canvas settles a resized
  // card, or left where it is when its place is free; a missing card is left alone.
  virtual void settlePlacement(const QUuid& cardID) = 0;
  // The open project's folder; none for a project that was never saved.
  virtual std::optional<QString> projectPath() const = 0;
  // The file of a project asset; none when the asset or its file is unknown.
  virtual std::optional<QString> assetPath(const QUuid& assetID) const = 0;
  virtual void appendAsset(const Asset& asset) = 0;
  // A short message the editor shows for a few seconds, replacing the one shown.
  virtual void showToast(const QString& text, ToastKind kind) = 0;
};

}  // namespace vorn
