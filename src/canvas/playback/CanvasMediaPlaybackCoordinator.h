#pragma once

#include <QObject>
#include <QUuid>

#include <optional>

namespace vorn {

// The main-thread record of which owner holds media playback on the canvas. Views observe
// activeOwnerIDChanged, which fires on every assignment.
class CanvasMediaPlaybackCoordinator : public QObject {
  Q_OBJECT

 public:
  explicit CanvasMediaPlaybackCoordinator(QObject* parent = nullptr);

  std::optional<QUuid> activeOwnerID() const;
  void setActiveOwnerID(std::optional<QUuid> owner);
  // Clears the owner only when `owner` still holds playback, so a late release from a former owner
  // does not take it from its successor.
  void releaseActiveOwner(const QUuid& owner);

 Q_SIGNALS:
  void activeOwnerIDChanged();

 private:
  std::optional<QUuid> m_activeOwnerID;
};

}  // namespace vorn
