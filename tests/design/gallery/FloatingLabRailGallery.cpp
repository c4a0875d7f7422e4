// The floating lab rail over a stretch of canvas: at rest, with the pointer near or over it in each entry's tint,
// half scale, an active tool, the drag ghosts of a video, a sticky note and a recording, and a teaching tip.
#include "DesignGallery.h"
#include "editor/CanvasState.h"
#include "editor/view/rail/FloatingLabRail.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {
namespace {

using Tool = CanvasState::CanvasTool;

// A stand-in for the canvas area: it owns the canvas state and is the space the rail measures itself in and draws
// its ghost and tips over.
QWidget* buildRailScene(const QString& name, double scale, std::function<void(FloatingLabRail*, CanvasState*)> set,
                        int width = 360) {
  auto* area = new QWidget;
  area->setObjectName(name);
  area->setFixedSize(width, 560);
  auto* canvas = new CanvasState(area);
  FloatingLabRailServices services;
  services.canvasState = canvas;
  services.canvasArea = area;
  // Transitions jump to their end, so each picture shows the settled state.
  services.effectsIntensity = [] { return 0.0; };
  auto* rail = new FloatingLabRail(services, scale, area);
  rail->move(12, 24);
  if (set) {
    // The rail measures its frame once shown; the gallery renders the scene without a window of its own.
    area->setAttribute(Qt::WA_DontShowOnScreen);
    area->show();
    set(rail, canvas);
  }
  return area;
}

void addFloatingLabRail(QList<DesignGallery::Entry>& entries) {
  const auto scene = [&entries](const QString& state, double scale,
                                std::function<void(FloatingLabRail*, CanvasState*)> set, int width = 360) {
    entries.append(
        {QStringLiteral("floating-lab-rail"),
         state,
         [state, scale, set, width] { return buildRailScene(QStringLiteral("canvas.rail.scene"), scale, set, width); },
         {}});
  };
  scene(
      QStringLiteral("rest"), 1.0, [](FloatingLabRail*, CanvasState*) {}, 120);
  scene(
      QStringLiteral("half-scale"), 0.5, [](FloatingLabRail*, CanvasState*) {}, 120);
  scene(
      QStringLiteral("pointer-near-record"), 1.0,
      [](FloatingLabRail* rail, CanvasState*) {
        rail->setHovered(RailAction::record(), true);
        rail->setPointerInCanvas(QPointF(100, 210));
      },
      160);
  scene(
      QStringLiteral("pointer-over-import"), 1.0,
      [](FloatingLabRail* rail, CanvasState*) {
        rail->setHovered(RailAction::importFiles(), true);
        rail->setPointerInCanvas(QPointF(38, 330));
      },
      160);
  scene(
      QStringLiteral("pointer-over-region-board-active-arrow"), 1.0,
      [](FloatingLabRail* rail, CanvasState* canvas) {
        canvas->setActiveTool(Tool::arrow);
        rail->setHovered(RailAction::tool(Tool::regionBoard), true);
        rail->setPointerInCanvas(QPointF(50, 420));
      },
      160);
  scene(QStringLiteral("drag-video-ghost"), 1.0, [](FloatingLabRail* rail, CanvasState*) {
    rail->dragChanged(QSizeF(180, 0), QPointF(210, 150), RailAction::create(CardKind::video));
  });
  scene(QStringLiteral("drag-sticky-note-ghost-half-zoom"), 1.0, [](FloatingLabRail* rail, CanvasState* canvas) {
    canvas->setViewportZoom(0.5);
    rail->dragChanged(QSizeF(180, 0), QPointF(200, 200), RailAction::create(CardKind::stickyNote));
  });
  scene(QStringLiteral("drag-record-ghost"), 1.0, [](FloatingLabRail* rail, CanvasState*) {
    rail->dragChanged(QSizeF(180, 0), QPointF(220, 250), RailAction::record());
  });
  scene(
      QStringLiteral("teaching-tip-image"), 1.0,
      [](FloatingLabRail* rail, CanvasState*) { rail->teach(RailAction::create(CardKind::image)); }, 260);
}

const bool floatingLabRailRegistered =
    DesignGallery::addSection(QStringLiteral("68-floating-lab-rail"), &addFloatingLabRail);

}  // namespace
}  // namespace vorn
