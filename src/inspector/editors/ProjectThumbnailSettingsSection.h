#pragma once

#include "design/controls/ActionButton.h"

#include <QFuture>
#include <QImage>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QAbstractButton;

namespace vorn {
class EditorState;
}

namespace vorn::inspector {

// The large "Use Frame at Playhead" button of the empty thumbnail state; it stays enabled whatever the player says.
class ProjectThumbnailUseFrameButton final : public VornFoundation::ActionButton {
  Q_OBJECT

 public:
  explicit ProjectThumbnailUseFrameButton(EditorState& state, QWidget* parent = nullptr);
};

// The project's thumbnail with hover buttons to replace it from the playhead or clear it, or a dashed placeholder
// when there is none. The image is loaded afresh whenever the editor's thumbnail token changes, keyed by that
// token, and whenever its file changes on disk (MediaFileWatch); a load that a newer one superseded is dropped, and
// the image shown stays until the new one is there.
class ProjectThumbnailSettingsSection final : public QWidget {
  Q_OBJECT

 public:
  using Loader = std::function<QFuture<std::optional<QImage>>(const QUrl& url, const QUuid& assetID,
                                                              const QString& sourceVersion, int maxPixels)>;

  static constexpr int kMaximumPixels = 768;

  ProjectThumbnailSettingsSection(EditorState& state, Loader loader, std::function<bool()> isPlayerReady,
                                  QWidget* parent = nullptr);

  const std::optional<QImage>& thumbnailImage() const { return m_image; }
  bool isThumbnailHovered() const { return m_hovered; }
  QWidget* thumbnailView() const { return m_thumbnailView; }
  QWidget* emptyState() const { return m_emptyState; }
  QAbstractButton* useFrameHoverButton() const { return m_useFrameHover; }
  QAbstractButton* clearHoverButton() const { return m_clearHover; }
  VornFoundation::ActionButton* useFrameButton() const { return m_useFrameButton; }

  void playerReadinessChanged();
  void setThumbnailHovered(bool hovered);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void load();
  void present(std::optional<QImage> image);
  void useFrame();
  void clear();

  EditorState& m_state;
  Loader m_load;
  std::function<bool()> m_isPlayerReady;
  std::optional<QImage> m_image;
  bool m_hovered = false;
  bool m_started = false;
  // Bumped by every load, so an answer for an older token is recognised and dropped.
  std::uint64_t m_loadGeneration = 0;
  QWidget* m_thumbnailView;
  QWidget* m_emptyState;
  QAbstractButton* m_useFrameHover;
  QAbstractButton* m_clearHover;
  VornFoundation::ActionButton* m_useFrameButton;
};

}  // namespace vorn::inspector
