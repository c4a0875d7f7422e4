/*
 * Passes the player and parent to the base layer and sets a fixed object name.
 */
#include "canvas/preview/CardPlayerView.h"

namespace vorn {

CardPlayerView::CardPlayerView(PlayerController* player, QWidget* parent) : PreviewPlayerLayer(player, parent) {
  setObjectName(QStringLiteral("floatingPreview.cardPlayer"));
}

}  // namespace vorn
