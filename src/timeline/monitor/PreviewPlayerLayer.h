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

  void setPlayer(PlayerController* player);
  PlayerController* player() const { return m_player; }
  const QImage& image() const { return m_image; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<PlayerController> m_player;
  QMetaObject::Connection m_connection;
  QImage m_image;
};

}  // namespace vorn
