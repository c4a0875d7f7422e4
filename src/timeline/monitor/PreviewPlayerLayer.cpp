/*
 * Holds the latest picture of one player and paints it centred on black. Pictures come in through
 * the frameReady connection, which stores the image and asks for a repaint, so paintEvent reads
 * nothing but the stored copy. The layer also reports itself to the player as a viewer, covered or
 * not, and takes itself off when the player is switched or the layer goes.
 */
#include "timeline/monitor/PreviewPlayerLayer.h"

#include "timeline/monitor/PlayerController.h"

#include <QPainter>

namespace vorn {

PreviewPlayerLayer::PreviewPlayerLayer(PlayerController* player, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setPlayer(player);
}

PreviewPlayerLayer::~PreviewPlayerLayer() {
  if (m_player) m_player->removeViewer(this);
}

void PreviewPlayerLayer::setCovered(bool covered) {
  if (covered == m_covered) return;
  m_covered = covered;
  if (m_player) m_player->setViewerCovered(this, covered);
}

void PreviewPlayerLayer::setPlayer(PlayerController* player) {
  if (player == m_player) return;
  // The old connection goes first, so no late picture of the former player can overwrite the new
  // one's.
  disconnect(m_connection);
  if (m_player) m_player->removeViewer(this);
  m_player = player;
  if (player) player->setViewerCovered(this, m_covered);
  m_image = player ? player->currentFrame() : QImage();
  if (player) {
    m_connection = connect(player, &PlayerController::frameReady, this, [this](const QImage& image) {
      m_image = image;
      update();
    });
  }
  update();
}

void PreviewPlayerLayer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // WA_OpaquePaintEvent means Qt clears nothing beforehand, so the whole rectangle must be filled
  // even when there is no picture.
  painter.fillRect(rect(), Qt::black);
  if (m_image.isNull() || m_image.width() <= 0 || m_image.height() <= 0) return;
  // A 1920 by 1080 picture in an 800 by 600 view becomes 800 by 450, drawn 75 down from the top.
  QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
  const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                      fitted.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, m_image);
}

}  // namespace vorn
