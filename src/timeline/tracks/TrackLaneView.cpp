/*
 * Draws one track's lane on the timeline and tracks the pointer over it, with clips, transition
 * bands, join buttons and live previews of drops and recordings. Changes to the track, layout or
 * timeline go through refresh(), which places the empty cue, asks the loader for previews once the
 * lane has been shown, tells accessibility and schedules a repaint. Painting runs through
 * drawLane() in a fixed back-to-front order and reads shared hover, trim and fade state that the
 * pointer handlers and timers change. The drawing methods are const yet update the face cache, the
 * paint counter and the join fades. It all belongs to the main thread.
 */
#include "timeline/tracks/TrackLaneView.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/KeyboardFocus.h"
#include "design/foundation/PresenceTransition.h"
#include "design/tokens/Typography.h"
#include "editor/TimelineLayoutState.h"
#include "editor/TimelineState.h"
#include "platform/MainThread.h"
#include "timeline/TimelineClipDrawing.h"
#include "timeline/TimelineClipPalette.h"
#include "timeline/tracks/TrackLaneAccessibility.h"
#include "timeline/tracks/TrackPreviewLoader.h"
#include "timeline/tracks/TrackRowServices.h"
#include "timeline/transitions/TransitionJunctions.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vorn {

namespace {

namespace LaneColors {
QColor rgb(double r, double g, double b, double opacity = 1) { return QColor::fromRgbF(r, g, b, opacity); }
QColor background(double opacity = 1) { return rgb(0.094, 0.090, 0.086, opacity); }
QColor grid(double opacity) { return rgb(0.275, 0.255, 0.239, opacity); }
QColor selectionBlue(double opacity) { return rgb(77 / 255.0, 157 / 255.0, 1.0, opacity); }
QColor textEdgeBar(double opacity) { return rgb(0.639, 0.227, 0.322, opacity); }
QColor warmWhite(double opacity) { return rgb(0.929, 0.910, 0.878, opacity); }
QColor dropGreen(double opacity) { return rgb(0.365, 0.678, 0.459, opacity); }
QColor takeBlue(double opacity) { return rgb(0.353, 0.541, 0.710, opacity); }
QColor recordingRed(double opacity) { return rgb(0.843, 0.345, 0.310, opacity); }
QColor cueText() { return rgb(0.510, 0.478, 0.447); }
}  // namespace LaneColors

// Multiplies the colour's own alpha instead of replacing it, so a colour at 0.5 asked for 0.4 ends
// at 0.2. The clamp keeps the product within the range setAlphaF accepts.
QColor withAlpha(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
  return color;
}

// Disabled clips and hidden tracks keep a third of their saturation; the colours are changed instead of
// filtering the painted strip, which would need an offscreen pass per clip.
QColor desaturated(const QColor& color) {
  // Only the saturation changes: hue, lightness and alpha go back as they were read, so a dimmed
  // clip keeps its place in the palette. A saturation of 0.8 becomes 0.28.
  float h = 0, s = 0, l = 0, a = 0;
  color.getHslF(&h, &s, &l, &a);
  return QColor::fromHslF(h, s * 0.35f, l, a);
}

QPainterPath roundedPath(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// Both comparisons are strict, so a rectangle that merely touches an edge does not count. In a
// lane 800 wide, one starting at 800 or ending at 0 is skipped.
bool spansLane(const QRectF& rect, double width) { return rect.right() > 0 && width > rect.left(); }

// What a screen reader calls the lane: its track's clips.
QString laneName(const Track& track) { return QStringLiteral("Clips of %1").arg(track.name); }

// The pill that tells an empty project where to drop its first media.
class EmptyStartCue final : public QWidget {
 public:
  explicit EmptyStartCue(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timeline-empty-start-cue"));
    // The cue lies over the lane as a child widget; letting mouse events through keeps the lane
    // reacting to the pointer underneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text());
    // The font has to be set before the text is measured below, and paintEvent() draws with the
    // same one; otherwise the fixed width would not fit the words.
    m_font = VornTypography::Role{VornTypography::Family::system,      10,    VornTypography::Weight::regular,
                                  VornTypography::TextStyle::caption2, false, false}
                 .font();
    const double textWidth = QFontMetricsF(m_font).horizontalAdvance(text());
    // The sum is left padding, icon, gap, text and right padding, the same figures paintEvent()
    // lays out with, so change both together. Rounding up keeps a fractional text width from being
    // cut: 120.3 of text gives 165.3 and a pill 166 wide.
    setFixedSize(static_cast<int>(std::ceil(12 + 13 + 8 + textWidth + 12)), 34);
  }

  static QString text() { return QObject::tr("Drag media here to start"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moving in by half a pixel centres the one-pixel outline on pixel rows, so it stays sharp and
    // wholly inside the widget.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor blue = LaneColors::takeBlue(1);
    painter.fillPath(roundedPath(pill, 5), withAlpha(blue, 0.035));
    painter.setPen(QPen(withAlpha(blue, 0.38), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(roundedPath(pill, 5));
    // Arrow down onto a line.
    const QRectF icon(12, (height() - 13) / 2.0, 13, 13);
    painter.setPen(QPen(blue, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double cx = icon.center().x();
    painter.drawLine(QPointF(cx, icon.top() + 1), QPointF(cx, icon.bottom() - 4));
    painter.drawLine(QPointF(cx - 3.5, icon.bottom() - 7.5), QPointF(cx, icon.bottom() - 4));
    painter.drawLine(QPointF(cx + 3.5, icon.bottom() - 7.5), QPointF(cx, icon.bottom() - 4));
    painter.drawLine(QPointF(icon.left() + 1.5, icon.bottom() - 0.8), QPointF(icon.right() - 1.5, icon.bottom() - 0.8));
    painter.setFont(m_font);
    painter.setPen(LaneColors::cueText());
    // The text box starts 8 after the icon, at 12 + 13 + 8 = 33, and stops 12 short of the right
    // edge, which leaves just the width measured in the constructor.
    painter.drawText(QRectF(icon.right() + 8, 0, width() - icon.right() - 8 - 12, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
  }

 private:
  QFont m_font;
};

}  // namespace

// Takes its own copy of the track but keeps references to the state and services, which must
// therefore outlive the lane. Nothing is loaded here: previews wait for the first show event.
TrackLaneView::TrackLaneView(Track track, TimelineState& state, TrackRowServices& services, QWidget* parent)
    : QWidget(parent), m_track(std::move(track)), m_state(state), m_services(services) {
  assertMainThread();
  // Before anything a screen reader may hear of: the lane's element is made once, by the factory installed now.
  installTrackLaneAccessibility();
  // The keyboard reaching the lane is told as its current clip or join, once, not as the lane and then the clip.
  VornFoundation::tellFocusThroughCurrentItem(this);
  // Hover feedback depends on moves with no button held, which Qt delivers only when tracking is
  // on.
  setMouseTracking(true);
  // Tab reaches the lane's clips; a click leaves the focus where it was.
  setFocusPolicy(Qt::TabFocus);
  // The ring goes round the current clip or join, not the lane.
  setProperty(VornFoundation::kDrawsOwnFocusRingProperty, true);
  // Promises Qt that each paint covers the whole widget, so Qt does not clear it first.
  // drawBackground() keeps the promise by filling the full lane before anything else; without that
  // fill old pixels would remain.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setObjectName(QStringLiteral("timeline-lane-") + TrackRowModel::idText(m_track.id));
  setAccessibleName(laneName(m_track));
  setAccessibleDescription(keyboardHelp());
  // The lane is the timer's context object, so a pending job is dropped when the lane is
  // destroyed. A scheduler put in through setScheduler() may not do that, which is why the jobs
  // also hold a QPointer to the lane.
  m_scheduler = [this](std::chrono::milliseconds delay, std::function<void()> job) {
    QTimer::singleShot(delay, this, std::move(job));
  };
  // The timer starts at the first reading, so times are milliseconds since then and only
  // differences between them matter. It sits behind a shared pointer so that copies of the
  // function go on reading the same timer.
  m_clock = [timer = std::make_shared<QElapsedTimer>()] {
    if (!timer->isValid()) timer->start();
    return timer->elapsed();
  };
  m_loader = new TrackPreviewLoader(m_state.layout(), m_services, this);
  // New previews can complete the initial content, so readiness is worked out again before the
  // repaint. The loader is not asked to update from here, which keeps its own signal from starting
  // another request.
  connect(m_loader, &TrackPreviewLoader::previewsChanged, this, [this] {
    refreshReadiness();
    update();
  });

  m_glowAnimation = VornFoundation::makeEaseOutAnimation(this);
  // Painting reads m_displayedGlow, the animated value, while m_trimHoverGlow holds the value the
  // animation is heading for.
  connect(m_glowAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_displayedGlow = value.toDouble();
    update();
  });

  m_emptyStartCue = new EmptyStartCue(this);
  m_emptyStartCue->hide();

  const TimelineLayoutState& layout = m_state.layout();
  // These signals change where things sit or which clips are in view, so they need the full
  // refresh and not just a repaint.
  for (auto signal : {&TimelineLayoutState::pixelsPerSecondChanged, &TimelineLayoutState::scrollOffsetChanged,
                      &TimelineLayoutState::timelineScrollingChanged, &TimelineLayoutState::timelineZoomingChanged}) {
    connect(&layout, signal, this, &TrackLaneView::refresh);
  }
  connect(&m_state, &TimelineState::dropPreviewChanged, this, &TrackLaneView::refresh);
  connect(&m_state, &TimelineState::timelineChanged, this, &TrackLaneView::refresh);
  // These change only how the lane looks, not which previews it needs, so a plain repaint is
  // enough and the loader is left alone.
  for (auto signal : {&TimelineState::selectedClipIDsChanged, &TimelineState::dragStateChanged,
                      &TimelineState::voiceOverRecordingChanged, &TimelineState::editingTransitionChanged}) {
    connect(&m_state, signal, this, qOverload<>(&QWidget::update));
  }
  // Set without marking anything as newly attached: joins the track already has when the lane is
  // built are not news.
  m_transitionKeys = JunctionKeys(m_track);
  placeEmptyStartCue();
  m_junctionFadeFrames = new QTimer(this);
  // Single shot, because each paint decides whether another frame is needed: drawJunctionButtons()
  // starts it again while a fade is under way, and the repaints end by themselves once the fades
  // have settled.
  m_junctionFadeFrames->setSingleShot(true);
  m_junctionFadeFrames->setInterval(16);
  connect(m_junctionFadeFrames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  onJunctionActivated = [this](const TimelineTransitionJunction& junction) {
    TransitionJunctions::activate(m_state, m_services, m_track.id, junction);
  };
}

// Child objects are deleted by the base class destructor, after this class's own members are gone.
// Stopping the loader here ends its work while those members still exist.
TrackLaneView::~TrackLaneView() { m_loader->stop(); }

void TrackLaneView::setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }

// Replaces the track and keeps the join state in step with it. Fades whose join is gone are
// dropped, and joins that are new since the last track are highlighted, but only once the lane has
// been shown. The comparison with the old track has to come before the move below, which
// overwrites it.
void TrackLaneView::setTrack(Track track) {
  assertMainThread();
  // The keys follow from the lane's type, clips and transitions alone; an edit elsewhere on the timeline leaves
  // them as they were (and the lists shared, so the comparison is a pointer's).
  const bool sameJunctions =
      track.type == m_track.type && track.clips == m_track.clips && track.transitions == m_track.transitions;
  m_track = std::move(track);
  setAccessibleName(laneName(m_track));
  if (sameJunctions) {
    // The key set is worked out on demand, so it is asked for only when there are fades to check
    // against it.
    if (!m_junctionFades.isEmpty()) {
      const QSet<QString>& keys = m_transitionKeys.keys();
      m_junctionFades.removeIf([&keys](const auto& fade) { return !keys.contains(fade.key()); });
    }
  } else {
    const QSet<QString> keys = TrackRowModel::transitionButtonKeys(m_track);
    m_junctionFades.removeIf([&keys](const auto& fade) { return !keys.contains(fade.key()); });
    const QSet<QString> old = m_transitionKeys.keys();
    if (keys != old) {
      m_transitionKeys = JunctionKeys(keys);
      // Before the first show there is nobody to see a highlight; appear() then takes the current
      // keys as the known ones.
      if (m_appeared) handleTransitionButtonKeysChange(old, keys);
    }
  }
  validateKeyStop();
  refresh();
}

void TrackLaneView::setContentWidth(double width) {
  m_contentWidth = width;
  refresh();
}

// A negative stored width means that none is set and the widget's own width counts. Zero is a real
// width and is used as given.
double TrackLaneView::contentWidth() const { return m_contentWidth >= 0 ? m_contentWidth : width(); }

TrackLaneWindow TrackLaneView::laneWindow() const {
  return TrackRowModel::laneWindow(m_state.layout(), contentWidth());
}

double TrackLaneView::laneX(double time) const { return TrackRowModel::laneX(m_state.layout(), time); }

void TrackLaneView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Runs for the first show only: hiding the lane and showing it again keeps the known keys and
  // does not start over.
  if (!m_appeared) appear();
}

void TrackLaneView::appear() {
  m_appeared = true;
  // The keys present at first show become the baseline, so existing joins are not highlighted as
  // if they had just been made. refresh() comes after m_appeared is set, since otherwise it would
  // skip the previews.
  m_knownKeys = m_transitionKeys;
  refresh();
}

void TrackLaneView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refresh();
}

// The common path for any change of geometry or content. It may run before the lane has been
// shown; previews are then left out, so a lane that never appears requests none.
void TrackLaneView::refresh() {
  placeEmptyStartCue();
  if (m_appeared) refreshPreviews();
  notifyAccessibility();
  update();
}

// Readiness is checked straight after the request because the loader's progress may already
// suffice, for instance when nothing in view needs a preview.
void TrackLaneView::refreshPreviews() {
  m_loader->update(m_track, contentWidth());
  refreshReadiness();
}

void TrackLaneView::refreshReadiness() {
  const bool ready = isInitialContentReady();
  // The signal goes out only when the answer changes, so frequent calls while scrolling or loading
  // do not repeat it to listeners.
  if (ready == m_ready) return;
  m_ready = ready;
  Q_EMIT initialContentReadyChanged(ready);
}

// Weighs the loader's progress for the content in view; the callback tells whether a clip's asset
// can be located at all, so the answer can take missing media into account.
bool TrackLaneView::isInitialContentReady() const {
  return TrackRowModel::isInitialContentReady(
      m_track, m_state.layout(), contentWidth(), m_loader->progress(),
      [this](const Clip& clip) { return m_services.assetURL(clip.assetID).has_value(); });
}

QSet<QUuid> TrackLaneView::starvedTransitionIDs() const {
  return TrackRowModel::starvedTransitionIDs(m_track, m_services);
}

void TrackLaneView::placeEmptyStartCue() {
  const bool shows = TrackRowModel::showsEmptyStartCue(m_track, m_state);
  m_emptyStartCue->setVisible(shows);
  // Sits 44 from the left and centred vertically: in a lane 60 high the 34 high pill starts at 13.
  // This depends on the height, hence the call from refresh() on each resize.
  if (shows) m_emptyStartCue->move(44, (height() - m_emptyStartCue->height()) / 2);
}

// ---- Junction keys ---------------------------------------------------------------------------------------

const QSet<QString>& TrackLaneView::JunctionKeys::keys() const {
  // Worked out on first use and kept, so creating or replacing a key set costs nothing until
  // somebody reads it.
  if (!m_keys) m_keys = TrackRowModel::transitionButtonKeys(*m_track);
  return *m_keys;
}

// Marks the joins that are in the new set but not in the old one: from {A, B} to {B, C} only C is
// highlighted, and A loses any highlight it still had. When the old set is empty, the last known
// keys serve as the baseline instead.
void TrackLaneView::handleTransitionButtonKeysChange(const QSet<QString>& old, const QSet<QString>& now) {
  const QSet<QString> base = old.isEmpty() ? m_knownKeys.keys() : old;
  const QSet<QString> added = now - base;
  m_knownKeys = JunctionKeys(now);
  m_recentlyAttached.intersect(now);
  for (const QString& key : added) markTransitionButtonAttached(key);
}

void TrackLaneView::markTransitionButtonAttached(const QString& key) {
  m_recentlyAttached.insert(key);
  // Each marking raises the key's generation, and the timer remembers the one it was started with.
  // If a join is marked twice, the first timer carries 1 while the map holds 2, so it does nothing
  // and the second one ends the highlight. Without this an early timer would cut a renewed
  // highlight short.
  const int generation = ++m_attachGeneration[key];
  QPointer<TrackLaneView> self(this);
  m_scheduler(kAttachHighlightHold, [self, key, generation] {
    if (self && self->m_attachGeneration.value(key) == generation) self->releaseAttachHighlight(key);
  });
  update();
}

void TrackLaneView::releaseAttachHighlight(const QString& key) {
  // The highlight stays while the pointer is near its cut.
  for (const TimelineTransitionJunction& junction : m_track.transitionJunctions()) {
    if (TimelineJunctionInteraction::transitionKey(junction.fromClipID, junction.toClipID) != key) continue;
    // m_hoverX keeps its last value after the pointer leaves the lane, so underMouse() is needed
    // too; otherwise a pointer long gone would hold the highlight. Marking again starts a new
    // hold, after which the distance is checked afresh.
    if (std::abs(m_hoverX - laneX(junction.time)) <= 54 && underMouse()) {
      markTransitionButtonAttached(key);
      return;
    }
  }
  // The highlight eases away (0.22 s, whatever the effects).
  VornFoundation::crossFade(this, VornFoundation::PresenceTransition::fade(),
                            VornFoundation::motionMilliseconds(kAttachHighlightFadeSeconds));
  m_recentlyAttached.remove(key);
  update();
}

// Builds the targets from the last hover position, so m_hoverX must be current before the call.
// The key of the transition being edited is passed only if that transition is on this track.
QList<TimelineJunctionInteraction::JunctionHit> TrackLaneView::junctionHitTargets() const {
  std::optional<QString> editingKey;
  if (const auto& editing = m_state.editingTransition(); editing && editing->trackID == m_track.id) {
    editingKey = TimelineJunctionInteraction::transitionKey(editing->fromClipID, editing->toClipID);
  }
  return TimelineJunctionInteraction::junctionHits(
      m_track, [this](double time) { return laneX(time); }, editingKey, m_recentlyAttached, height(),
      m_state.layout().pixelsPerSecond(), m_hoverX);
}

// ---- Hover, trim glow and cursor ---------------------------------------------------------------------------

void TrackLaneView::leaveEvent(QEvent* event) {
  // No position stands for the pointer being gone: the trim glow fades out and the cursor turns
  // back into an arrow.
  handleLaneHover(std::nullopt);
  QWidget::leaveEvent(event);
}

void TrackLaneView::handleLaneHover(std::optional<QPointF> point) {
  assertMainThread();
  if (!point) {
    updateTrimHover(std::nullopt);
    setCursor(Qt::ArrowCursor);
    return;
  }
  // Set before the hit targets are built below, because junctionHitTargets() reads it.
  m_hoverX = point->x();
  updateTrimHover(point->x());
  if (m_track.type != Track::TrackType::text) {
    QSet<QString> near;
    for (const TimelineTransitionJunction& junction : m_track.transitionJunctions()) {
      if (std::abs(m_hoverX - laneX(junction.time)) <= TransitionJunctions::kNearDistance) {
        near.insert(TimelineJunctionInteraction::transitionKey(junction.fromClipID, junction.toClipID));
      }
    }
    // Repaints when a join enters or leaves reach, not at each mouse move within it.
    if (near != m_nearJunctionKeys) {
      m_nearJunctionKeys = near;
      update();
    }
  }
  bool resize = false;
  if (m_track.type != Track::TrackType::text) {
    // Joins are asked first, since around a cut the routing may hand the pointer to one clip's
    // trim. If it names no clip to trim, the ordinary edge test below still decides.
    const auto routing = TimelineJunctionInteraction::routing(*point, junctionHitTargets(), m_state.selectedClipIDs());
    resize = routing && routing->trimClipID.has_value();
  }
  if (!resize) {
    const ClipHitResult hit = m_state.hitTest(m_track, point->x());
    resize = hit.zone == ClipHitResult::Zone::leftEdge || hit.zone == ClipHitResult::Zone::rightEdge;
  }
  setCursor(resize ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

// Keeps two targets: the hover target follows the pointer at once, while the render target stays
// until the glow has faded. Without the second one drawClips() would no longer know which edge to
// paint, and the glow would vanish instead of fading.
void TrackLaneView::updateTrimHover(std::optional<double> x) {
  const auto target = TrackRowModel::trimTarget(m_state, m_track, x);
  if (!target) {
    // Nothing is lit or fading, so ordinary moves over the lane start no animation and no timer.
    if (!m_trimHoverTarget && !m_trimRenderTarget && m_trimHoverGlow <= 0) return;
    m_trimHoverTarget.reset();
    const auto captured = m_trimRenderTarget;
    setTrimHoverGlow(0);
    QPointer<TrackLaneView> self(this);
    // The job carries the target that was fading when it was scheduled, so it cannot clear one
    // that has been hovered since.
    m_scheduler(kTrimGlowDuration, [self, captured] {
      if (self) self->clearTrimRenderTargetIfIdle(captured);
    });
    return;
  }
  // A glow on its way out counts as changed even on the same edge, because its goal is below 1;
  // returning to that edge therefore brightens it again.
  const bool changed = m_trimHoverTarget != target || m_trimRenderTarget != target || m_trimHoverGlow < 1;
  m_trimHoverTarget = target;
  m_trimRenderTarget = target;
  if (changed) setTrimHoverGlow(1);
  update();
}

void TrackLaneView::setTrimHoverGlow(double glow) {
  m_trimHoverGlow = glow;
  m_glowAnimation->stop();
  // Starts from what is on screen, not from 0 or 1, so a reversal halfway does not jump: leaving
  // at 0.6 fades from 0.6 to 0.
  m_glowAnimation->setStartValue(m_displayedGlow);
  m_glowAnimation->setEndValue(glow);
  m_glowAnimation->setDuration(static_cast<int>(kTrimGlowDuration.count()));
  m_glowAnimation->start();
}

void TrackLaneView::clearTrimRenderTargetIfIdle(const std::optional<TimelineTrimHoverTarget>& captured) {
  // Does nothing if an edge is hovered again or if the render target has moved to another edge
  // since the job was scheduled; that newer target has its own fade.
  if (m_trimHoverTarget || m_trimRenderTarget != captured) return;
  m_trimRenderTarget.reset();
  update();
}

// ---- Accessibility -----------------------------------------------------------------------------------------

std::vector<ClipAccessibilityElement> TrackLaneView::accessibilityElements() const {
  const TrackLaneWindow window = laneWindow();
  std::vector<ClipAccessibilityElement> elements;
  for (const Clip& clip : TimelineLayoutState::visibleClips(m_track, window.renderStart, window.renderEnd)) {
    for (ClipAccessibilityElement& element :
         TrackRowModel::clipAccessibilityElements(clip, m_state.layout(), height())) {
      elements.push_back(std::move(element));
    }
  }
  if (m_track.type == Track::TrackType::text || height() <= 0) return elements;
  // The shown junction buttons, then the footage badges of a video lane.
  const TransitionJunctions::LaneFacts lane = junctionLaneFacts(height());
  const double reach = TransitionJunctions::kNearDistance;
  const auto junctions = TimelineLayoutState::visibleJunctions(m_track, window.renderStart, window.renderEnd);
  for (const TimelineTransitionJunction& junction : junctions) {
    // Uses the same button layout and facts as drawJunctionButtons(), so the reported frames match
    // the painted ones. A change to one should be made in the other.
    const TransitionJunctions::Button button = TransitionJunctions::button(junction, laneX(junction.time), lane);
    // Hidden buttons are left out, and so are those lying further outside the content than the
    // reach at which the pointer reveals them.
    if (!button.isVisible || button.hitFrame.right() < -reach || button.hitFrame.left() > contentWidth() + reach) {
      continue;
    }
    ClipAccessibilityElement element;
    element.role = ClipAccessibilityElement::Role::junction;
    element.identifier = QStringLiteral("timeline-transition-") + button.stableID;
    element.label = TransitionJunctions::accessibleName(button);
    element.hint = TransitionJunctions::helpText(button);
    element.frame = button.hitFrame;
    element.junction = junction;
    elements.push_back(std::move(element));
  }
  if (m_track.type != Track::TrackType::video) return elements;
  const QSet<QUuid> starved = starvedTransitionIDs();
  for (const TimelineTransitionJunction& junction : junctions) {
    // A cut without a transition has no id to look up, so it must be ruled out before the id is
    // read.
    if (!junction.transition || !starved.contains(junction.transition->id)) continue;
    const QRectF frame =
        TimelineJunctionInteraction::junctionFrame(junction, laneX(junction.time), height(), lane.pixelsPerSecond);
    const QPointF centre = TransitionJunctions::badgeCentre(frame);
    ClipAccessibilityElement element;
    element.role = ClipAccessibilityElement::Role::starvedBadge;
    element.identifier = QStringLiteral("timeline-starved-badge-") +
                         TimelineJunctionInteraction::transitionKey(junction.fromClipID, junction.toClipID);
    element.label = TransitionJunctions::warningText(TransitionJunctions::handlePlan(
        m_track, *junction.transition, [this](const QUuid& id) { return m_services.assetDuration(id); }));
    element.hint = QString::fromUtf8(TransitionJunctions::kBadgeHint);
    // A square of 28 around the badge centre: a centre at (100, 20) gives 86 to 114 across and 6
    // to 34 down.
    element.frame = QRectF(centre.x() - 14, centre.y() - 14, 28, 28);
    elements.push_back(std::move(element));
  }
  return elements;
}

void TrackLaneView::selectOnlyClip(const QUuid& clipID) { m_state.setSelectedClipIDs({clipID}); }

bool TrackLaneView::isClipSelected(const QUuid& clipID) const { return m_state.selectedClipIDs().contains(clipID); }

void TrackLaneView::notifyAccessibility() {
  // Refreshes come at each scroll or zoom step, so the event is built only when an assistive tool
  // is listening.
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(this, QAccessible::LocationChanged);
  QAccessible::updateAccessibility(&event);
}

// ---- Drawing -------------------------------------------------------------------------------------------------

void TrackLaneView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setClipRect(rect());
  drawLane(painter, size());
}

// Paints the lane back to front: later calls cover earlier ones, so the order matters. Join
// buttons lie over the transition bands, previews lie over both, and the keyboard ring comes last
// so that nothing hides it.
void TrackLaneView::drawLane(QPainter& painter, const QSizeF& size) const {
  assertMainThread();
  // Numbers this paint. Each cached face drawn during it is stamped with the number, and the loop
  // at the end drops entries with an older stamp.
  ++m_paintCount;
  const TrackLaneWindow window = laneWindow();
  const auto visible = TimelineLayoutState::visibleJunctions(m_track, window.renderStart, window.renderEnd);
  const QList<TimelineTransitionJunction> junctions(visible.begin(), visible.end());
  drawBackground(painter, size);
  drawClips(painter, size, window, junctions);
  drawTransitionBlocks(painter, junctions, size.height());
  drawJunctionButtons(painter, junctions, size);
  drawDropPreview(painter, size.height());
  drawVoiceOverRecording(painter, size);
  drawKeyStopRing(painter, size);
  // Faces of clips that left the lane are not kept.
  for (auto it = m_faceCache.begin(); it != m_faceCache.end();) {
    it = it->usedInPaint == m_paintCount ? std::next(it) : m_faceCache.erase(it);
  }
}

void TrackLaneView::drawBackground(QPainter& painter, const QSizeF& size) const {
  painter.fillRect(QRectF(QPointF(0, 0), size), LaneColors::background());
  const TimelineLayoutState& layout = m_state.layout();
  const double pps = layout.pixelsPerSecond();
  const double scroll = layout.scrollOffset();
  // Written as a negated comparison so that NaN is turned away along with zero and negative
  // values, before the division below.
  if (!(pps > 0)) return;
  const auto [minor, major] = layout.rulerTickIntervals();
  for (const auto& [interval, opacity] : {std::pair{minor, 0.18}, std::pair{major, 0.38}}) {
    if (!(interval > 0)) continue;
    painter.setPen(QPen(LaneColors::grid(opacity), 0.5));
    const double end = interval + size.width() / pps + scroll;
    // Starts at the last tick at or before the left edge. With a scroll of 7.3 s and an interval
    // of 2 s the first tick is 6, which falls left of the lane and is skipped, and the next is 8,
    // drawn at 0.7 s times the scale.
    for (double t = interval * std::floor(scroll / interval); t <= end; t += interval) {
      const double x = (t - scroll) * pps;
      if (x >= 0 && x <= size.width()) painter.drawLine(QPointF(x, 0), QPointF(x, size.height()));
    }
  }
}

// Draws in three passes: glows of selected clips, clip bodies, then a clip being dragged in from
// another track. Since the glows come first, a selected clip's glow never covers a neighbour's
// body.
void TrackLaneView::drawClips(QPainter& painter, const QSizeF& size, const TrackLaneWindow& window,
                              const QList<TimelineTransitionJunction>& junctions) const {
  const double laneHeight = size.height();
  const double laneWidth = size.width();
  if (laneHeight < 6) return;
  const TimelineLayoutState& layout = m_state.layout();
  const double pps = layout.pixelsPerSecond();
  const auto clips = TimelineLayoutState::visibleClips(m_track, window.renderStart, window.renderEnd);
  const auto insets = TimelineTransitionClipTrimInsets::insetsByClip(
      junctions, [this](double time) { return laneX(time); }, pps);
  const auto move = TrackRowModel::crossTrackMove(m_state.dragState());
  const QSet<QUuid>& selected = m_state.selectedClipIDs();
  const bool hidden = !m_track.isVisible;

  for (const Clip& clip : clips) {
    if (!selected.contains(clip.id)) continue;
    // A clip on its way to another track shows no glow here; its glow is drawn in the target lane.
    if (move && move->clipID == clip.id && move->trackID == m_track.id) continue;
    const QRectF rect = TrackRowModel::displayRect(clip, m_track.id, m_state, laneHeight);
    if (!spansLane(rect, laneWidth)) continue;
    const QRectF visibleRect = TimelineTransitionClipTrimInsets::bodyRect(rect, clip.id, insets);
    if (!(visibleRect.width() > 0 && visibleRect.height() > 0)) continue;
    painter.save();
    if (visibleRect != rect) painter.setClipRect(visibleRect, Qt::IntersectClip);
    TimelineClipDrawing::drawSelectionGlow(painter, rect);
    painter.restore();
  }

  for (const Clip& clip : clips) {
    const QRectF rect = TrackRowModel::displayRect(clip, m_track.id, m_state, laneHeight);
    if (!spansLane(rect, laneWidth)) continue;
    const auto inset = insets.value(clip.id);
    // Trims the strip where a transition takes over, and never beyond its width. For a strip 100
    // wide with insets of 70 and 50, left is 70, 30 remain and right is cut to 30, so nothing is
    // left and the clip is skipped.
    const double left = std::clamp(inset.left, 0.0, rect.width());
    const double rest = rect.width() - left;
    // std::clamp needs its lower bound not to exceed the upper one, so a negative remainder is
    // handled separately.
    const double right = rest < 0 ? 0 : std::clamp(inset.right, 0.0, rest);
    const QRectF visibleRect(rect.left() + left, rect.top(), rest - right, rect.height());
    if (!(visibleRect.width() > 0 && visibleRect.height() > 0)) continue;
    const bool leaving = move && move->clipID == clip.id && move->trackID == m_track.id;
    painter.save();
    // The original stays as a faint copy in its old place while the clip is dragged to another
    // track, drawn without selection or trim glow.
    if (leaving) painter.setOpacity(0.25);
    if (visibleRect != rect) painter.setClipRect(visibleRect, Qt::IntersectClip);
    std::optional<ClipTrimEdge> trimEdge;
    if (!leaving && m_trimRenderTarget && m_trimRenderTarget->clipID == clip.id) trimEdge = m_trimRenderTarget->edge;
    drawClipBody(painter, clip, !leaving && selected.contains(clip.id), trimEdge, hidden, rect, visibleRect, laneWidth);
    painter.restore();
  }

  // The dragged clip still belongs to its source track, so the target lane looks it up there and
  // draws it at the drag's current time. If the track or the clip is not found, nothing is drawn.
  if (move && move->targetTrackID == m_track.id) {
    for (const Track& source : m_state.timeline().tracks) {
      if (source.id != move->trackID) continue;
      for (const Clip& clip : source.clips) {
        if (clip.id != move->clipID) continue;
        // Very short clips stay at least 4 wide: 0.02 s at 50 pixels per second would be 1. The
        // lane leaves 5 above and below, but the strip is never less than 8 high.
        const QRectF rect((move->currentTime - layout.scrollOffset()) * pps, 5, std::max(clip.duration * pps, 4.0),
                          std::max(laneHeight - 10, 8.0));
        if (spansLane(rect, laneWidth)) {
          TimelineClipDrawing::drawSelectionGlow(painter, rect);
          drawClipBody(painter, clip, true, std::nullopt, hidden, rect, rect, laneWidth);
        }
        break;
      }
      break;
    }
  }
}

void TrackLaneView::drawClipBody(QPainter& painter, const Clip& clip, bool isSelected,
                                 std::optional<ClipTrimEdge> trimEdge, bool isTrackHidden, const QRectF& rect,
                                 const QRectF& visibleRect, double laneWidth) const {
  const bool missing = TrackRowModel::isMediaMissing(clip, m_services);
  const bool dimmed = isTrackHidden || !clip.isEnabled;
  // The asset may be missing, in which case the pointer is null and the palette is asked without
  // an asset type.
  const Asset* asset = m_services.asset(clip.assetID);
  const std::optional<Asset::AssetType> assetType = asset ? std::optional<Asset::AssetType>(asset->type) : std::nullopt;
  const QColor accent = TimelineClipPalette::clipAccent(m_track.type, clip, assetType);
  const QColor base = dimmed ? desaturated(accent) : accent;

  painter.save();
  // Multiplies the opacity already set, so a dimmed clip that is also leaving the lane ends at
  // 0.25 * 0.62 = 0.155.
  if (dimmed) painter.setOpacity(painter.opacity() * 0.62);
  if (clip.kind == ClipKind::adjustment) {
    TimelineClipDrawing::drawAdjustmentClip(painter, clip, isSelected, rect);
  } else if (m_track.type == Track::TrackType::audio || m_track.type == Track::TrackType::video) {
    drawMediaFace(painter, clip, isSelected, base, missing, rect, visibleRect, laneWidth);
  } else {
    const TimelineClipColors style =
        TimelineClipPalette::colors(base, TimelineClipPalette::colors(TimelineClipPalette::textAccent()));
    const QPainterPath rr = roundedPath(rect, 5);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rr, style.fill);
    painter.save();
    painter.setClipPath(rr, Qt::IntersectClip);
    painter.fillRect(QRectF(rect.left() + 2, rect.bottom() - 1.75, std::max(rect.width() - 4, 0.0), 0.75),
                     withAlpha(style.shade, 0.4));
    painter.restore();
    TimelineClipDrawing::drawTextLabel(painter, TimelineClipDrawing::displayText(clip), style.waveform, style.label,
                                       rect);
    // Strokes go from dark to coloured to blue, each over the last, so a selected clip's blue
    // outline ends on top.
    painter.strokePath(rr, QPen(LaneColors::background(0.46), 0.75));
    painter.strokePath(rr, QPen(withAlpha(base, isSelected ? 0.74 : 0.38), isSelected ? 1.1 : 0.65));
    if (isSelected) {
      painter.strokePath(rr, QPen(LaneColors::selectionBlue(0.92), 1.75));
      painter.save();
      painter.setClipPath(rr, Qt::IntersectClip);
      painter.fillRect(QRectF(rect.left(), rect.top() + 2, 1, std::max(rect.height() - 4, 0.0)),
                       LaneColors::textEdgeBar(0.55));
      painter.restore();
    }
  }
  painter.restore();

  // Drawn after the restore, so these marks do not take on the dimming and stay legible on a
  // dimmed clip. The trim glow is left out on dimmed clips.
  if (dimmed) TimelineClipDrawing::drawDisabledHatch(painter, rect);
  if (missing) TimelineClipDrawing::drawMissingMediaMark(painter, rect);
  if (!dimmed && trimEdge) drawTrimGlow(painter, rect, *trimEdge, base);
}

// Draws a media clip through a cached picture, so scrolling can copy pixels instead of drawing
// frames and waveforms again. The picture covers the whole clip and not just the part in view,
// which lets one copy serve many scroll positions; the caller's clip rectangle cuts off the rest.
void TrackLaneView::drawMediaFace(QPainter& painter, const Clip& clip, bool isSelected, const QColor& base,
                                  bool missing, const QRectF& rect, const QRectF& visibleRect, double laneWidth) const {
  const auto [sourceStart, sourceDuration] = TrackRowModel::displaySourceWindow(clip, m_state.dragState());
  TimelineClipDrawing::MediaFaceInput input;
  input.clip = &clip;
  input.isSelected = isSelected;
  input.baseColor = base;
  const auto envelope = m_loader->audioEnvelopes().constFind(clip.id);
  // Points into the loader's own table, as does the frames pointer below, so the input is good
  // only for the length of this call. Null means that no preview is there yet.
  input.envelope = envelope != m_loader->audioEnvelopes().constEnd() ? &envelope.value() : nullptr;
  input.pixelsPerSecond = m_state.layout().pixelsPerSecond();
  input.sourceStart = sourceStart;
  input.sourceDuration = sourceDuration;
  input.isMediaMissing = missing;
  const bool isVideo = m_track.type == Track::TrackType::video;
  if (isVideo) {
    const auto frames = m_loader->videoFrames().constFind(clip.id);
    input.frames = frames != m_loader->videoFrames().constEnd() ? &frames.value() : nullptr;
  }
  const auto paintFace = [&](QPainter& target, const QRectF& clipRect, double minX, double maxX) {
    input.clipRect = clipRect;
    input.labelRect = TimelineClipDrawing::labelRect(clipRect, 0);
    input.visibleMinX = minX;
    input.visibleMaxX = maxX;
    if (isVideo) {
      TimelineClipDrawing::drawMediaClip(target, input);
    } else {
      TimelineClipDrawing::drawAudioClip(target, input);
    }
  };

  // Faces far wider than the lane are painted directly over their visible part only.
  constexpr double kMaxCachedWidth = 4096;
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // A scaled or rotated painter would resample the cached picture and blur it, so such paints go
  // direct too. They do not stamp the cache, so an older picture of this clip is dropped at the
  // end of the paint.
  if (rect.width() > kMaxCachedWidth || painter.transform().type() > QTransform::TxTranslate) {
    paintFace(painter, rect, std::max(visibleRect.left(), 0.0), std::min(visibleRect.right(), laneWidth));
    return;
  }
  // Outlines reach a little past the strip, so the picture has a margin; its origin sits on whole device
  // pixels so a copy lands exactly where a direct paint would.
  constexpr double kMargin = 2;
  // At a ratio of 2, a strip starting at 100.3 gives floor(200.6) / 2 - 2 = 98, so the strip
  // begins 2.3 into the picture.
  const QPointF origin(std::floor(rect.left() * dpr) / dpr - kMargin, std::floor(rect.top() * dpr) / dpr - kMargin);
  const QRectF local = rect.translated(-origin);
  FaceKey key;
  key.localSize = local.size();
  // Rounded to 1/64 so that tiny floating point differences between scroll positions do not count
  // as a new face: 2.3 becomes 147/64, about 2.297.
  key.localOrigin = QPointF(std::round(local.left() * 64) / 64, std::round(local.top() * 64) / 64);
  key.devicePixelRatio = dpr;
  key.isSelected = isSelected;
  key.isMissing = missing;
  key.base = base.rgba();
  // The key must hold whatever the face's look depends on; an input left out would leave an
  // outdated picture on screen. The preview revision makes faces redraw when the loader has
  // something new, and the scale does so on zoom.
  key.look = clip.contentHash();
  key.name = clip.name;
  key.previewRevision = m_loader->revision();
  key.pixelsPerSecond = input.pixelsPerSecond;
  key.sourceStart = sourceStart;
  key.sourceDuration = sourceDuration;

  FaceEntry& entry = m_faceCache[clip.id];
  // Stamped even when the picture is reused, or the sweep in drawLane() would throw away a face
  // still in use.
  entry.usedInPaint = m_paintCount;
  if (entry.image.isNull() || !(entry.key == key)) {
    const QSizeF logical(local.right() + kMargin, local.bottom() + kMargin);
    QImage image(
        QSize(static_cast<int>(std::ceil(logical.width() * dpr)), static_cast<int>(std::ceil(logical.height() * dpr))),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter facePainter(&image);
    // The visible range spans the whole strip, not the lane's window, because later paints may
    // show another part of the same picture.
    paintFace(facePainter, QRectF(key.localOrigin, local.size()), local.left(), local.right());
    facePainter.end();
    entry.key = key;
    entry.image = std::move(image);
  }
  painter.drawImage(origin, entry.image);
}

void TrackLaneView::drawTrimGlow(QPainter& painter, const QRectF& rect, ClipTrimEdge edge, const QColor& base) const {
  // On a very small strip the pill would cover most of the clip, so none is drawn.
  if (!(rect.width() > 8 && rect.height() > 6)) return;
  const double glow = std::clamp(m_displayedGlow, 0.0, 1.0);
  if (glow <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(roundedPath(rect, 5), Qt::IntersectClip);
  // Takes 58 percent of the height, at most the height less 4 and at least 8. A strip 38 high gets
  // about 22; on one 7 high the minimum wins and the clip path cuts the overhang.
  const double pillHeight = std::max(std::min(rect.height() * 0.58, rect.height() - 4), 8.0);
  // The pill is 4 wide and 3 inside its edge on either side: left + 3 to left + 7, or right - 7 to
  // right - 3.
  const double left = edge == ClipTrimEdge::left ? rect.left() + 3 : rect.right() - 7;
  const QPainterPath pill = roundedPath(QRectF(left, rect.center().y() - pillHeight / 2, 4, pillHeight), 2);
  const TimelineClipColors style = TimelineClipPalette::colors(base);
  // Opacity grows slightly faster than the glow itself: 0.96 at full glow, 0.43 at half.
  painter.fillPath(pill, withAlpha(style.label, glow * (0.76 + 0.2 * glow)));
  painter.fillPath(pill, LaneColors::warmWhite(0.08 * glow));
  painter.restore();
}

void TrackLaneView::drawTransitionBlocks(QPainter& painter, const QList<TimelineTransitionJunction>& junctions,
                                         double laneHeight) const {
  if (m_track.type == Track::TrackType::text || laneHeight < 10) return;
  const double pps = m_state.layout().pixelsPerSecond();
  const auto& editing = m_state.editingTransition();
  for (const TimelineTransitionJunction& junction : junctions) {
    if (!junction.transition) continue;
    const double x = laneX(junction.time);
    const auto [before, after] = TimelineJunctionInteraction::bandParts(*junction.transition, pps);
    // The band always includes the cut itself, even if one part is zero. With the cut at 100 and
    // parts of 20 and 30 it runs from 80 to 130, and it is never less than 1 wide.
    const double left = std::min(x - before, x);
    const double right = std::max(x, x + after);
    const QRectF block(left, 5, std::max(right - left, 1.0), std::max(laneHeight - 10, 8.0));
    const bool isSelected = editing && editing->trackID == m_track.id &&
                            TimelineJunctionInteraction::transitionKey(editing->fromClipID, editing->toClipID) ==
                                TimelineJunctionInteraction::transitionKey(junction.fromClipID, junction.toClipID);
    TimelineClipDrawing::drawTransitionBand(painter, isSelected, block);
  }
}

// Gathers what decides how join buttons look, for both painting and accessibility, so that the two
// agree on which buttons are shown.
TransitionJunctions::LaneFacts TrackLaneView::junctionLaneFacts(double laneHeight) const {
  TransitionJunctions::LaneFacts lane;
  lane.laneHeight = laneHeight;
  lane.pixelsPerSecond = m_state.layout().pixelsPerSecond();
  lane.hoverX = m_hoverX;
  lane.recentlyAttachedKeys = m_recentlyAttached;
  if (const auto& editing = m_state.editingTransition(); editing && editing->trackID == m_track.id) {
    lane.editingKey = TimelineJunctionInteraction::transitionKey(editing->fromClipID, editing->toClipID);
  }
  // The keyboard's current join counts only while the lane has focus, so its button is not singled
  // out after the focus moves on. The second clip is read only once the stop is known to be a
  // join.
  if (hasFocus() && m_keyStop && m_keyStop->isJunction()) {
    lane.keyboardKey = TimelineJunctionInteraction::transitionKey(m_keyStop->clipID, *m_keyStop->toClipID);
  }
  return lane;
}

void TrackLaneView::drawJunctionButtons(QPainter& painter, const QList<TimelineTransitionJunction>& junctions,
                                        const QSizeF& size) const {
  if (m_track.type == Track::TrackType::text || size.height() <= 0) return;
  const TransitionJunctions::LaneFacts lane = junctionLaneFacts(size.height());
  const double reach = TransitionJunctions::kNearDistance;
  const qint64 now = m_clock();
  bool settling = false;
  for (const TimelineTransitionJunction& junction : junctions) {
    const TransitionJunctions::Button button = TransitionJunctions::button(junction, laneX(junction.time), lane);
    if (button.hitFrame.right() < -reach || button.hitFrame.left() > size.width() + reach) continue;
    const double target = button.isVisible ? 1.0 : 0.0;
    const auto known = m_junctionFades.constFind(button.stableID);
    // A button met for the first time starts at its target with no fade, so joins scrolled into
    // view do not blink in.
    JunctionFade fade = known == m_junctionFades.constEnd() ? JunctionFade{target, target, now} : *known;
    // If the target flips during a fade, the new one starts from the value on screen, so the
    // button turns back without a jump.
    if (fade.to != target) fade = JunctionFade{junctionFadeValue(fade), target, now};
    m_junctionFades.insert(button.stableID, fade);
    const double appearance = junctionFadeValue(fade);
    if (appearance != target) settling = true;
    TransitionJunctions::paintButton(painter, button, appearance);
  }
  // Asks for one more frame while any button is still moving; the last paint of a fade does not,
  // which ends the sequence.
  if (settling) m_junctionFadeFrames->start();
  if (m_track.type != Track::TrackType::video) return;
  const QSet<QUuid> starved = starvedTransitionIDs();
  for (const TimelineTransitionJunction& junction : junctions) {
    if (!junction.transition || !starved.contains(junction.transition->id)) continue;
    const QRectF frame =
        TimelineJunctionInteraction::junctionFrame(junction, laneX(junction.time), size.height(), lane.pixelsPerSecond);
    TransitionJunctions::paintBadge(painter, TransitionJunctions::badgeCentre(frame));
  }
}

// Works out the fade's value from the clock and stores nothing, so it may be read as often as
// needed. The curve is fast at first: fading from 0 to 1, at 90 of 180 ms the value is already 1 -
// 0.5³ = 0.875. After 180 ms it rests at its goal.
double TrackLaneView::junctionFadeValue(const JunctionFade& fade) const {
  constexpr double kFadeMs = 180;
  const double t = std::clamp((m_clock() - fade.startMs) / kFadeMs, 0.0, 1.0);
  const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
  return fade.from + (fade.to - fade.from) * eased;
}

// Gives 0 for a key that has no fade, that is, for a button that has not been painted or whose
// join has gone.
double TrackLaneView::junctionButtonAppearance(const QString& key) const {
  const auto fade = m_junctionFades.constFind(key);
  return fade == m_junctionFades.constEnd() ? 0.0 : junctionFadeValue(*fade);
}

void TrackLaneView::drawDropPreview(QPainter& painter, double laneHeight) const {
  const auto& preview = m_state.dropPreview();
  if (!preview || laneHeight < 10) return;
  const QUuid* target = preview->target.existingTrackID();
  // The pointer is null when the drop is not aimed at an existing track; then, or when another
  // track is the target, this lane shows nothing.
  if (!target || *target != m_track.id) return;
  const double pps = m_state.layout().pixelsPerSecond();
  const QRectF rect(laneX(preview->startTime), 5, std::max(preview->duration * pps, 4.0),
                    std::max(laneHeight - 10, 8.0));
  const QPainterPath rr = roundedPath(rect, 5);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(rr, LaneColors::dropGreen(0.08));
  // A wide faint stroke under a thin strong one gives the outline a soft halo.
  painter.strokePath(rr, QPen(LaneColors::dropGreen(0.26), 5));
  painter.strokePath(rr, QPen(LaneColors::dropGreen(0.68), 1));
  painter.restore();
}

void TrackLaneView::drawVoiceOverRecording(QPainter& painter, const QSizeF& size) const {
  const auto& take = m_state.voiceOverRecording();
  if (m_track.type != Track::TrackType::audio || !take || take->trackID != m_track.id || size.height() < 10) return;
  const double pps = m_state.layout().pixelsPerSecond();
  // Grows with the recording: from 3 s to 5 s at 50 pixels per second it is 100 wide. An end
  // before the start counts as zero length, and at least 2 are drawn so that a take just begun can
  // be seen.
  const QRectF rect(laneX(take->startTime), 5, std::max(std::max(take->currentEnd - take->startTime, 0.0) * pps, 2.0),
                    std::max(size.height() - 10, 8.0));
  if (!spansLane(rect, size.width())) return;
  const QPainterPath rr = roundedPath(rect, 5);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(rr, LaneColors::takeBlue(0.28));
  painter.strokePath(rr, QPen(LaneColors::recordingRed(0.75), 1));
  painter.fillRect(QRectF(rect.right() - 2, rect.top(), 2, rect.height()), LaneColors::recordingRed(0.85));
  // The dot reaches from 11 to 5 before the right edge, so it is left out until the strip is wide
  // enough to hold it clearly.
  if (rect.width() >= 24) {
    QPainterPath dot;
    dot.addEllipse(QRectF(rect.right() - 11, rect.top() + 4, 6, 6));
    painter.fillPath(dot, LaneColors::recordingRed(1));
  }
  painter.restore();
}

}  // namespace vorn
