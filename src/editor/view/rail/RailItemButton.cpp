/*
 * Implements one rail entry: it paints the icon and turns mouse, keyboard and accessibility input
 * into calls on the rail. The rail holds the shared state, such as the hovered action, the running
 * drag and the active tool, and the button reads it back when painting or choosing its opacity.
 * m_pressPoint is set only between a left press and its end; the paths that lose the release clear
 * it and cancel the rail's drag. Draggable tiles report moves and releases to the rail, while
 * tools and the importer act on a release inside the button.
 */
#include "editor/view/rail/RailItemButton.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/KeyboardFocus.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "editor/view/rail/FloatingLabRail.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace vorn {

RailItemButton::RailItemButton(FloatingLabRail* rail, RailItem item, QWidget* parent)
    : QWidget(parent),
      m_rail(rail),
      m_item(std::move(item)),
      m_nudge(new QVariantAnimation(this)),
      m_fade(new QVariantAnimation(this)) {
  // Role and action first: a screen reader that is listening makes this entry's element when it is named.
  VornFoundation::installAccessibilityFactory();
  setProperty("accessibilityRole", static_cast<int>(QAccessible::Button));
  setProperty("accessibilityActionNames", QStringList{QAccessibleActionInterface::pressAction()});
  VornFoundation::setAccessibility(this, m_item.action.accessibilityIdentifier(), m_item.action.accessibilityLabel(),
                                   m_item.tooltip);
  setToolTip(m_item.tooltip);
  // Tab reaches every entry; a click leaves the focus where it was. The keyboard's focus wears the shared ring,
  // rounded as the tool's active face is.
  setFocusPolicy(Qt::TabFocus);
  setProperty(VornFoundation::kFocusRingRadiusProperty, 5.0);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  // Moves without a button reach a tile too, so a press whose release went elsewhere is noticed.
  setMouseTracking(m_item.action.isDraggable());
  // The animation's value is the elapsed time in seconds, which nudgeOffset turns into a sideways
  // shift, so its end value and duration must describe the same span.
  m_nudge->setStartValue(0.0);
  m_nudge->setEndValue(FloatingLabRail::kNudgeSeconds);
  m_nudge->setDuration(int(FloatingLabRail::kNudgeSeconds * 1000));
  connect(m_nudge, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_nudgeOffset = FloatingLabRail::nudgeOffset(value.toDouble());
    update();
  });
  // Puts the icon back at rest exactly, whatever offset the last step produced.
  connect(m_nudge, &QVariantAnimation::finished, this, [this] {
    m_nudgeOffset = 0;
    update();
  });
  m_fade->setEasingCurve(QEasingCurve::OutCubic);
  connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_shownOpacity = value.toDouble();
    update();
  });
}

void RailItemButton::refreshLook() {
  const double target = faceOpacity();
  // Comparing with the target, not the shown value, lets repeated calls during a fade leave it
  // running instead of restarting it.
  if (target != m_targetOpacity) {
    m_targetOpacity = target;
    const double seconds = m_rail->quickEaseSeconds();
    m_fade->stop();
    // A negative shown opacity means nothing has been painted yet, so there is no earlier look to
    // fade from.
    if (m_shownOpacity < 0 || seconds < 0.001 || !isVisible()) {
      m_shownOpacity = target;
    } else {
      m_fade->setStartValue(m_shownOpacity);
      m_fade->setEndValue(target);
      m_fade->setDuration(int(std::lround(seconds * 1000)));
      m_fade->start();
    }
  }
  // Needed even when the opacity stays the same: a hovered tool is at 1.0 both before and after it
  // becomes active, yet its face and icon colour change.
  update();
}

double RailItemButton::faceOpacity() const {
  const bool hovered = m_rail->hoveredAction() == m_item.action;
  switch (m_item.action.actionCase()) {
    case RailAction::Case::create:
    case RailAction::Case::record: {
      const std::optional<RailDrag>& drag = m_rail->railDrag();
      // Checked before the hover, so the tile being dragged stays dim even with the pointer still
      // over it.
      if (drag && isRailDragFrom(*drag, m_item.action)) return 0.4;
      return hovered ? 1.0 : 0.92;
    }
    case RailAction::Case::importFiles:
      return hovered ? 1.0 : 0.92;
    case RailAction::Case::tool:
      return hovered || m_rail->isToolActive(m_item.action.canvasTool()) ? 1.0 : 0.85;
  }
  return 1.0;
}

// Forgets the press without telling the rail, unlike the other paths that end one. Later moves and
// the release are then ignored.
void RailItemButton::abandonPress() { m_pressPoint.reset(); }

void RailItemButton::playNudge() {
  // Starting an animation that is already running does nothing, so it is stopped first to replay
  // from the beginning.
  m_nudge->stop();
  m_nudge->start();
}

bool RailItemButton::event(QEvent* event) {
  // A press whose grab went elsewhere never sees its release: end the drag here instead of leaving a ghost behind.
  if (event->type() == QEvent::UngrabMouse && m_pressPoint) {
    // Cleared before the rail is called, so a hide or another ungrab caused by the cancel finds no
    // press and does not cancel twice.
    m_pressPoint.reset();
    m_rail->cancelRailDrag();
  }
  return QWidget::event(event);
}

void RailItemButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF square(QPointF(0, 0), QSizeF(size()));
  const QPointF centre = square.center();
  const double iconSize = m_rail->iconSize();
  // The first paint takes the current opacity directly when refreshLook has not set one.
  if (m_shownOpacity < 0) m_shownOpacity = faceOpacity();
  painter.setOpacity(m_shownOpacity);
  if (m_item.action.isTool()) {
    const bool active = m_rail->isToolActive(m_item.action.canvasTool());
    const QColor blue = railToolActiveColor();
    if (active) {
      // Leaves 2 pixels free on each side, so a button side of 28 gives a face of 24; the limit at
      // 0 avoids a negative size on a very small rail.
      const double side = std::max(0.0, m_rail->buttonSide() - 4);
      const QRectF face(centre.x() - side / 2, centre.y() - side / 2, side, side);
      QPainterPath path;
      path.addRoundedRect(face, 5, 5);
      painter.fillPath(path, Palette::withOpacity(blue, 0.22));
      painter.setPen(QPen(Palette::withOpacity(blue, 0.6), 0.5));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(face.adjusted(0.25, 0.25, -0.25, -0.25), 4.75, 4.75);
    }
    VornIcon(m_item.icon, iconSize, active ? blue : m_item.accent).paint(painter, centre);
    return;
  }
  // Only entries that are not tools reach this line, so the nudge never moves a tool's icon.
  VornIcon(m_item.icon, iconSize, m_item.accent).paint(painter, centre + QPointF(m_nudgeOffset, 0));
}

void RailItemButton::enterEvent(QEnterEvent* event) {
  m_rail->setHovered(m_item.action, true);
  QWidget::enterEvent(event);
}

void RailItemButton::leaveEvent(QEvent* event) {
  m_rail->setHovered(m_item.action, false);
  QWidget::leaveEvent(event);
}

void RailItemButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  m_pressPoint = event->position();
  event->accept();
}

void RailItemButton::mouseMoveEvent(QMouseEvent* event) {
  // Mouse tracking sends plain hover moves to draggable tiles as well, and those must not start a
  // drag.
  if (!m_pressPoint) return;
  if (!event->buttons().testFlag(Qt::LeftButton)) {
    // The release went somewhere else (a window switch mid-press): this press is over.
    m_pressPoint.reset();
    m_rail->cancelRailDrag();
    return;
  }
  if (!m_item.action.isDraggable()) return;
  const QPointF delta = event->position() - *m_pressPoint;
  // The rail gets both the distance from the press, in the button's coordinates, and the pointer's
  // place on the canvas.
  m_rail->dragChanged(QSizeF(delta.x(), delta.y()), m_rail->canvasPoint(this, event->position()), m_item.action);
}

void RailItemButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_pressPoint) return;
  // Cleared before dragEnded so that losing the grab or being hidden while the rail finishes does
  // not cancel the drag it is completing.
  m_pressPoint.reset();
  if (m_item.action.isDraggable()) {
    // There is no check against the button's rectangle here, because a real drag ends outside it.
    // The rail decides between a drop and a click.
    m_rail->dragEnded(m_rail->canvasPoint(this, event->position()), m_item.action);
    return;
  }
  // For tools and the importer, sliding off the button before releasing calls the click off.
  if (!rect().contains(event->position().toPoint())) return;
  click();
}

void RailItemButton::click() {
  if (m_item.action.isDraggable()) {
    // No drag runs, so the rail takes this as a click wherever the point lies.
    m_rail->dragEnded(m_rail->canvasPoint(this, QRectF(rect()).center()), m_item.action);
  } else if (m_item.action.isTool()) {
    m_rail->selectTool(m_item.action.canvasTool());
  } else {
    m_rail->presentImporter();
  }
}

void RailItemButton::performAccessibilityAction(const QString& name) {
  // Takes the same path as the keyboard, so a screen reader's press on a tile places a card
  // instead of showing the drag hint.
  if (name == QAccessibleActionInterface::pressAction() && isEnabled()) activate();
}

void RailItemButton::activate() {
  // Without a pointer there is no drag to teach: a tile places its card where a drag to the middle would.
  if (m_item.action.isDraggable()) {
    m_rail->placeAtCanvasCentre(m_item.action);
  } else {
    click();
  }
}

void RailItemButton::keyPressEvent(QKeyEvent* event) {
  // Auto-repeat is left out so that holding the key down places one card, not a stream of them.
  if (!event->isAutoRepeat() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                                 event->key() == Qt::Key_Enter)) {
    if (isEnabled()) activate();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void RailItemButton::hideEvent(QHideEvent* event) {
  // A hidden button will not get the release, so the press and its drag end here.
  if (m_pressPoint) {
    m_pressPoint.reset();
    m_rail->cancelRailDrag();
  }
  QWidget::hideEvent(event);
}

}  // namespace vorn
