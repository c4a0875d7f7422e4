#pragma once

#include "timeline/monitor/PreviewPlayerLayer.h"

namespace vorn {

class PlayerController;

// Shows a card session's player in the floating preview and the full-screen overlay: its pictures
// fitted with their aspect ratio kept, letterboxed on black, following size changes at once. Given
// the player it already shows, it does nothing.
class CardPlayerView : public PreviewPlayerLayer {
  Q_OBJECT

 public:
  explicit CardPlayerView(PlayerController* player, QWidget* parent = nullptr);
};

}  // namespace vorn
