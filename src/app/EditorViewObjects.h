#pragma once

#include <QObject>

#include <memory>

namespace vorn {

class CanvasPerfMonitor;
class EditorPreviewFrameService;
class EditorState;
class FloatingPreviewCardSession;
class PlayerController;
class PreviewFrameService;
class TimelineBarServices;

namespace VornFoundation {
class LivePreviewLayerHost;
}

// The objects one open editor's views share, made with its editor state and living as long as it: the
// program monitor's player, the card session of the floating preview (also the program monitor's card
// player), the live preview host, the timeline bars' services and the canvas performance monitor (off until
// toggled). A child of the state.
class EditorViewObjects final : public QObject {
  Q_OBJECT
 public:
  EditorViewObjects(EditorState& state, std::shared_ptr<PlayerController> player,
                    std::shared_ptr<EditorPreviewFrameService> previewFrames);
  ~EditorViewObjects() override;

  // The objects of the state, none when it was made without them.
  static EditorViewObjects* of(EditorState& state);

  PlayerController* player() const { return m_player.get(); }
  FloatingPreviewCardSession* cardSession() const { return m_cardSession; }
  const std::shared_ptr<VornFoundation::LivePreviewLayerHost>& livePreviewHost() const { return m_livePreviewHost; }
  TimelineBarServices* timelineBars() const { return m_timelineBars; }
  CanvasPerfMonitor* perfMonitor() const { return m_perfMonitor; }
  // The frame engine behind the preview frames, none without one.
  PreviewFrameService* frameEngine() const;

 private:
  std::shared_ptr<PlayerController> m_player;
  std::shared_ptr<EditorPreviewFrameService> m_previewFrames;
  FloatingPreviewCardSession* m_cardSession = nullptr;
  std::shared_ptr<VornFoundation::LivePreviewLayerHost> m_livePreviewHost;
  TimelineBarServices* m_timelineBars = nullptr;
  CanvasPerfMonitor* m_perfMonitor = nullptr;
};

}  // namespace vorn
