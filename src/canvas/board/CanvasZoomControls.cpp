/*
 * Draws the zoom bar and turns its buttons into camera changes on the canvas state. Each button's
 * slot passes an operation to animateViewport, which lets the state compute the target camera and
 * then eases towards it. The percentage text follows the state's zoom signal. The bar also writes
 * its own rectangle, in canvas-area coordinates, into the state whenever it moves, resizes, shows
 * or hides; this needs setCanvasArea to have been called.
 */
#include "canvas/board/CanvasZoomControls.h"

#include "canvas/board/CanvasAlignmentEngine.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Typography.h"
#include "editor/CanvasState.h"
#include "platform/PlatformText.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace vorn {

namespace {

const QColor kZoomBarFill = QColor::fromRgbF(0.176f, 0.169f, 0.161f, 0.86f);
const QColor kZoomBarBorder = QColor::fromRgbF(0.275f, 0.255f, 0.239f, 0.46f);
const QColor kZoomBarDivider = QColor::fromRgbF(0.275f, 0.255f, 0.239f, 0.3f);
const QColor kZoomBarSymbol = QColor::fromRgbF(0.725f, 0.694f, 0.655f);
const QColor kZoomBarText = QColor::fromRgbF(0.929f, 0.91f, 0.878f);

// A plain button of the bar: a symbol in a 24-point square, or the percentage text.
class ZoomBarButton : public QAbstractButton {
 public:
  // An empty symbol makes this a text button: the size hint and the painting both switch on it,
  // and the text is set separately.
  ZoomBarButton(const QString& symbol, const QString& identifier, const QString& label, const QString& help,
                QWidget* parent)
      : QAbstractButton(parent), m_symbol(symbol) {
    setObjectName(identifier);
    setAccessibleName(label);
    setToolTip(help);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
  }

  QSize sizeHint() const override {
    // A text button's width follows its current text, so it grows from "90%" to "110%" and the
    // layout has to be told when the text changes.
    if (!m_symbol.isEmpty()) return QSize(24, 24);
    const QFontMetrics metrics(VornTypography::technicalEmphasis.font());
    return QSize(metrics.horizontalAdvance(text()) + 16, metrics.height() + 8);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_symbol.isEmpty()) {
      VornIcon(m_symbol, 10, kZoomBarSymbol).paint(painter, QRectF(rect()).center());
      return;
    }
    painter.setFont(VornTypography::technicalEmphasis.font());
    painter.setPen(kZoomBarText);
    painter.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  QString m_symbol;
};

// Serves only as a spacer in the layout; the visible line is painted by the bar from this frame's
// geometry.
QFrame* zoomBarDivider(QWidget* parent) {
  auto* divider = new QFrame(parent);
  divider->setFixedSize(1, 14);
  divider->setAutoFillBackground(false);
  divider->setAttribute(Qt::WA_TransparentForMouseEvents);
  return divider;
}

// Union of the card rectangles in world units; null when there are no cards.
QRectF zoomBarCardsBounds(const CanvasState& state) {
  QRectF bounds;
  for (const CanvasCard& card : state.cards())
    bounds = bounds.isNull() ? cardFrameInWorld(card) : bounds.united(cardFrameInWorld(card));
  return bounds;
}

}  // namespace

CanvasZoomControlsBar::CanvasZoomControlsBar(CanvasState& state, QWidget* parent) : QWidget(parent), m_state(&state) {
  setObjectName(QStringLiteral("canvas.zoom.controls"));
  setAccessibleName(QStringLiteral("Canvas zoom controls"));
  setAttribute(Qt::WA_Hover);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(1);
  auto* out = new ZoomBarButton(
      QStringLiteral("minus.magnifyingglass"), QStringLiteral("canvas.zoom.out"), QStringLiteral("Zoom out"),
      QStringLiteral("Zoom Out (%1)").arg(PlatformText::shortcut(Qt::ControlModifier | Qt::Key_Minus)), this);
  auto* actual = new ZoomBarButton(
      {}, QStringLiteral("canvas.zoom.actualSize"), QStringLiteral("Actual size"),
      QStringLiteral("Actual Size (%1)").arg(PlatformText::shortcut(Qt::ControlModifier | Qt::Key_0)), this);
  auto* in = new ZoomBarButton(
      QStringLiteral("plus.magnifyingglass"), QStringLiteral("canvas.zoom.in"), QStringLiteral("Zoom in"),
      QStringLiteral("Zoom In (%1)").arg(PlatformText::shortcut(Qt::ControlModifier | Qt::Key_Plus)), this);
  auto* fit = new ZoomBarButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("canvas.zoom.fit"),
                                QStringLiteral("Zoom to fit"), QStringLiteral("Zoom to Fit"), this);
  // The zoom signal reports later changes only, so the first text is set here.
  actual->setText(percentageText());
  row->addWidget(out);
  row->addWidget(zoomBarDivider(this));
  row->addWidget(actual);
  row->addWidget(zoomBarDivider(this));
  row->addWidget(in);
  row->addWidget(zoomBarDivider(this));
  row->addWidget(fit);
  connect(out, &QAbstractButton::clicked, this, [this] { zoomOut(); });
  connect(actual, &QAbstractButton::clicked, this, [this] { actualSize(); });
  connect(in, &QAbstractButton::clicked, this, [this] { zoomIn(); });
  connect(fit, &QAbstractButton::clicked, this, [this] { zoomToFit(); });
  connect(&state, &CanvasState::viewportZoomChanged, actual, [this, actual] {
    actual->setText(percentageText());
    actual->updateGeometry();
    actual->update();
  });
}

// The fraction is cut off, not rounded: a zoom of 0.999 shows "99%". Without a state the text is
// "100%".
QString CanvasZoomControlsBar::percentageText() const {
  const double zoom = m_state ? m_state->viewportZoom() : 1;
  return QStringLiteral("%1%").arg(static_cast<long long>(std::trunc(zoom * 100)));
}

void CanvasZoomControlsBar::setCanvasArea(QWidget* area) {
  m_canvasArea = area;
  // The bar may already have been placed and shown before the area is known, and those events
  // reported nothing, so the frame is reported now.
  reportFrame();
}

// Runs the change on the state at once to learn where it leads, puts the camera back, and animates
// between the two. This way the limits and arithmetic of each operation stay in the state, and the
// bar only interpolates. The change must therefore take full effect before it returns.
template <typename Change>
void CanvasZoomControlsBar::animateViewport(Change change) {
  if (!m_state) return;
  CanvasState& state = *m_state;
  // Stopped before the camera is read, so a click during a running animation starts from the
  // intermediate position and the old animation no longer moves the camera.
  if (m_animation) m_animation->stop();
  const QPointF fromOffset = state.viewportOffset();
  const double fromZoom = state.viewportZoom();
  change(state);
  const QPointF toOffset = state.viewportOffset();
  const double toZoom = state.viewportZoom();
  const int milliseconds = VornFoundation::effectsScaledMilliseconds(VornFoundation::kSlideAnimationSeconds);
  // With no duration the change simply stays applied; with an unchanged camera there is nothing to
  // animate.
  if (milliseconds <= 0 || (fromOffset == toOffset && fromZoom == toZoom)) return;
  // The operation has settled the target; the camera eases there from where it was.
  state.applyViewport(fromOffset, fromZoom);
  if (!m_animation) m_animation = VornFoundation::makeEaseOutAnimation(this);
  // The animation object is reused. Dropping the earlier connection matters because its lambda
  // holds the previous endpoints and would move the camera along the old path as well.
  m_animation->disconnect(this);
  m_animation->setStartValue(0.0);
  m_animation->setEndValue(1.0);
  m_animation->setDuration(milliseconds);
  connect(m_animation, &QVariantAnimation::valueChanged, this,
          [this, fromOffset, fromZoom, toOffset, toZoom](const QVariant& value) {
            // The state is checked at each step because it may go away while the animation runs.
            if (!m_state) return;
            const double t = value.toDouble();
            // Offset and zoom share one progress value: from zoom 1 to 0.9, t = 0.5 gives 0.95,
            // and t = 1 lands on the target.
            m_state->applyViewport(fromOffset + (toOffset - fromOffset) * t, fromZoom + (toZoom - fromZoom) * t);
          });
  m_animation->start();
}

void CanvasZoomControlsBar::zoomOut() {
  // The anchor is the middle of the screen size, (400, 300) for 800 × 600, and is captured by
  // value.
  const QPointF centre(m_screenSize.width() / 2, m_screenSize.height() / 2);
  animateViewport([centre](CanvasState& state) { state.zoom(0.9, centre); });
}

void CanvasZoomControlsBar::actualSize() {
  const QSizeF size = m_screenSize;
  animateViewport([size](CanvasState& state) { state.zoomToActualSize(size); });
}

void CanvasZoomControlsBar::zoomIn() {
  const QPointF centre(m_screenSize.width() / 2, m_screenSize.height() / 2);
  animateViewport([centre](CanvasState& state) { state.zoom(1.1, centre); });
}

void CanvasZoomControlsBar::zoomToFit() {
  // The state is needed here already, before animateViewport makes its own check, to measure the
  // cards. On an empty canvas the camera stays where it is.
  if (!m_state) return;
  const QRectF bounds = zoomBarCardsBounds(*m_state);
  if (bounds.isNull()) return;
  const QSizeF size = m_screenSize;
  animateViewport([bounds, size](CanvasState& state) { state.fitViewport(bounds, size, CanvasState::kFitPadding); });
}

void CanvasZoomControlsBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 5, 5);
  painter.fillPath(shape, kZoomBarFill);
  QPainterPath border;
  // A 0.5-wide pen straddles its path, so an inset of 0.25 keeps the whole stroke inside the
  // widget. The radius shrinks by the same amount, from 5 to 4.75, to stay concentric with the
  // fill.
  border.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 4.75, 4.75);
  painter.setPen(QPen(kZoomBarBorder, 0.5));
  painter.drawPath(border);
  for (QObject* child : children()) {
    auto* divider = qobject_cast<QFrame*>(child);
    if (divider) painter.fillRect(QRectF(divider->geometry()).adjusted(0.25, 0, -0.25, 0), kZoomBarDivider);
  }
}

// Presses on the bar's own surface end here: a drag that starts on the bar is the bar's.
void CanvasZoomControlsBar::mousePressEvent(QMouseEvent* event) { event->accept(); }
void CanvasZoomControlsBar::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void CanvasZoomControlsBar::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void CanvasZoomControlsBar::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  reportFrame();
}

void CanvasZoomControlsBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  reportFrame();
}

void CanvasZoomControlsBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  reportFrame();
}

void CanvasZoomControlsBar::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Clears the frame so that the state does not keep a rectangle for a bar that is no longer on
  // screen.
  if (m_state && m_canvasArea) m_state->zoomControlsFrameInCanvas = QRectF();
}

void CanvasZoomControlsBar::reportFrame() {
  if (!m_state || !m_canvasArea) return;
  // Moves and resizes can arrive while the bar is hidden; they must leave an empty rectangle, and
  // showEvent then reports the real one.
  if (!isVisible()) {
    m_state->zoomControlsFrameInCanvas = QRectF();
    return;
  }
  // Both origins are mapped to the area's window and subtracted, so the bar need not be a child of
  // the area, but it must be inside the same window. A bar at (700, 560) and an area at (200, 40)
  // give (500, 520).
  m_state->zoomControlsFrameInCanvas = QRectF(
      QPointF(mapTo(m_canvasArea->window(), QPoint(0, 0)) - m_canvasArea->mapTo(m_canvasArea->window(), QPoint(0, 0))),
      QSizeF(size()));
}

}  // namespace vorn
