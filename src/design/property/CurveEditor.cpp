#include "design/property/CurveEditor.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/property/PropertySupport.h"
#include "design/tokens/Palette.h"

#include <QHelpEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::Property {
namespace {

double unitClamp(double v) { return std::isnan(v) || v < 0 ? 0.0 : std::min(v, 1.0); }

std::optional<int> positionOf(const EaseCurve& curve, const QPointF& point) {
  const QList<QPointF>& anchors = curve.anchors();
  for (int i = 0; i < anchors.size(); ++i)
    if (anchors[i].x() == point.x() && anchors[i].y() == point.y()) return i;
  return std::nullopt;
}

int curveLevel(double v) { return v >= 0 ? int(std::round(std::min(v, 1.0) * 255)) : 0; }

}  // namespace

CurveEditor::CurveEditor(CurveEditorOptions options, QWidget* parent) : QWidget(parent) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setOptions(std::move(options));
}

void CurveEditor::setOptions(CurveEditorOptions options) {
  m_options = std::move(options);
  setAccessibility(this, m_options.accessibilityIdentifier.value_or(QStringLiteral("vorn-foundation-curve-editor")),
                   tr("Easing curve"),
                   tr("Click empty space to add an anchor, drag to move, double-click an anchor to remove"));
  setFixedSize(sizeHint());
  refresh();
}

void CurveEditor::refresh() {
  const EaseCurve bound = m_options.curve.get();
  if (!(bound == m_lastSeen)) {
    m_lastSeen = bound;
    if (!m_activeIndex) m_draft.reset();
  }
  changed();
}

void CurveEditor::changed() {
  update();
  Q_EMIT accessibilityChanged();
}

EaseCurve CurveEditor::displayedCurve() const { return m_draft ? *m_draft : m_options.curve.get(); }

std::optional<int> CurveEditor::inputLevel() const {
  const EaseCurve curve = displayedCurve();
  if (!m_selectedIndex || *m_selectedIndex < 0 || *m_selectedIndex >= curve.anchors().size()) return std::nullopt;
  return curveLevel(curve.anchors()[*m_selectedIndex].x());
}

std::optional<int> CurveEditor::outputLevel() const {
  const EaseCurve curve = displayedCurve();
  if (!m_selectedIndex || *m_selectedIndex < 0 || *m_selectedIndex >= curve.anchors().size()) return std::nullopt;
  return curveLevel(curve.anchors()[*m_selectedIndex].y());
}

double CurveEditor::plotSide() const { return std::max(m_options.size, 1.0) - 2 * kInset; }

QPointF CurveEditor::pointFor(const QPointF& anchor) const {
  const double s = plotSide();
  return QPointF(kInset + anchor.x() * s, kInset + (1 - anchor.y()) * s);
}

QPointF CurveEditor::anchorAt(const QPointF& location) const {
  const double s = plotSide();
  return QPointF(unitClamp((location.x() - kInset) / s), unitClamp(1 - (location.y() - kInset) / s));
}

QPainterPath CurveEditor::curvePath(const QList<QPointF>& anchors) const {
  QPainterPath path;
  const int n = int(anchors.size());
  if (n == 0) return path;
  QList<QPointF> p;
  for (const QPointF& a : anchors) p.append(pointFor(a));
  path.moveTo(p[0]);
  if (n == 2) path.lineTo(p[1]);
  if (n < 3) return path;
  auto at = [&](int i) { return p[std::clamp(i, 0, n - 1)]; };
  for (int k = 0; k <= n - 2; ++k)
    path.cubicTo(at(k) + (at(k + 1) - at(k - 1)) / 6, at(k + 1) - (at(k + 2) - at(k)) / 6, at(k + 1));
  return path;
}

QString CurveEditor::accessibilityValue() const {
  return QString::asprintf("%lld", static_cast<long long>(displayedCurve().anchors().size())) + tr(" anchors");
}

QSize CurveEditor::sizeHint() const {
  const int side = int(std::ceil(std::max(m_options.size, 1.0)));
  return QSize(side, side);
}

std::optional<int> CurveEditor::handleAt(const QPointF& location) const {
  // The last handle is drawn on top, so it wins where handles overlap.
  const QList<QPointF> anchors = displayedCurve().anchors();
  const double reach = (2 * kHandleRadius + 18) / 2;
  for (int i = int(anchors.size()) - 1; i >= 0; --i)
    if (QLineF(pointFor(anchors[i]), location).length() <= reach) return i;
  return std::nullopt;
}

std::optional<CurveEditor::Move> CurveEditor::movedAnchors(int index, const QPointF& location) const {
  QList<QPointF> anchors = displayedCurve().anchors();
  if (index < 0 || index >= anchors.size()) return std::nullopt;
  const QPointF a = anchorAt(location);
  anchors[index] = a;
  return Move{EaseCurve(anchors), a};
}

void CurveEditor::commitCurve(const EaseCurve& curve) {
  if (!(m_options.curve.get() == curve)) {
    m_options.curve.set(curve);
    m_lastSeen = m_options.curve.get();
  }
  m_draft.reset();
}

void CurveEditor::addAnchor(const QPointF& location) {
  const QPointF a = anchorAt(location);
  QList<QPointF> anchors = displayedCurve().anchors();
  anchors.append(a);
  const EaseCurve curve(anchors);
  commitCurve(curve);
  m_selectedIndex = positionOf(curve, a);
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  changed();
}

void CurveEditor::removeAnchor(int index) {
  QList<QPointF> anchors = displayedCurve().anchors();
  if (anchors.size() < 3 || index < 0 || index >= anchors.size()) return;
  anchors.removeAt(index);
  commitCurve(EaseCurve(anchors));
  m_activeIndex.reset();
  m_selectedIndex.reset();
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  changed();
}

void CurveEditor::resetChannel() {
  if (!isEnabled() || displayedCurve() == EaseCurve::straightLine()) return;
  PropertySupport::callEnvironment(this, Environment::valueEditingBegan);
  commitCurve(EaseCurve::straightLine());
  PropertySupport::callEnvironment(this, Environment::valueEditingEnded);
  m_selectedIndex.reset();
  m_activeIndex.reset();
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  changed();
}

void CurveEditor::anchorDragChanged(int index, const QPointF& location) {
  if (!isEnabled()) return;
  if (!m_activeIndex) PropertySupport::callEnvironment(this, Environment::valueEditingBegan);
  m_activeIndex = index;
  if (const auto moved = movedAnchors(index, location)) {
    m_draft = moved->curve;
    if (const auto j = positionOf(moved->curve, moved->anchor)) {
      m_activeIndex = *j;
      m_selectedIndex = *j;
    }
  }
  changed();
}

void CurveEditor::anchorDragEnded(int index, const QPointF& location) {
  if (!isEnabled()) {
    abandonDrag();
    return;
  }
  if (const auto moved = movedAnchors(index, location)) {
    commitCurve(moved->curve);
    m_selectedIndex = positionOf(moved->curve, moved->anchor);
  } else {
    m_draft.reset();
  }
  const bool wasActive = m_activeIndex.has_value();
  m_activeIndex.reset();
  if (wasActive) PropertySupport::callEnvironment(this, Environment::valueEditingEnded);
  changed();
}

void CurveEditor::abandonDrag() {
  if (m_activeIndex) PropertySupport::callEnvironment(this, Environment::valueEditingEnded);
  m_draft.reset();
  m_activeIndex.reset();
  m_pressedHandle.reset();
  m_backgroundPress.reset();
  changed();
}

void CurveEditor::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const QPointF location = event->position();
  m_pressedHandle = handleAt(location);
  if (m_pressedHandle) {
    anchorDragChanged(*m_pressedHandle, location);
  } else {
    m_backgroundPress = location;
  }
}

void CurveEditor::mouseMoveEvent(QMouseEvent* event) {
  // The drag keeps the position it started with, even after its anchor passed a neighbour.
  if (m_pressedHandle) anchorDragChanged(*m_pressedHandle, event->position());
}

void CurveEditor::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPointF location = event->position();
  if (const auto handle = std::exchange(m_pressedHandle, std::nullopt)) {
    anchorDragEnded(*handle, location);
    return;
  }
  if (const auto press = std::exchange(m_backgroundPress, std::nullopt)) {
    if (isEnabled() && QLineF(*press, location).length() < kAddSlop) addAnchor(location);
  }
}

void CurveEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const auto handle = handleAt(event->position());
  if (!handle) {
    mousePressEvent(event);
    return;
  }
  if (isEnabled() && displayedCurve().anchors().size() > 2) removeAnchor(*handle);
}

void CurveEditor::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !isEnabled()) abandonDrag();
  QWidget::changeEvent(event);
}

void CurveEditor::hideEvent(QHideEvent* event) {
  abandonDrag();
  QWidget::hideEvent(event);
}

bool CurveEditor::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (handleAt(help->pos())) {
      const bool removable = displayedCurve().anchors().size() >= 3;
      QToolTip::showText(help->globalPos(),
                         removable ? tr("Drag to move · double-click to remove") : tr("Drag to move"), this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

void CurveEditor::paintEvent(QPaintEvent*) {
  using namespace Palette;
  const bool enabled = isEnabled();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF square(0, 0, m_options.size, m_options.size);
  QPainterPath frame;
  frame.addRoundedRect(square, 5, 5);
  p.setOpacity(enabled ? 1.0 : 0.5);
  p.fillPath(frame, withOpacity(background(), enabled ? 0.7 : 0.4));
  p.setClipPath(frame);
  const double s = plotSide();
  p.setPen(QPen(withOpacity(border(), 0.2), 0.5));
  for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    p.drawLine(QPointF(kInset + f * s, kInset), QPointF(kInset + f * s, kInset + s));
    p.drawLine(QPointF(kInset, kInset + f * s), QPointF(kInset + s, kInset + f * s));
  }
  QPen diagonal(withOpacity(textQuaternary(), 0.35), 0.75);
  diagonal.setDashPattern({3 / 0.75, 3 / 0.75});
  p.setPen(diagonal);
  p.drawLine(QPointF(kInset, kInset + s), QPointF(kInset + s, kInset));

  p.setBrush(Qt::NoBrush);
  for (const CurveEditorBackgroundCurve& back : m_options.backgroundCurves) {
    p.setPen(QPen(withOpacity(back.tint, enabled ? 0.28 : 0.16), 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(curvePath(back.curve.anchors()));
  }
  const EaseCurve curve = displayedCurve();
  p.setPen(
      QPen(withOpacity(m_options.activeTint, enabled ? 0.95 : 0.4), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(curvePath(curve.anchors()));

  const double d = 2 * kHandleRadius;
  for (int i = 0; i < curve.anchors().size(); ++i) {
    const bool highlighted = m_activeIndex == i;
    const double diameter = highlighted ? d + 3 : d;
    const QPointF centre = pointFor(curve.anchors()[i]);
    const QRectF disc(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    SoftShadow::paint(p, disc, diameter / 2, withOpacity(Qt::black, 0.3), 3, QPointF(0, 1));
    p.setPen(Qt::NoPen);
    p.setBrush(surfaceRaised());
    p.drawEllipse(disc);
    const double line = highlighted ? 2 : 1.25;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(m_options.activeTint, 0.95), line));
    p.drawEllipse(disc.adjusted(line / 2, line / 2, -line / 2, -line / 2));
  }
  p.setClipping(false);
  p.setOpacity(1);
  QPainterPath edge;
  edge.addRoundedRect(square.adjusted(0.375, 0.375, -0.375, -0.375), 4.625, 4.625);
  p.strokePath(edge, QPen(withOpacity(border(), 0.36), 0.75));
}

}  // namespace vorn::VornFoundation::Property
