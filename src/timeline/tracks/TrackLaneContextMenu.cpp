// The lane's context menu: editing commands for the clip under the pointer, or the insertion of an
// adjustment layer over empty lane space. It is built anew each time it opens and keeps nothing.

#include "editor/TimelineLayoutState.h"
#include "editor/TimelineState.h"
#include "platform/MainThread.h"
#include "render/export/ExportScope.h"
#include "timeline/tracks/TrackLaneView.h"
#include "timeline/tracks/TrackRowServices.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace vorn {

namespace {

// Length given to each inserted layer, in timeline seconds; only its start depends on the pointer.
constexpr double kAdjustmentLayerSeconds = 5.0;

// The menu is the connection's context object, so the action cannot run once the menu is
// destroyed. The returned item lets the caller adjust it, as Paste does with its enabled state.
QAction* addMenuItem(QMenu& menu, const QString& title, std::function<void()> action) {
  QAction* item = menu.addAction(title);
  QObject::connect(item, &QAction::triggered, &menu, [action = std::move(action)] { action(); });
  return item;
}

}  // namespace

void TrackLaneView::contextMenuEvent(QContextMenuEvent* event) {
  assertMainThread();
  // A keyboard-invoked menu has no pointer position of its own and targets the last hovered x.
  if (event->reason() == QContextMenuEvent::Mouse) m_hoverX = event->pos().x();
  QMenu* menu = buildContextMenu(this);
  if (!menu) return;
  // popup() returns at once, so the menu has to outlive this handler and frees itself when it
  // closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (menuPresenter) {
    menuPresenter(*menu, event->globalPos());
    // A presenter may never close the menu, so its deletion is queued here as well. It happens
    // from the event loop, after this handler; a menu already destroyed by its own close drops the
    // queued request.
    menu->deleteLater();
  } else {
    menu->popup(event->globalPos());
  }
  event->accept();
}

// Works from m_hoverX alone, so the caller must have set it. Null means there is nothing to offer
// at that x.
QMenu* TrackLaneView::buildContextMenu(QWidget* parent) {
  assertMainThread();
  const ClipHitResult hit = m_state.hitTest(m_track, m_hoverX);
  // Hits on a clip's trim edges are not body hits, so they get the lane menu below, like empty
  // space.
  if (hit.zone == ClipHitResult::Zone::body) {
    for (const Clip& clip : m_track.clips) {
      if (clip.id != hit.clipID) continue;
      auto* menu = new QMenu(parent);
      menu->setObjectName(QStringLiteral("timeline-clip-menu"));
      addClipMenuItems(*menu, clip);
      return menu;
    }
  }
  if (m_track.type == Track::TrackType::text && m_track.laneRole == TrackLaneRole::media) return nullptr;
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("timeline-lane-menu"));
  // Only the title depends on this; both titles run the same insertion on this track.
  const bool audio = m_track.type == Track::TrackType::audio || m_track.laneRole == TrackLaneRole::audioAdjustment;
  addMenuItem(*menu, audio ? tr("Insert Audio Adjustment Layer") : tr("Insert Adjustment Layer"),
              [this] { insertAdjustmentLayerAtHover(); });
  return menu;
}

void TrackLaneView::insertAdjustmentLayerAtHover() {
  const TimelineLayoutState& layout = m_state.layout();
  // Lane x becomes timeline time: at 50 pixels per second, scrolled to 4 s, x = 100 gives 100 / 50
  // + 4 = 6 s.
  const double start = m_hoverX / layout.pixelsPerSecond() + layout.scrollOffset();
  m_state.insertAdjustmentLayer(m_track.id, start, kAdjustmentLayerSeconds);
}

void TrackLaneView::addClipMenuItems(QMenu& menu, const Clip& clip) {
  TimelineState& state = m_state;
  TrackRowServices& services = m_services;
  // The actions run after this function has returned, so they capture the id by value and never
  // the clip reference.
  const QUuid id = clip.id;
  // Most commands act on the selection; these make the clicked clip the whole of it first.
  const auto selectAndPerform = [&state, id](void (TimelineState::*command)()) {
    return [&state, id, command] {
      state.setSelectedClipIDs({id});
      (state.*command)();
    };
  };

  addMenuItem(menu, tr("Duplicate"), selectAndPerform(&TimelineState::duplicateSelectedClips));
  menu.addSeparator();
  addMenuItem(menu, tr("Cut"), [&state, id] {
    state.setSelectedClipIDs({id});
    // If the selection did not take the clip, stop here, so that the clipboard is not touched for
    // nothing.
    if (state.selectedClipIDs().isEmpty()) return;
    // The copy has to come first, since the delete removes the clips it reads.
    state.copySelectedClips();
    state.deleteSelectedClips();
  });
  addMenuItem(menu, tr("Copy"), selectAndPerform(&TimelineState::copySelectedClips));
  // The enabled state is fixed when the menu is built, which is enough because each opening builds
  // a new one.
  addMenuItem(menu, tr("Paste"), [&state] { state.pasteClipboard(); })->setEnabled(!state.clipboard().empty());
  addMenuItem(menu, tr("Delete"), selectAndPerform(&TimelineState::deleteSelectedClips));
  menu.addSeparator();
  addMenuItem(menu, tr("Rename in Inspector"), [&state, &services, id] {
    state.selectClip(id, false);
    services.showInspector();
  });
  addMenuItem(menu, clip.isEnabled ? tr("Disable Clip") : tr("Enable Clip"), [&state, id] {
    // Located again when triggered, because the indices may have changed since the menu opened; a
    // clip that is gone ends the command.
    const auto position = state.locateClip(id);
    if (!position) return;
    state.commitTimeline(
        TimelineState::togglingClipEnabled(state.timeline(), position->trackIndex, position->clipIndex));
  });
  menu.addSeparator();
  addMenuItem(menu, tr("Bring to Front"), [&state, id] {
    state.setSelectedClipIDs({id});
    state.moveSelectedClips(false);
  });
  addMenuItem(menu, tr("Send to Back"), [&state, id] {
    state.setSelectedClipIDs({id});
    state.moveSelectedClips(true);
  });
  if (m_track.type == Track::TrackType::video && clip.kind == ClipKind::media) {
    menu.addSeparator();
    addMenuItem(menu, tr("Copy Audio"), [&state, id] { state.copyAudio(id); });
    addMenuItem(menu, clip.audioMuted ? tr("Enable Audio") : tr("Disable Audio"),
                [&state, id] { state.toggleClipAudio(id); });
  }
  // Unlike the audio commands, export does not depend on the track's type.
  if (clip.kind == ClipKind::media) {
    menu.addSeparator();
    addMenuItem(menu, tr("Export\u2026"),
                [&services, id] { services.requestExportDialog(ExportScope::timelineClip(id)); });
  }
}

}  // namespace vorn
