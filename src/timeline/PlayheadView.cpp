/*
 * Draws the playhead line and its timecode badge over the timeline, and turns drags on the head
 * into seeks. The shown time is turned into an x position, and one layout step moves the head and
 * repaints the changed strips whenever time, zoom, scroll, rulers or geometry change. The head
 * converts its mouse events to the view's coordinates and passes them on; the view writes to
 * TimelineState and lays itself out again. The head is a sibling of the view, not a child, so its
 * place, visibility and lifetime are managed by hand.
 */
#include "timeline/PlayheadView.h"

#include "design/SymbolImage.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/TimecodeText.h"
#include "editor/TimelineState.h"
#include "modifiers/NumberText.h"
#include "platform/MainThread.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <cmath>

namespace vorn {
namespace {

// Shared by the list of actions and the check in doAction, which must agree on the name.
const char* const kMoveToStartAction = "Move playhead to start";

QColor accentBlue(double alpha = 1) { return Palette::withOpacity(Palette::playheadBlue(), alpha); }
QColor headTop(double alpha = 1) { return Palette::withOpacity(Palette::timelineSurface(), alpha); }

// Presents the head to assistive technology as a button whose value is the shown time. Its one
// action goes to the start of the timeline.
class PlayheadHandleAccessible : public QAccessibleWidget {
 public:
  explicit PlayheadHandleAccessible(PlayheadHandle* handle) : QAccessibleWidget(handle, QAccessible::Button) {}
  QString text(QAccessible::Text kind) const override {
    auto* handle = static_cast<PlayheadHandle*>(widget());
    if (kind == QAccessible::Name) return QStringLiteral("Timeline playhead");
    if (kind == QAccessible::Value) return handle->view().accessibilityValue();
    return QAccessibleWidget::text(kind);
  }
  int childCount() const override { return 0; }
  QStringList actionNames() const override { return {QString::fromLatin1(kMoveToStartAction)}; }
  void doAction(const QString& name) override {
    if (name == QLatin1String(kMoveToStartAction)) static_cast<PlayheadHandle*>(widget())->view().moveToStart();
  }
};

// Qt passes the full class name, namespace included. Null for other classes lets Qt ask the
// remaining factories.
QAccessibleInterface* handleAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("vorn::PlayheadHandle") && object && object->isWidgetType())
    return new PlayheadHandleAccessible(static_cast<PlayheadHandle*>(object));
  return nullptr;
}

}  // namespace

PlayheadView::PlayheadView(TimelineState& state, ExportFrameHandler onContextExportFrame, QWidget* parent)
    : QWidget(parent), m_state(state), m_onContextExportFrame(std::move(onContextExportFrame)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setObjectName(QStringLiteral("timeline-playhead"));
  // Created in `parent` because a child of this view would not receive the mouse either.
  m_head = new PlayheadHandle(*this, parent);
  const TimelineLayoutState& layout = m_state.layout();
  for (auto signal : {&TimelineLayoutState::pixelsPerSecondChanged, &TimelineLayoutState::scrollOffsetChanged,
                      &TimelineLayoutState::showRulersChanged})
    connect(&layout, signal, this, &PlayheadView::relayout);
  connect(&m_state, &TimelineState::playheadTimeChanged, this, &PlayheadView::relayout);
  relayout();
}

// The parent owns the head, so Qt would not delete it along with this view, and the head keeps a
// reference to the view.
PlayheadView::~PlayheadView() { delete m_head; }

double PlayheadView::displayTime() const { return m_dragPreviewTime.value_or(m_state.playheadTime()); }

double PlayheadView::playheadX() const {
  const TimelineLayoutState& layout = m_state.layout();
  // At 100 pixels per second and scrolled by 2 seconds, time 5 lies at (5 - 2) * 100 + 288 = 588.
  // dragChanged does the reverse.
  return (displayTime() - layout.scrollOffset()) * layout.pixelsPerSecond() + kLabelWidth;
}

bool PlayheadView::isShown() const {
  const double x = playheadX();
  const double h = kHeadHitSize.width() / 2;
  // Half a head (11) of slack on both sides keeps a partly visible head shown. A position that is
  // not finite counts as hidden.
  return std::isfinite(x) && !(x < kLabelWidth - h || x > width() + h);
}

QRectF PlayheadView::badgeRect() const {
  // Centred on the line and kept inside the view: at width 800 and x 790 the left edge is min(749,
  // 718) = 718. The limit of 0 is applied last, so it wins in a view narrower than the badge.
  const double x = std::max(std::min(playheadX() - 41, width() - 82.0), 0.0);
  const double y = m_state.layout().showRulers() ? 32 : 10;
  return {x, y, 82, 18};
}

QString PlayheadView::badgeText() const {
  return timecodeString(std::max(displayTime(), 0.0), m_state.timeline().settings.frameRate);
}

void PlayheadView::relayout() {
  if (m_head) {
    const double h = kHeadHitSize.width() / 2;
    // The head is placed in the parent's coordinates, so the view's own position is added.
    const QPointF topLeft = QPointF(pos()) + QPointF(playheadX() - h, 0);
    m_head->setGeometry(
        QRect(QPoint(int(std::round(topLeft.x())), int(std::round(topLeft.y()))), kHeadHitSize.toSize()));
    // A sibling does not follow this view's visibility, so both conditions are applied here.
    m_head->setVisible(isVisible() && isShown());
    m_head->raise();
    m_head->update();
  }
  // Only the strips under the old and the new line (and badge) change: the lanes under this view would
  // all repaint for a whole-view update, and the playhead moves every frame while playing or scrubbing.
  const QRect painted = paintedArea();
  update(QRegion(m_paintedArea).united(painted));
  // Remembered for the next call, which must also erase what is painted now.
  m_paintedArea = painted;
}

QRect PlayheadView::paintedArea() const {
  const double x = playheadX();
  if (!std::isfinite(x)) return rect();
  // The glow reaches 4 pixels to either side of x, so this strip covers it with room for rounding.
  // Wider drawing in paintEvent needs a wider strip here, or traces of the old line stay behind.
  QRectF area(x - 6, 0, 13, height());
  if (isBadgeVisible()) area |= badgeRect().adjusted(-1, -1, 1, 1);
  return area.toAlignedRect().intersected(rect());
}

void PlayheadView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The width decides where the badge stops and whether the head still shows.
  relayout();
}

void PlayheadView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The head is hidden while this view is; it shows with it.
  relayout();
}

void PlayheadView::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The head does not move with this view by itself, since it is placed relative to the parent.
  relayout();
}

void PlayheadView::paintEvent(QPaintEvent*) {
  if (!isShown()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double X = playheadX();
  painter.save();
  // Keeps the line and its glow out of the label column. The clip is lifted before the badge is
  // drawn, since the badge may reach over that column.
  painter.setClipRect(QRectF(kLabelWidth, 0, std::max(width() - kLabelWidth, 0.0), height()));
  // Glow: a soft 2-point band approximated by widening translucent strokes.
  for (int i = 3; i >= 1; --i) painter.fillRect(QRectF(X - 1 - i, 0, 2 + 2 * i, height()), accentBlue(0.34 / 4));
  painter.fillRect(QRectF(X - 0.5, 0, 1, height()), accentBlue(0.52));
  painter.fillRect(QRectF(X, 0, 1, height()), accentBlue(1));
  painter.restore();
  if (isBadgeVisible()) {
    const QRectF badge = badgeRect();
    QPainterPath path;
    path.addRoundedRect(badge, 5, 5);
    painter.fillPath(path, headTop(0.96));
    painter.setPen(QPen(accentBlue(0.72), 1));
    painter.drawPath(path);
    QFont font = VornTypography::technicalEmphasis.font();
    const QString text = badgeText();
    const double available = badge.width() - 10;
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    // The text has 82 - 10 = 72 pixels. A width of 90 scales the font by 0.8; a width of 120 would
    // need 0.6 but stops at 0.72.
    if (natural > available && natural > 0) font.setPointSizeF(font.pointSizeF() * std::max(available / natural, 0.72));
    painter.setFont(font);
    painter.setPen(Palette::textPrimary());
    painter.drawText(badge.adjusted(5, 0, -5, 0), Qt::AlignCenter, text);
  }
}

// Handles the press as well as every later move, so the first call also starts the scrub. Each
// drag must finish with dragEnded, or scrubbing and the preview time stay on.
void PlayheadView::dragChanged(QPointF location, QPointF predictedEnd, bool commandHeld) {
  assertMainThread();
  m_isDraggingHead = true;
  if (!m_state.isScrubbingPlayhead()) m_state.setScrubbingPlayhead(true);
  // Set on every call, because the key may go down or up in the middle of a drag.
  m_state.setSnapBypassed(commandHeld);
  const TimelineLayoutState& layout = m_state.layout();
  // The reverse of playheadX: x 588 at 100 pixels per second, scrolled by 2, gives 5 seconds. The
  // result is then held between 0 and the timeline's duration.
  double t = std::max(layout.scrollOffset() + (location.x() - kLabelWidth) / layout.pixelsPerSecond(), 0.0);
  t = std::min(t, std::max(m_state.timeline().duration(), 0.0));
  // Snaps only in slow drags: the predicted end may lie at most 100 pixels from the pointer. 80
  // pixels ahead gives 320 and snaps, 120 gives 480 and does not.
  const bool snapping = std::hypot(4 * (predictedEnd.x() - location.x()), 4 * (predictedEnd.y() - location.y())) <= 400;
  m_state.seek(t, snapping);
  // Read back after the seek, so the line shows the time the state settled on and not the raw
  // pointer time.
  m_dragPreviewTime = m_state.playheadTime();
  relayout();
}

void PlayheadView::dragEnded() {
  assertMainThread();
  m_isDraggingHead = false;
  // From here displayTime follows the state again, so this must come before relayout.
  m_dragPreviewTime.reset();
  // Otherwise a key held during the drag would leave snapping off afterwards.
  if (m_state.snapBypassed()) m_state.setSnapBypassed(false);
  m_state.endPlayheadScrub();
  relayout();
}

void PlayheadView::setHoveringHead(bool hovering) {
  // Without a change there is nothing to repaint; a change shows or hides the badge.
  if (m_isHoveringHead == hovering) return;
  m_isHoveringHead = hovering;
  relayout();
}

void PlayheadView::exportFrameAtPlayhead() {
  // Uses the state's playhead, not the drag preview, and does nothing when no handler was given.
  if (m_onContextExportFrame)
    m_onContextExportFrame(MediaTime::fromSeconds(std::max(m_state.playheadTime(), 0.0), 600));
}

QString PlayheadView::accessibilityValue() const { return formatFixed(displayTime(), 2) + QStringLiteral(" seconds"); }

// Seeks without snapping, so nothing near the start can pull the playhead away from 0.
void PlayheadView::moveToStart() { m_state.seek(0, false); }

PlayheadHandle::PlayheadHandle(PlayheadView& view, QWidget* parent) : QWidget(parent), m_view(view) {
  // The static's initializer runs once, however many heads are made, so the factory is installed a
  // single time.
  static const bool factoryInstalled = (QAccessible::installFactory(handleAccessibleFactory), true);
  Q_UNUSED(factoryInstalled);
  setObjectName(QStringLiteral("timeline-playhead-handle"));
  setAccessibleName(QStringLiteral("Timeline playhead"));
  setAttribute(Qt::WA_Hover);
  setFixedSize(PlayheadView::kHeadHitSize.toSize());
}

// Both widgets share a parent, so its coordinates link them: local (11, 5) in a head at (577, 40),
// with the view at (0, 40), gives (588, 5).
QPointF PlayheadHandle::toView(QPointF local) const { return local + QPointF(pos()) - QPointF(m_view.pos()); }

void PlayheadHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QSizeF visual = PlayheadView::kHeadVisualSize;
  // The 13 by 14 body is centred in the 22 by 22 hit area, which leaves at least 4 pixels around
  // it for the 3-pixel glow.
  const QRectF body((width() - visual.width()) / 2, (height() - visual.height()) / 2, visual.width(), visual.height());
  QPainterPath path;
  path.addRoundedRect(body, 4, 4);
  // Glow first, under the head.
  const double glow = m_view.isDraggingHead() ? 0.174 : 0.102;
  // Drawn from the widest to the narrowest; the layers overlap, so the glow grows stronger towards
  // the body.
  for (int i = 3; i >= 1; --i) {
    QPainterPath halo;
    halo.addRoundedRect(body.adjusted(-i, -i, i, i), 4 + i, 4 + i);
    painter.fillPath(halo, accentBlue(glow / 3));
  }
  QLinearGradient gradient(body.topLeft(), body.bottomLeft());
  gradient.setColorAt(0, headTop());
  gradient.setColorAt(1, Palette::backgroundDeep());
  painter.fillPath(path, gradient);
  painter.setPen(QPen(accentBlue(0.88), 1.1));
  painter.drawPath(path);
  QPainterPath inner;
  inner.addRoundedRect(body.adjusted(0.3, 0.3, -0.3, -0.3), 3.7, 3.7);
  painter.setPen(QPen(Palette::withOpacity(Palette::selectionAccent(), 0.36), 0.6));
  painter.drawPath(inner);
  const QPointF centre = body.center();
  for (double dx : {-1.5, 1.5}) {
    QPainterPath bar;
    bar.addRoundedRect(QRectF(centre.x() + dx - 0.5, centre.y() - 3, 1, 6), 0.5, 0.5);
    painter.fillPath(bar, accentBlue(0.9));
  }
}

void PlayheadHandle::enterEvent(QEnterEvent* event) {
  m_view.setHoveringHead(true);
  QWidget::enterEvent(event);
}

void PlayheadHandle::leaveEvent(QEvent* event) {
  m_view.setHoveringHead(false);
  QWidget::leaveEvent(event);
}

void PlayheadHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  m_dragging = true;
  const QPointF location = toView(event->position());
  m_drag.begin(location, event->timestamp());
  // A press alone already seeks and shows the badge, before the pointer moves. Qt's
  // ControlModifier is what turns snapping off.
  m_view.dragChanged(location, m_drag.predictedEndLocation(), event->modifiers().testFlag(Qt::ControlModifier));
}

void PlayheadHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) return;
  // The head moves under the pointer while dragging; measure in the view's coordinates.
  const QPointF location = toView(event->position());
  m_drag.move(location, event->timestamp());
  m_view.dragChanged(location, m_drag.predictedEndLocation(), event->modifiers().testFlag(Qt::ControlModifier));
}

void PlayheadHandle::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go of another button in the middle of a drag does not end it.
  if (!m_dragging || event->button() != Qt::LeftButton) return;
  m_dragging = false;
  m_view.dragEnded();
}

void PlayheadHandle::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("timeline-playhead-menu"));
  if (m_view.hasExportFrameAction()) {
    QAction* action = menu.addAction(QStringLiteral("Export Frame at Playhead\u2026"));
    action->setObjectName(QStringLiteral("timeline-playhead-export-frame"));
    QPixmap icon(16, 16);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    SymbolImage::draw(painter, QStringLiteral("photo.badge.arrow.down"), QRectF(0, 0, 16, 16),
                      palette().text().color());
    action->setIcon(QIcon(icon));
    connect(action, &QAction::triggered, this, [this] { m_view.exportFrameAtPlayhead(); });
  }
  // exec blocks until the menu closes, so a menu on the stack is enough. Without an export handler
  // it is empty and not shown.
  if (!menu.isEmpty()) menu.exec(event->globalPos());
}

}  // namespace vorn
