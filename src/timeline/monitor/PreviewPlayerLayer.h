#pragma once

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace vorn {

class PlayerController;

// Shows a player's pictures: the whole picture fitted to the view with its aspect ratio kept, over
// black. Given the player it already shows, it does nothing.
class PreviewPlayerLayer : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewPlayerLayer(PlayerController* player = nullptr, QWidget* parent = nullptr);
  ~PreviewPlayerLayer() override;

  void setPlayer(PlayerController* player);
  // Whether the view that holds the layer draws something over it; the player then need not draw the pictures of
  // paused seeks (PlayerController::setViewerCovered).
  void setCovered(bool covered);
  bool isCovered() const { return m_covered; }
  PlayerController* player() const { return m_player; }
  const QImage& image() const { return m_image; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<PlayerController> m_player;
  QMetaObject::Connection m_connection;
  QImage m_image;
  bool m_covered = false;
};

}  // namespace vorn
