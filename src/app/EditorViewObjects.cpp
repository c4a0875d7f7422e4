/*
 * Builds the helpers one editor's views share and ties them to the editor state through Qt
 * ownership, which is also how `of` finds them again. The player and the preview frames are held
 * by shared pointers.
 */
#include "app/EditorViewObjects.h"

#include "canvas/preview/FloatingPreviewCardSession.h"
#include "design/shared/LivePreviewLayerView.h"
#include "editor/EditorPreviewFrameService.h"
#include "editor/EditorState.h"
#include "media/CanvasPerfMonitor.h"
#include "render/frame/PreviewFrameService.h"
#include "timeline/bars/TimelineBarServices.h"
#include "timeline/monitor/PlayerController.h"

namespace vorn {

EditorViewObjects::EditorViewObjects(EditorState& state, std::shared_ptr<PlayerController> player,
                                     std::shared_ptr<EditorPreviewFrameService> previewFrames)
    : QObject(&state),
      m_player(std::move(player)),
      m_previewFrames(std::move(previewFrames)),
      m_cardSession(new FloatingPreviewCardSession(FloatingPreviewCardSession::Options{}, this)),
      m_livePreviewHost(std::make_shared<VornFoundation::LivePreviewLayerHost>()),
      m_perfMonitor(new CanvasPerfMonitor(CanvasPerfMonitor::standardLinkFactory(), this)) {
  // Made in the body, after the members it reads: frameEngine() looks at m_previewFrames, which
  // must already be set.
  m_timelineBars = new EditorTimelineBarServices(state.playback(), editorTimelineBarLinks(state), m_player.get(),
                                                 frameEngine(), this);
}

EditorViewObjects::~EditorViewObjects() = default;

// Searches direct children only, so objects nested deeper in the state are not considered; the
// result is null when there are none.
EditorViewObjects* EditorViewObjects::of(EditorState& state) {
  return state.findChild<EditorViewObjects*>(QString(), Qt::FindDirectChildrenOnly);
}

PreviewFrameService* EditorViewObjects::frameEngine() const {
  return m_previewFrames ? m_previewFrames->frameEngine() : nullptr;
}

}  // namespace vorn
