/*
 * Turns the selection, the picked inputs, the hovered card and the marquee into layers placed in
 * view coordinates. An apply call compares the fingerprint of its input with the last one, updates
 * the marquee, then reconciles the outlines: it drops unwanted layers, fixes a drawing order, and
 * places, animates and colours one layer per card. The outlines stay mounted between calls, and
 * their previous frame and path are the starting point of the lift animation. The outline layer
 * does its part at paint time, blending the old path into the new one from the progress value the
 * reconciler animates.
 */
#include "canvas/layers/CanvasSelectionChromeReconciler.h"

#include "canvas/cards/CardChrome.h"
#include "canvas/cards/CardKindRegistry.h"
#include "canvas/layers/CanvasLayerInputHash.h"
#include "design/foundation/ReduceMotion.h"
#include "media/HardwareProfile.h"
#include "platform/MainThread.h"

#include <QLineF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

namespace vorn {

namespace {

constexpr double kChromeSelectedAlpha = 0.9;
constexpr double kChromeHoverAlpha = 0.72;
constexpr double kChromeMarqueeFillAlpha = 0.04;
constexpr double kChromeMarqueeStrokeAlpha = 0.3;
constexpr double kChromeMinimumIntensity = 0.001;
constexpr double kChromeMinimumAppear = 0.05;
constexpr double kChromeCentreTolerance = 0.001;

const QString kChromePathKey = QStringLiteral("path");

QColor chromeAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// Moves each element in a straight line from its old to its new position, so an x going from 10 to
// 20 is 12.5 at t 0.25. Starting from a copy of the target keeps its element types.
QPainterPath interpolatedPath(const QPainterPath& from, const QPainterPath& to, double t) {
  // Outlines of one kind have the same elements at every size; anything else jumps to the new path.
  if (from.elementCount() != to.elementCount()) return to;
  QPainterPath result = to;
  for (int i = 0; i < to.elementCount(); ++i) {
    const QPainterPath::Element a = from.elementAt(i);
    const QPainterPath::Element b = to.elementAt(i);
    // Equal counts do not prove equal shapes: a line cannot be blended into a curve point, so one
    // differing type gives up the whole blend.
    if (a.type != b.type) return to;
    result.setElementPositionAt(i, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
  }
  return result;
}

}  // namespace

// ---- Outline layer -------------------------------------------------------------------------------------------

QPainterPath CanvasSelectionOutlineLayer::presentedPath(double time) const {
  // The key must match the one reconcileOutlines adds the animation under; contentExtent looks for
  // it too.
  if (!animation(QStringLiteral("vorn.hoverLift.selectionPath"))) return path();
  // The animated value is a progress from 0 to 1, not a path. The 1.0 passed here stands for the
  // layer's own path, and a value that holds no double also ends at that path.
  const LayerAnimation::Value value = presentedValue(kChromePathKey, 1.0, time);
  const double* t = std::get_if<double>(&value);
  if (!t || *t >= 1) return path();
  return interpolatedPath(m_animatedPathOrigin, path(), *t);
}

void CanvasSelectionOutlineLayer::drawContent(QPainter& painter, double time) const {
  const QPainterPath drawn = presentedPath(time);
  // An outline with an invalid colour or no width draws nothing. The fill is left out on purpose
  // of this override, which strokes the path only.
  if (drawn.isEmpty() || !strokeColor().isValid() || lineWidth() <= 0) return;
  painter.strokePath(drawn, QPen(strokeColor(), lineWidth(), Qt::SolidLine, lineCap(), lineJoin()));
}

QRectF CanvasSelectionOutlineLayer::contentExtent(double time) const {
  QRectF extent = ShapeLayer::contentExtent(time);
  if (animation(QStringLiteral("vorn.hoverLift.selectionPath"))) {
    const double margin = lineWidth();
    // While the outline shrinks, its starting path reaches beyond the final one, so the old bounds
    // are joined in. The margin is a full line width, though a centred stroke reaches only half of
    // it past a straight edge.
    extent |= m_animatedPathOrigin.boundingRect().adjusted(-margin, -margin, margin, margin);
  }
  return extent;
}

// ---- Reconciler ----------------------------------------------------------------------------------------------

const QColor& CanvasSelectionChromeReconciler::inputColor() {
  static const QColor color(90, 138, 181);
  return color;
}

QColor CanvasSelectionChromeReconciler::marqueeColor(bool isPickingInputs) {
  return isPickingInputs ? inputColor() : QColor(163, 58, 82);
}

// An input outline has one colour whatever the card's kind, while the other two roles take the
// kind's accent. Hover leaves the switch and uses the lower alpha at the end.
QColor CanvasSelectionChromeReconciler::strokeColor(Role role, CardKind kind) {
  switch (role) {
    case Role::input:
      return chromeAlpha(inputColor(), kChromeSelectedAlpha);
    case Role::selected:
      return chromeAlpha(layerAccentColor(kind), kChromeSelectedAlpha);
    case Role::hover:
      break;
  }
  return chromeAlpha(layerAccentColor(kind), kChromeHoverAlpha);
}

CanvasSelectionChromeReconciler::CanvasSelectionChromeReconciler(std::shared_ptr<ShapeLayer> marqueeLayer,
                                                                 std::shared_ptr<Layer> chromeLayer)
    : m_marqueeLayer(std::move(marqueeLayer)), m_chromeLayer(std::move(chromeLayer)) {
  m_marqueeLayer->setLineWidth(1.0);
  m_marqueeLayer->setFillRule(ShapeLayer::FillRule::nonZero);
  // The profile is asked each time an animation is decided, not once here, so a change in it takes
  // effect on the next outline. A replacement budget must fill both functions, since calling an
  // empty std::function throws.
  m_budget.effectsIntensity = [] { return HardwareProfile::shared().effectsIntensity(); };
  m_budget.isUnconstrained = [] { return HardwareProfile::shared().isUnconstrained(); };
}

// The isCameraMoving flag is left out, so a pass in which only that flag changed stops early. The
// offset and the zoom are included, because the outlines are placed in view coordinates and must
// follow them.
std::size_t CanvasSelectionChromeReconciler::inputHash(const Input& input) {
  Hasher hasher = canvaslayerhash::start();
  if (input.marqueeRect) {
    canvaslayerhash::addRect(hasher, *input.marqueeRect);
  } else {
    hasher.addInt64(0);
  }
  hasher.addBool(input.isPickingInputs);
  for (const CanvasCard& card : input.selectedCards) canvaslayerhash::addCardPlacement(hasher, card);
  for (const CanvasCard& card : input.inputCards) canvaslayerhash::addCardPlacement(hasher, card);
  // A QSet has no fixed iteration order, so the ids are sorted first; otherwise equal sets could
  // give different fingerprints. The same holds for the scales below.
  canvaslayerhash::addSortedIDs(hasher, input.draggingCardIDs);
  if (input.hoveredCard) {
    canvaslayerhash::addCardPlacement(hasher, *input.hoveredCard);
  } else {
    hasher.addInt64(0);
  }
  canvaslayerhash::addOptionalUuid(hasher, input.hoveredCardID);
  canvaslayerhash::addSortedScales(hasher, input.visualScales);
  hasher.addDouble(input.liveDragDelta.width());
  hasher.addDouble(input.liveDragDelta.height());
  hasher.addDouble(input.zoom);
  hasher.addDouble(input.viewportOffset.x());
  hasher.addDouble(input.viewportOffset.y());
  return hasher.finalize();
}

void CanvasSelectionChromeReconciler::apply(const Input& input) {
  assertMainThread();
  const std::size_t hash = inputHash(input);
  if (hash == m_lastInputHash) return;
  m_lastInputHash = hash;
  LayerTransaction transaction;
  updateMarquee(input);
  reconcileOutlines(input);
}

void CanvasSelectionChromeReconciler::updateMarquee(const Input& input) {
  if (!input.marqueeRect) {
    m_marqueeLayer->setHidden(true);
    // The path is emptied as well as hidden, so no old rectangle is left in the layer for the next
    // marquee.
    m_marqueeLayer->setPath(QPainterPath());
    return;
  }
  const QRectF rect = *input.marqueeRect;
  m_marqueeLayer->setHidden(false);
  m_marqueeLayer->setFrame(rect);
  QPainterPath path;
  path.addRect(QRectF(0, 0, rect.width(), rect.height()));
  m_marqueeLayer->setPath(path);
  const QColor color = marqueeColor(input.isPickingInputs);
  m_marqueeLayer->setFillColor(chromeAlpha(color, kChromeMarqueeFillAlpha));
  m_marqueeLayer->setStrokeColor(chromeAlpha(color, kChromeMarqueeStrokeAlpha));
}

void CanvasSelectionChromeReconciler::reconcileOutlines(const Input& input) {
  QSet<QUuid> inputIDs;
  for (const CanvasCard& card : input.inputCards) inputIDs.insert(card.id);
  // QHash::insert replaces an existing value, so filling in the selected cards first is what lets
  // the input list win.
  QHash<QUuid, CanvasCard> table;
  for (const CanvasCard& card : input.selectedCards) table.insert(card.id, card);
  for (const CanvasCard& card : input.inputCards) table.insert(card.id, card);

  QSet<QUuid> wanted(table.keyBegin(), table.keyEnd());
  // The hovered card goes into the wanted set but not into the table, because the role choice
  // below reads the table as "selected or input".
  if (input.hoveredCard) wanted.insert(input.hoveredCard->id);
  for (auto it = m_mounted.begin(); it != m_mounted.end();) {
    if (wanted.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->removeFromSuperlayer();
    it = m_mounted.erase(it);
  }

  QList<CanvasCard> order;
  QSet<QUuid> seen;
  // The first mention of a card fixes its place: one that is both selected and an input keeps its
  // place among the selected, and a card that is only hovered comes last.
  const auto enqueue = [&](const CanvasCard& card) {
    if (seen.contains(card.id)) return;
    seen.insert(card.id);
    order.append(card);
  };
  for (const CanvasCard& card : input.selectedCards) enqueue(card);
  for (const CanvasCard& card : input.inputCards) enqueue(card);
  if (input.hoveredCard) enqueue(*input.hoveredCard);

  const double zoom = input.zoom;
  std::vector<std::shared_ptr<CanvasSelectionOutlineLayer>> drawn;
  drawn.reserve(static_cast<std::size_t>(order.size()));
  for (const CanvasCard& listed : order) {
    // The table holds the input list's copy of a card that is in both lists.
    const CanvasCard card = table.value(listed.id, listed);
    // Hover is the weakest role and input the strongest: a selected card under the pointer keeps
    // its selected outline, and a selected card that is also an input is drawn as an input.
    const bool isHover = input.hoveredCard && input.hoveredCard->id == card.id && !table.contains(card.id);
    const Role role = isHover ? Role::hover : inputIDs.contains(card.id) ? Role::input : Role::selected;
    const double lineWidth = role == Role::hover ? kHoverLineWidth : kSelectedLineWidth;

    std::shared_ptr<CanvasSelectionOutlineLayer>& slot = m_mounted[card.id];
    const bool isNew = !slot;
    if (isNew) {
      slot = std::make_shared<CanvasSelectionOutlineLayer>();
      slot->setAllowsEdgeAntialiasing(true);
      slot->setFillColor(QColor());
    }
    CanvasSelectionOutlineLayer& layer = *slot;
    layer.setLineWidth(lineWidth);
    layer.setLineJoin(Qt::RoundJoin);
    layer.setLineCap(Qt::RoundCap);
    // Both previous values must be read before setFrame and setPath below overwrite them, or no
    // size change would ever be seen.
    const QRectF previousFrame = isNew ? QRectF() : layer.frame();
    const QPainterPath previousPath = layer.path();

    const bool isDragged = input.draggingCardIDs.contains(card.id);
    // A card's world position is its centre: x 100 with width 40 starts at 80.
    QRectF world(card.worldPosition.x - card.worldSize.width / 2, card.worldPosition.y - card.worldSize.height / 2,
                 card.worldSize.width, card.worldSize.height);
    // The delta is in world units, so it is added before the zoom: 10 units at zoom 2 move the
    // outline by 20.
    if (isDragged) world.translate(input.liveDragDelta.width(), input.liveDragDelta.height());
    QRectF view(input.viewportOffset.x() + zoom * world.x(), input.viewportOffset.y() + zoom * world.y(),
                zoom * world.width(), zoom * world.height());
    const double scale = input.visualScales.value(card.id, 1.0);
    if (scale != 1.0) {
      // The scale works around the centre, which stays put: a width of 200 at scale 1.05 becomes
      // 210, with 5 more on each side. The lift test below relies on this.
      const QPointF centre = view.center();
      view = QRectF(0, 0, view.width() * scale, view.height() * scale);
      view.moveCenter(centre);
    }
    // Half the line width is added on each side, so a card of 100 by 60 with a 3 wide line gets a
    // frame of 103 by 63.
    const QRectF frame = view.adjusted(-lineWidth / 2, -lineWidth / 2, lineWidth / 2, lineWidth / 2);
    layer.setFrame(frame);
    const QPainterPath path = CardKindRegistry::descriptor(card.kind).outlinePath(
        QRectF(0, 0, frame.width(), frame.height()), zoom * scale, lineWidth);
    layer.setPath(path);

    // A desktop with its animations turned off gets the ring where it goes at once.
    const bool moves = !VornFoundation::reducesMotion();
    // A lift is a size change around a fixed centre on a card already outlined. Pans and moves
    // shift the centre and so fail the test, while a moving camera is excluded by its flag because
    // a zoom about the card's centre would look the same.
    const bool lifts = moves && !input.isCameraMoving && !isNew && !isDragged && m_budget.isUnconstrained() &&
                       !previousFrame.isNull() && frame != previousFrame &&
                       QLineF(previousFrame.center(), frame.center()).length() < kChromeCentreTolerance &&
                       (frame.width() != previousFrame.width() || frame.height() != previousFrame.height());
    if (lifts) {
      LayerAnimation bounds;
      bounds.keyPath = QStringLiteral("bounds");
      // The layer already has its final frame, so the animation only covers the way there and
      // nothing needs setting when it ends.
      bounds.from = QRectF(0, 0, previousFrame.width(), previousFrame.height());
      bounds.to = QRectF(0, 0, frame.width(), frame.height());
      bounds.duration = kLiftDuration;
      bounds.timing = LayerTimingFunction::easeInEaseOut();
      layer.addAnimation(bounds, QStringLiteral("vorn.hoverLift.selectionBounds"));
      LayerAnimation position = bounds;
      position.keyPath = QStringLiteral("position");
      position.from = previousFrame.center();
      position.to = frame.center();
      layer.addAnimation(position, QStringLiteral("vorn.hoverLift.selectionPosition"));
      if (!previousPath.isEmpty() && !path.isEmpty()) {
        LayerAnimation pathAnimation = bounds;
        pathAnimation.keyPath = kChromePathKey;
        pathAnimation.from = 0.0;
        pathAnimation.to = 1.0;
        // The old outline is stored alongside the progress animation, because presentedPath needs
        // it as the shape at progress 0.
        layer.setAnimatedPathOrigin(previousPath);
        layer.addAnimation(pathAnimation, QStringLiteral("vorn.hoverLift.selectionPath"));
      }
    }

    layer.setStrokeColor(strokeColor(role, card.kind));
    // Only a newly made layer fades in. A hovered card that becomes selected reuses its layer and
    // changes at once.
    if (isNew && role != Role::hover && moves) {
      const double intensity = m_budget.effectsIntensity();
      if (intensity > kChromeMinimumIntensity) {
        LayerAnimation appear;
        appear.keyPath = QStringLiteral("opacity");
        appear.from = 0.0;
        appear.to = 1.0;
        // Intensity 1 gives 0.08 seconds; 0.5 would give 0.04 and is raised to 0.05.
        appear.duration = std::max(kAppearDuration * intensity, kChromeMinimumAppear);
        appear.timing = LayerTimingFunction::easeOut();
        layer.addAnimation(appear, QStringLiteral("vorn.selectionChrome.appear"));
      }
    }
    drawn.push_back(slot);
  }

  // Reassigned only when the drawing order changed, so a restyle leaves the tree alone.
  const auto& current = m_chromeLayer->sublayers();
  // The comparison is by layer identity against the real sublayers, so layers unmounted above also
  // count as a change.
  const bool sameOrder = current.size() == drawn.size() &&
                         std::equal(current.begin(), current.end(), drawn.begin(),
                                    [](const std::shared_ptr<Layer>& a, const auto& b) { return a.get() == b.get(); });
  if (!sameOrder) {
    m_chromeLayer->removeAllSublayers();
    for (const auto& layer : drawn) m_chromeLayer->addSublayer(layer);
  }
}

}  // namespace vorn
