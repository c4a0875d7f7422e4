#pragma once

#include "model/CanvasCard.h"
#include "model/ProjectResolution.h"

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vorn {

class EditorState;
class PlayerController;
class TimelineState;

// What the full-screen preview overlay shows: one canvas card with its media file or, without a card,
// the timeline with its player, editing state and latest live frame. A value the editor builds each
// time it lays out; it has an identity (the card's, or one per process for every card-less record) so
// the overlay tells another item from a rebuild of the same one, and no equality.
struct FloatingPreviewFullscreenPresentation {
  std::optional<CanvasCard> card;
  std::optional<QUrl> cardURL;
  QPointer<PlayerController> playerController;
  QPointer<TimelineState> timelineState;
  std::optional<QImage> livePreviewFrame;
  ProjectResolution projectResolution;
  bool isInGap = false;

  QUuid id() const;

  // The identity every card-less record of this process shares, drawn at random on first use.
  static QUuid cardlessID();
  // Whether a card can be shown full screen: video, image, audio and music cards that are not
  // generating and did not fail to generate.
  static bool canPresent(const CanvasCard& card);
  // The record the editor builds while the canvas is the active section and its full-screen card id
  // names a card that can be presented; none otherwise.
  static std::optional<FloatingPreviewFullscreenPresentation> forEditor(EditorState& editor,
                                                                        const ProjectResolution& resolution);
};

}  // namespace vorn
