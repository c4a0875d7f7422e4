/*
 * Builds the timeline panel and keeps its widgets in step with the timeline state. Bars, rows and
 * gestures change the state or its layout, and the resulting signals come back to rebuild the
 * rows, lay out the area again and refresh the readouts, so widgets are not altered directly by
 * the actions that cause a change. The area's frame in window coordinates is recorded whenever it
 * moves or resizes, because the input monitor and the viewport motion work from that shared
 * record. The monitor is installed only while the panel is both active and visible, and every way
 * out of that condition goes through the same removal step. Pop-ups read whether they are shown
 * through bindings, so flags must be set before their options are handed over.
 */
#include "timeline/panel/TimelineView.h"

#include "design/controls/GlyphButton.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/overlay/OverlayHost.h"
#include "design/surfaces/Modals.h"
#include "design/surfaces/PopupRow.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/TimelineTrackRevealCoordinator.h"
#include "editor/TimelineVoiceOverSession.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/PlatformText.h"
#include "timeline/PlayheadView.h"
#include "timeline/RulerView.h"
#include "timeline/VoiceOverRecordHUD.h"
#include "timeline/panel/TimelineDropDelegate.h"
#include "timeline/panel/TimelineHorizontalScrollbar.h"
#include "timeline/panel/TimelineInputMonitor.h"
#include "timeline/panel/TimelineOverlays.h"
#include "timeline/panel/TimelineViewportMotion.h"
#include "timeline/tracks/TrackHeaderView.h"
#include "timeline/tracks/TrackLaneView.h"
#include "timeline/tracks/TrackRowServices.h"
#include "timeline/tracks/TrackRowView.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr double kPanelLabelWidth = TimelineLayoutState::kTrackLabelWidth;

QColor panelBackground() { return Palette::backgroundDeep(); }
QColor barTone(double opacity = 1) { return Palette::withOpacity(Palette::surface(), opacity); }
QColor panelHairline(double opacity) { return Palette::withOpacity(Palette::border(), opacity); }
QColor hintColor() { return Palette::textQuaternary(); }
QColor readoutColor() { return Palette::textTertiary(); }
QColor controlAccent() { return Palette::accent(); }

// Halves away from zero, as the readouts round.
long roundedPercent(double value) { return std::lround(value * 100); }

// A bar of one tone with a hairline along one edge.
class PanelBar final : public QWidget {
 public:
  PanelBar(bool ruleAtBottom, QWidget* parent) : QWidget(parent), m_ruleAtBottom(ruleAtBottom) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), barTone());
    // The bottom rule starts half a pixel above the lower edge, so its whole thickness lies inside
    // the bar.
    const double y = m_ruleAtBottom ? height() - 0.5 : 0;
    painter.fillRect(QRectF(0, y, width(), 0.5), panelHairline(0.5));
  }

 private:
  bool m_ruleAtBottom;
};

// "Add a track to begin" over the empty grid; it lets every click through to the grid.
class PanelEmptyHint final : public QWidget {
 public:
  static constexpr double kIconSize = 18;

  explicit PanelEmptyHint(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    VornFoundation::setAccessibility(this, QStringLiteral("timeline-empty-track-add-flow"),
                                     QStringLiteral("Add a track to begin"));
  }
  // Uses the same stack as the painting below: icon, a gap of 8, one line of text. The panel sizes
  // the hint from this, so a change to one needs the other or the text is cut off.
  QSize sizeHint() const override {
    const QFontMetricsF metrics(VornTypography::caption.font());
    const QSizeF icon = VornIcon::boxSize(kIconSize);
    return QSizeF(std::max(icon.width(), metrics.horizontalAdvance(text())) + 4, icon.height() + 8 + metrics.height())
        .toSize();
  }
  static QString text() { return QStringLiteral("Add a track to begin"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF icon = VornIcon::boxSize(kIconSize);
    VornIcon(QStringLiteral("plus.rectangle.on.rectangle"), kIconSize, hintColor())
        .paint(painter, QPointF(width() / 2.0, icon.height() / 2));
    painter.setFont(VornTypography::caption.font());
    painter.setPen(hintColor());
    painter.drawText(QRectF(0, icon.height() + 8, width(), height() - icon.height() - 8),
                     Qt::AlignHCenter | Qt::AlignTop, text());
  }
};

// The grid below the last row: the header column's tone at the left, the empty lane grid right of it, and
// the marquee gesture on the grid.
class PanelFillerGrid final : public QWidget {
 public:
  // The grid depends on the scroll offset and the scale, so these two signals are enough to keep
  // it current while scrolling and zooming.
  PanelFillerGrid(TimelineView& view, QWidget* parent) : QWidget(parent), m_view(view) {
    setObjectName(QStringLiteral("timeline-empty-lane-area"));
    const TimelineLayoutState& layout = view.state().layout();
    const auto repaint = [this] { update(); };
    connect(&layout, &TimelineLayoutState::scrollOffsetChanged, this, repaint);
    connect(&layout, &TimelineLayoutState::pixelsPerSecondChanged, this, repaint);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, kPanelLabelWidth, height()), barTone());
    const double w = std::max(width() - kPanelLabelWidth, 0.0);
    const double h = height();
    // From here x 0 is the left edge of the lanes, which shows the time at the scroll offset.
    painter.translate(kPanelLabelWidth, 0);
    painter.fillRect(QRectF(0, 0, w, h), panelBackground());
    painter.fillRect(QRectF(0, 0, w, std::min(h, 20.0)), barTone(0.24));
    const TimelineLayoutState& layout = m_view.state().layout();
    const auto [minor, major] = layout.rulerTickIntervals();
    const double o = layout.scrollOffset();
    const double p = layout.pixelsPerSecond();
    // Major lines come second and so cover the minor lines at times they share.
    for (const auto& [interval, opacity] : {std::pair{minor, 0.18}, std::pair{major, 0.38}}) {
      // A zero interval would never advance the loop below, and a zero scale would be a divisor.
      if (!(interval > 0) || !(p > 0)) continue;
      // Begins at a multiple of the interval at or before the offset, so the lines scroll with the
      // content. With offset 12.5 and interval 5 the times are 10, 15, 20 and on; the one at 10
      // falls left of the lanes and is not drawn.
      for (double t = interval * std::floor(o / interval); t <= o + w / p + interval; t += interval) {
        const double x = (t - o) * p;
        if (x >= 0 && x <= w) painter.fillRect(QRectF(x - 0.25, 0, 0.5, h), panelHairline(opacity));
      }
    }
  }
  // The left button over the lanes starts a gesture; anything else, including a press on the
  // header column, goes to the base class. The stored point doubles as the sign that a gesture is
  // running, and the move and release handlers do nothing of their own without it.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || event->position().x() < kPanelLabelWidth)
      return QWidget::mousePressEvent(event);
    m_press = local(event->position());
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!m_press) return QWidget::mouseMoveEvent(event);
    m_view.marqueeDragChanged(*m_press, local(event->position()), event->modifiers());
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !m_press) return QWidget::mouseReleaseEvent(event);
    // The distance is taken before the stored press is cleared, and the press is cleared before
    // the view is told, so the gesture is already over when the view changes the selection.
    const QPointF translation = local(event->position()) - *m_press;
    m_press.reset();
    m_view.marqueeDragEnded(translation, event->modifiers());
    event->accept();
  }

 private:
  // Converts to lane coordinates, the ones the view's marquee functions expect: x 0 at the header
  // column's right edge, y 0 at the top of this grid.
  static QPointF local(QPointF point) { return point - QPointF(kPanelLabelWidth, 0); }

  TimelineView& m_view;
  std::optional<QPointF> m_press;
};

}  // namespace

// ---- Readout -------------------------------------------------------------------------------------------------

TimelineReadout::TimelineReadout(QWidget* parent) : QLabel(parent) {
  VornFoundation::installAccessibilityFactory();
  setFont(VornTypography::technical.font());
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, readoutColor());
  setPalette(colours);
  setAlignment(Qt::AlignCenter);
}

// Keeps two wordings of one reading, such as 85% on screen and 85 percent as the value; callers
// set both together so they cannot drift apart.
void TimelineReadout::setReadout(const QString& text, const QString& value) {
  setText(text);
  m_value = value;
}

// ---- Construction --------------------------------------------------------------------------------------------

TimelineView::TimelineView(TimelineState& state, TrackRowServices& services, bool isActive, bool presentsEmptyContent,
                           QWidget* parent)
    : QWidget(parent),
      m_state(state),
      m_services(services),
      m_isActive(isActive),
      m_presentsEmptyContent(presentsEmptyContent) {
  assertMainThread();
  setObjectName(QStringLiteral("timeline-view"));
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, panelBackground());
  setPalette(colours);

  // The motion comes before the monitor, which takes a reference to it. Both also get the recorded
  // frame by reference, so later changes to it reach them without another call.
  m_motion = std::make_unique<TimelineViewportMotion>(state, m_frame);
  m_monitor = new TimelineInputMonitor(state, m_frame, *m_motion, this);
  m_monitor->onReorderEnded = [this] { endReorderCursor(); };
  m_reveal = new TimelineTrackRevealCoordinator(TimelineTrackRevealCoordinator::kDefaultTimeout, this);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);

  m_topBar = new PanelBar(true, this);
  m_topBar->setObjectName(QStringLiteral("timeline-top-bar"));
  m_topBar->setFixedHeight(kTopBarHeight);
  auto* topRow = new QHBoxLayout(m_topBar);
  topRow->setContentsMargins(0, 0, 0, 0);
  topRow->setSpacing(0);
  stack->addWidget(m_topBar);

  m_area = new QWidget(this);
  m_area->setObjectName(QStringLiteral("timeline-area"));
  // The area is resized by the layout rather than by this class, so the filter is how the view
  // learns of it and places the children that no layout manages.
  m_area->installEventFilter(this);
  stack->addWidget(m_area, 1);

  // The column fills the area but is placed by hand, because the overlay and the playhead have to
  // share exactly the same rectangle on top of it.
  m_column = new QWidget(m_area);
  auto* column = new QVBoxLayout(m_column);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Zooming from the ruler is queued on the viewport motion instead of being applied to the layout
  // straight away.
  m_ruler = new RulerView(
      state, isActive, [this](double factor, double anchorX) { m_motion->queueZoom(factor, anchorX); }, m_column);
  column->addWidget(m_ruler);
  m_scroll = new QScrollArea(m_column);
  m_scroll->setObjectName(QStringLiteral("timeline-track-scroll"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The bar is hidden, yet it still holds the scroll position, which is read from it below.
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setWidgetResizable(true);
  m_content = new QWidget;
  m_content->setObjectName(QStringLiteral("timeline-track-list"));
  m_rowsLayout = new QVBoxLayout(m_content);
  m_rowsLayout->setContentsMargins(0, 0, 0, 0);
  m_rowsLayout->setSpacing(0);
  // The filler is the first item in the list and stays the last one, since rows are inserted at
  // their track index in front of it.
  m_filler = new PanelFillerGrid(*this, m_content);
  m_rowsLayout->addWidget(m_filler);
  m_hint = new PanelEmptyHint(m_filler);
  m_filler->installEventFilter(this);
  m_scroll->setWidget(m_content);
  column->addWidget(m_scroll, 1);
  // Copies the scroll area's position into the layout state, from which the overlay and the clip
  // move conversion take it. Without this, marks would stay put while the rows scroll beneath
  // them.
  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int value) { m_state.layout().setVerticalScrollOffset(std::max(value, 0)); });

  m_playhead = new PlayheadView(
      state, [this](MediaTime time) { m_services.requestExportDialog(ExportScope::frameAtPlayhead(time)); }, m_area);
  // The width is passed as a function, so each playhead change uses the area's present size.
  m_follower = new TimelinePlaybackFollower(
      state, [this] { return static_cast<double>(m_area->width()); }, this);
  m_overlay = new TimelineAreaOverlay(state, m_area);
  m_drop = new TimelineDropDelegate(state, m_area, this);

  m_scrollbar = new TimelineHorizontalScrollbar(state, this);
  stack->addWidget(m_scrollbar);

  m_bottomBar = new PanelBar(false, this);
  m_bottomBar->setObjectName(QStringLiteral("timeline-bottom-bar"));
  m_bottomBar->setFixedHeight(kBottomBarHeight);
  stack->addWidget(m_bottomBar);
  buildBottomBar();

  // Gives the attachment a working binding from the start. Opening or closing replaces these
  // options with a fuller set that also has the anchor and the content.
  VornFoundation::OverlayAttachment::Options popup;
  popup.isPresented = VornFoundation::Binding<bool>([this] { return m_showAddTrackPopup; },
                                                    [this](const bool& shown) { setAddTrackPopupShown(shown); });
  popup.placement = VornFoundation::OverlayPlacement::below;
  popup.gap = 8;
  popup.dismissal = {VornFoundation::OverlayInteractionMode::transient, true};
  m_addTrackPopup = new VornFoundation::OverlayAttachment(popup, this);
  // Starts with default options; the real ones arrive once a session or an anchor is set.
  m_recordHUD = new VornFoundation::OverlayAttachment(VornFoundation::OverlayAttachment::Options{}, this);

  TimelineLayoutState& layout = state.layout();
  // Rows first, then the readouts; the track count and the row list both follow the same change.
  connect(&state, &TimelineState::timelineChanged, this, [this] {
    rebuildRows();
    refreshControls();
  });
  connect(&state, &TimelineState::clipFocusRequested, this, &TimelineView::focusClip);
  // Taller or shorter rows change how much height is left for the filler, so the area is laid out
  // again as well.
  connect(&layout, &TimelineLayoutState::trackHeightScaleChanged, this, [this] {
    relayoutArea();
    refreshControls();
  });
  connect(&layout, &TimelineLayoutState::pixelsPerSecondChanged, this, &TimelineView::refreshControls);
  connect(&layout, &TimelineLayoutState::showRulersChanged, this, [this] {
    m_ruler->setVisible(m_state.layout().showRulers());
    relayoutArea();
  });
  m_ruler->setVisible(layout.showRulers());
  // Has to come after all the children exist, because it ends by laying out the area, which
  // touches the playhead, the overlay, the filler and the hint.
  rebuildRows();
  refreshControls();
}

// The monitor is a child object and outlives this class's own members, among them the motion it
// refers to. Uninstalling it here means no event reaches it once those members are gone.
TimelineView::~TimelineView() { removeMonitors(); }

// Needs the bar to exist already, since every control is made as its child.
void TimelineView::buildBottomBar() {
  auto* row = new QHBoxLayout(m_bottomBar);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(0);
  const auto button = [this](const QString& symbol, const QString& label, std::optional<QString> identifier,
                             std::function<void()> action) {
    VornFoundation::GlyphButtonOptions options;
    options.systemImage = symbol;
    options.size = 44;
    options.glyphSize = 11;
    options.activeTint = controlAccent();
    options.accessibilityLabel = label;
    options.accessibilityIdentifier = std::move(identifier);
    options.action = std::move(action);
    auto* glyph = new VornFoundation::GlyphButton(options, m_bottomBar);
    glyph->setToolTip(label);
    return glyph;
  };

  auto* zoomRow = new QHBoxLayout;
  zoomRow->setSpacing(8);
  m_zoomOut = button(QStringLiteral("minus.magnifyingglass"), QStringLiteral("Zoom Out"), std::nullopt,
                     [this] { zoomTimeline(kZoomOutFactor); });
  m_zoomReadout = new TimelineReadout(m_bottomBar);
  VornFoundation::setAccessibility(m_zoomReadout, QStringLiteral("timeline-zoom-readout"),
                                   QStringLiteral("Timeline zoom"));
  // A fixed width keeps the buttons beside it from shifting as the number gains or loses a digit;
  // the height readout does the same.
  m_zoomReadout->setFixedWidth(50);
  m_zoomIn = button(QStringLiteral("plus.magnifyingglass"), QStringLiteral("Zoom In"), std::nullopt,
                    [this] { zoomTimeline(kZoomInFactor); });
  m_zoomFit = button(QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Zoom to Fit"), std::nullopt,
                     [this] { zoomTimelineToFit(); });
  for (QWidget* widget : std::initializer_list<QWidget*>{m_zoomOut, m_zoomReadout, m_zoomIn, m_zoomFit})
    zoomRow->addWidget(widget);

  auto* heightRow = new QHBoxLayout;
  heightRow->setSpacing(4);
  m_heightReduce = button(QStringLiteral("rectangle.compress.vertical"), QStringLiteral("Reduce Track Height"),
                          QStringLiteral("timeline-track-height-decrease-button"),
                          [this] { adjustTrackHeight(kTrackHeightReduceFactor); });
  m_heightReadout = new TimelineReadout(m_bottomBar);
  VornFoundation::setAccessibility(m_heightReadout, QStringLiteral("timeline-track-height-readout"),
                                   QStringLiteral("Timeline track height"));
  m_heightReadout->setFixedWidth(44);
  m_heightIncrease = button(QStringLiteral("rectangle.expand.vertical"), QStringLiteral("Increase Track Height"),
                            QStringLiteral("timeline-track-height-increase-button"),
                            [this] { adjustTrackHeight(kTrackHeightIncreaseFactor); });
  m_heightReset = button(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Reset Track Height"),
                         QStringLiteral("timeline-track-height-reset-button"), [this] { resetTrackHeight(); });
  for (QWidget* widget :
       std::initializer_list<QWidget*>{m_heightReduce, m_heightReadout, m_heightIncrease, m_heightReset})
    heightRow->addWidget(widget);

  row->addLayout(zoomRow);
  row->addSpacing(16);
  row->addLayout(heightRow);
  // The stretch takes up the spare width and pushes the track count to the right end.
  row->addStretch(1);
  m_trackCount = new QLabel(m_bottomBar);
  m_trackCount->setObjectName(QStringLiteral("timeline-track-count"));
  m_trackCount->setFont(VornTypography::technical.font());
  QPalette countColours = m_trackCount->palette();
  countColours.setColor(QPalette::WindowText, hintColor());
  m_trackCount->setPalette(countColours);
  row->addWidget(m_trackCount);
}

QString TimelineView::trackCountText(qsizetype count) {
  return PlatformText::counted(count, QStringLiteral("track"), QStringLiteral("tracks"));
}

// Reads the order from the layout, because the row map is keyed by track ID and does not give the
// order on screen. The cast leaves out the filler, which sits in the same layout.
std::vector<TrackRowView*> TimelineView::rows() const {
  std::vector<TrackRowView*> ordered;
  for (int i = 0; i < m_rowsLayout->count(); ++i) {
    if (auto* row = qobject_cast<TrackRowView*>(m_rowsLayout->itemAt(i)->widget())) ordered.push_back(row);
  }
  return ordered;
}

// ---- Activity ------------------------------------------------------------------------------------------------

void TimelineView::setActive(bool active) {
  if (m_isActive == active) return;
  m_isActive = active;
  m_ruler->setActive(active);
  // A panel made active while hidden does not install yet; the show event does it when the panel
  // appears.
  if (active && isVisible())
    installMonitors();
  else
    removeMonitors();
  recordFrame();
}

void TimelineView::setHardwareProfile(HardwareProfile* hardware) { m_scrollbar->setHardwareProfile(hardware); }

void TimelineView::setPresentsEmptyContent(bool value) {
  if (m_presentsEmptyContent == value) return;
  m_presentsEmptyContent = value;
  // Switching empty content on or off changes which tracks get rows, so the rows and the count are
  // both worked out again.
  rebuildRows();
  refreshControls();
}

void TimelineView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_isActive) installMonitors();
  recordFrame();
}

void TimelineView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  removeMonitors();
}

// Moving the panel leaves the area's place within it unchanged, so the area's own events would
// miss this; its place in the window does change and has to be recorded again.
void TimelineView::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  recordFrame();
}

void TimelineView::installMonitors() { m_monitor->install(); }

// Runs on deactivation, hiding and destruction, and may run when nothing is installed. Closing the
// pop-up and resetting the motion happen in any case; the installed flag is read before the
// removal clears it, so the closing message is logged just for a real uninstall.
void TimelineView::removeMonitors() {
  const bool wasInstalled = m_monitor->isInstalled();
  m_monitor->remove();
  if (m_showAddTrackPopup) {
    setAddTrackPopupShown(false);
    qCInfo(logEditor) << "Timeline add track popup closed";
  }
  m_motion->reset();
  if (wasInstalled) qCInfo(logEditor) << "Timeline input monitors cleaned up";
}

// ---- Area ----------------------------------------------------------------------------------------------------

bool TimelineView::eventFilter(QObject* watched, QEvent* event) {
  // Acts on the area's own events and then hands them on, so the area still handles its resize,
  // move and show as usual.
  if (watched == m_area &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)) {
    relayoutArea();
    recordFrame();
  }
  return QWidget::eventFilter(watched, event);
}

double TimelineView::rulerHeight() const {
  return m_state.layout().showRulers() ? TimelineLayoutState::kRulerVisibleHeight : 0.0;
}

// The content top for an index one past the last track is the lower edge of the last row. With
// empty content no rows are shown, whatever the state holds, so the height is 0.
double TimelineView::rowsHeight() const {
  if (m_presentsEmptyContent) return 0;
  return m_state.contentTop(m_state.timeline().tracks.size());
}

void TimelineView::relayoutArea() {
  const QRect bounds = m_area->rect();
  // Column, playhead and overlay get one and the same rectangle, which lets all three use the same
  // x and y for a given time and row.
  m_column->setGeometry(bounds);
  m_playhead->setGeometry(bounds);
  m_overlay->setGeometry(bounds);
  // The overlay goes above the rows first, then the playhead's head above the overlay; the other
  // way round the marks would cover the head.
  m_overlay->raise();
  m_playhead->head()->raise();
  const double contentWidth = std::max(bounds.width() - kPanelLabelWidth, 0.0);
  for (TrackRowView* row : m_rows) row->setContentWidth(contentWidth);
  // The filler gets what the ruler and rows leave over. An area 400 high with a ruler of 30 and
  // rows of 250 leaves 120. When the rows need more than the area has, the filler is 0 and the
  // list scrolls.
  const double filler = std::max(bounds.height() - rulerHeight() - rowsHeight(), 0.0);
  // Rounds down, because rounding up could make the list a pixel taller than the view and let it
  // scroll for no reason.
  m_filler->setFixedHeight(static_cast<int>(std::floor(filler)));
  updateHint();
}

void TimelineView::recordFrame() {
  if (!m_area) return;
  // Window coordinates, since the input monitor tests events at the window before any widget has
  // translated them.
  const QPoint origin = m_area->mapTo(window(), QPoint(0, 0));
  const QRectF frame(origin, m_area->size());
  m_frame.frame = frame;
  m_state.layout().setTimelineFrameInWindow(frame);
  // The width that counts as visible content leaves out the header column and a trailing margin.
  // The zoom buttons clamp the scroll offset against this value, so it must be recorded before
  // they are used.
  m_state.layout().setCachedViewportContentWidth(
      std::max(frame.width() - kPanelLabelWidth - TimelineViewportMotion::kTrailingMargin, 0.0));
}

void TimelineView::updateHint() {
  // Covers both a panel told to present no content and a timeline that really has no tracks.
  const bool shown = m_presentsEmptyContent || m_state.timeline().tracks.empty();
  m_hint->setVisible(shown);
  if (!shown) return;
  const QSize size = m_hint->sizeHint();
  const double gridWidth = std::max(m_filler->width() - kPanelLabelWidth, 0.0);
  // Centres the hint in the lanes, not in the whole filler. With 600 of lanes and a hint 120 wide
  // it starts 240 right of the header column.
  m_hint->setGeometry(static_cast<int>(kPanelLabelWidth + (gridWidth - size.width()) / 2),
                      (m_filler->height() - size.height()) / 2, size.width(), size.height());
}

// Brings the rows in line with the tracks while keeping the widget of each track that remains,
// matched by ID. A row thereby survives renames and reordering along with whatever it holds, such
// as keyboard focus or a drag in progress. Three steps follow: drop rows whose track is gone,
// update or create a row per track in order, then lay out the area.
void TimelineView::rebuildRows() {
  const TrackList tracks = m_presentsEmptyContent ? TrackList{} : m_state.timeline().tracks;
  QSet<QUuid> present;
  for (const Track& track : tracks) present.insert(track.id);
  // Erasing returns the next entry, so the iterator moves on by hand only for rows that stay.
  for (auto it = m_rows.begin(); it != m_rows.end();) {
    if (present.contains(it.key())) {
      ++it;
      continue;
    }
    m_rowsLayout->removeWidget(it.value());
    delete it.value();
    it = m_rows.erase(it);
  }
  const double contentWidth = std::max(m_area->width() - kPanelLabelWidth, 0.0);
  for (qsizetype i = 0; i < tracks.size(); ++i) {
    const Track& track = tracks[i];
    // Looking up an unknown ID gives null, which marks a track that needs a new row.
    TrackRowView* row = m_rows.value(track.id);
    if (row) {
      row->setTrack(track, static_cast<int>(i));
      // Taken out of the layout so that the insertion below puts it at its new index rather than
      // adding it a second time.
      m_rowsLayout->removeWidget(row);
    } else {
      row = new TrackRowView(track, static_cast<int>(i), m_state, m_services, *m_reveal, m_content);
      // The lane reports y from the top of the rows, while the retargeting expects it from the top
      // of the area. A content y of 100 with a ruler of 30 and a vertical scroll of 50 becomes 80.
      row->lane()->onRetargetClipMove = [this](double contentY) {
        TimelineInputMonitor::retargetClipMove(m_state,
                                               contentY + rulerHeight() - m_state.layout().verticalScrollOffset());
      };
      // Captures the ID by value, since the track reference belongs to a local list that ends with
      // this call while the callback stays with the row.
      row->lane()->onMoveToAdjacentTrack = [this, id = track.id](int step, double time) {
        moveKeyboardToAdjacentTrack(id, step, time);
      };
      m_rows.insert(track.id, row);
    }
    row->setContentWidth(contentWidth);
    // Positions 0 up to the current index are filled in order, so each track lands in its place
    // and the filler is pushed along to the end.
    m_rowsLayout->insertWidget(static_cast<int>(i), row);
    row->show();
  }
  relayoutArea();
}

// Looks from the given row in steps until a lane accepts a key stop near the time. From row 1 of 4
// with step 1 it tries rows 2 and 3; with step -1 it tries row 0. Lanes that refuse are passed
// over, and if none accepts, focus and scroll position stay as they were.
void TimelineView::moveKeyboardToAdjacentTrack(const QUuid& fromTrackID, int step, double time) {
  const std::vector<TrackRowView*> ordered = rows();
  const auto from = std::find_if(ordered.begin(), ordered.end(),
                                 [&](const TrackRowView* row) { return row->track().id == fromTrackID; });
  // A step of 0 would test the same row without end if its lane refused.
  if (from == ordered.end() || step == 0) return;
  for (auto index = (from - ordered.begin()) + step; index >= 0 && index < static_cast<qsizetype>(ordered.size());
       index += step) {
    TrackLaneView* lane = ordered[static_cast<std::size_t>(index)]->lane();
    if (!lane->setKeyStopNear(time)) continue;
    // Scrolls the lane into the view before giving it focus, so the focused lane is not left
    // outside the visible rows.
    m_scroll->ensureWidgetVisible(lane, 0, 0);
    lane->setFocus(Qt::OtherFocusReason);
    return;
  }
}

// The first lane that accepts the clip as its key stop is the one that gets focus. The stop is set
// before the sight test, so a lane that is out of sight remembers the clip but neither scrolls nor
// takes focus from where it is.
void TimelineView::focusClip(const QUuid& clipID) {
  for (TrackRowView* row : rows()) {
    TrackLaneView* lane = row->lane();
    if (!lane->setKeyStopClip(clipID)) continue;
    if (!VornFoundation::isInSight(lane)) return;
    m_scroll->ensureWidgetVisible(lane, 0, 0);
    lane->setFocus(Qt::OtherFocusReason);
    return;
  }
}

// Runs after a track reorder and resets the headers of all rows, since the pointer may have been
// released over a different one from where it began.
void TimelineView::endReorderCursor() {
  for (TrackRowView* row : m_rows) {
    if (QWidget* header = row->header()) header->setCursor(Qt::ArrowCursor);
  }
}

// ---- Zoom and track height -----------------------------------------------------------------------------------

QString TimelineView::zoomReadoutText(double pixelsPerSecond) {
  // 100 pixels per second reads as 100%, so 85 gives 85% and 12.5 rounds up to 13%.
  return QStringLiteral("%1%").arg(std::lround(pixelsPerSecond / 100 * 100));
}

QString TimelineView::trackHeightReadoutText(double scale) { return QStringLiteral("%1%").arg(roundedPercent(scale)); }

void TimelineView::refreshControls() {
  const TimelineLayoutState& layout = m_state.layout();
  qsizetype tracksWithClips = 0;
  if (!m_presentsEmptyContent) {
    // Counts tracks that hold at least one clip, so the readout can be lower than the number of
    // rows.
    for (const Track& track : m_state.timeline().tracks) tracksWithClips += track.clips.empty() ? 0 : 1;
  }
  m_trackCount->setText(trackCountText(tracksWithClips));
  const long zoom = std::lround(layout.pixelsPerSecond() / 100 * 100);
  m_zoomReadout->setReadout(zoomReadoutText(layout.pixelsPerSecond()), QStringLiteral("%1 percent").arg(zoom));
  const double scale = layout.trackHeightScale();
  m_heightReadout->setReadout(trackHeightReadoutText(scale), QStringLiteral("%1 percent").arg(roundedPercent(scale)));
  // Works on a copy of the button's options, which keeps its symbol, label and action, and skips
  // buttons whose state would not change; this runs on every zoom step.
  const auto enable = [](VornFoundation::GlyphButton* button, bool enabled) {
    VornFoundation::GlyphButtonOptions options = button->options();
    if (options.isEnabled == enabled) return;
    options.isEnabled = enabled;
    button->setOptions(std::move(options));
  };
  // Each button goes dead at its limit, and reset is live whenever the scale differs from the
  // default.
  enable(m_heightReduce, scale > TimelineLayoutState::kMinTrackHeightScale);
  enable(m_heightIncrease, scale < TimelineLayoutState::kMaxTrackHeightScale);
  enable(m_heightReset, scale != kDefaultTrackHeightScale);
}

void TimelineView::zoomTimeline(double factor) {
  TimelineLayoutState& layout = m_state.layout();
  layout.zoom(factor, 0);
  // Zooming out makes the content narrower, so the old offset may lie past its end; clamping
  // brings it back. An empty timeline counts as the minimum duration.
  layout.clampScrollOffset(layout.cachedViewportContentWidth(),
                           std::max(m_state.timeline().duration(), kMinimumDuration));
}

// At least 1 pixel of width is passed, even if the recorded frame is no wider than the header
// column or has not been recorded yet.
void TimelineView::zoomTimelineToFit() { m_state.zoomToFit(std::max(m_frame.frame.width() - kPanelLabelWidth, 1.0)); }

void TimelineView::adjustTrackHeight(double factor) { m_state.layout().scaleTrackHeights(factor); }

void TimelineView::resetTrackHeight() { m_state.layout().setTrackHeightScale(kDefaultTrackHeightScale); }

// ---- Adding tracks -------------------------------------------------------------------------------------------

void TimelineView::setAddTrackPopupShown(bool shown) {
  // The popup opens only once the button has reported where it is.
  if (shown && m_addTrackAnchor.isNull()) return;
  // Also ends the round trip through the binding: when the pop-up reports a state the view already
  // has, nothing is built again.
  if (m_showAddTrackPopup == shown) return;
  // Set before the options are passed on, because the binding reads this flag to decide whether
  // the pop-up is shown.
  m_showAddTrackPopup = shown;
  VornFoundation::OverlayAttachment::Options options;
  options.isPresented = VornFoundation::Binding<bool>([this] { return m_showAddTrackPopup; },
                                                      [this](const bool& value) { setAddTrackPopupShown(value); });
  options.anchor = m_addTrackAnchor;
  options.placement = VornFoundation::OverlayPlacement::below;
  options.gap = 8;
  options.dismissal = {VornFoundation::OverlayInteractionMode::transient, true};
  options.holdsKeyboard = true;
  // Builds a new list each time it is called, and the three rows differ just in the table entries
  // below.
  options.content = [this] {
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("timeline-add-track-options"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    struct Option {
      const char* title;
      const char* symbol;
      const char* identifier;
      Track::TrackType type;
    };
    for (const Option& option :
         {Option{"Video Track", "film", "timeline-add-track-option-video-track", Track::TrackType::video},
          Option{"Audio Track", "waveform", "timeline-add-track-option-audio-track", Track::TrackType::audio},
          Option{"Text Track", "textformat", "timeline-add-track-option-text-track", Track::TrackType::text}}) {
      VornFoundation::Surface::PopupRowOptions row;
      row.title = QString::fromLatin1(option.title);
      row.systemImage = QString::fromLatin1(option.symbol);
      // A copy, because the table entry is gone by the time the row is clicked.
      const Track::TrackType type = option.type;
      row.action = [this, type] { addTrackFromPopup(type); };
      auto* widget = new VornFoundation::Surface::PopupRow(row, list);
      widget->setObjectName(QString::fromLatin1(option.identifier));
      rows->addWidget(widget);
    }
    list->setFixedWidth(164);
    return list;
  };
  m_addTrackPopup->setOptions(std::move(options));
}

void TimelineView::addTrackFromPopup(Track::TrackType type) {
  // Closes the pop-up before the track is added, so the rebuild that follows the change happens
  // with the pop-up already dismissed.
  setAddTrackPopupShown(false);
  m_state.addTrack(type);
}

// ---- Removing tracks -----------------------------------------------------------------------------------------

QString TimelineView::trackRemovalTitle(const Track& track) {
  return QStringLiteral("Remove \u201C%1\u201D?").arg(track.name);
}

QString TimelineView::trackRemovalMessage(const Track& track) {
  // An empty track gets a shorter text, as there are no clips to count and no source media to
  // reassure about.
  if (track.clips.empty()) return QStringLiteral("This removes the empty track from the timeline. This can be undone.");
  return QStringLiteral(
             "This removes the track and its %1 strip(s) from the timeline. Source media stays in the project "
             "library. This can be undone.")
      .arg(track.clips.size());
}

void TimelineView::requestSelectedTrackRemoval() {
  // One confirmation at a time: a second request while the modal is up is ignored, so the pending
  // track cannot change under the question being asked.
  if (m_removal) return;
  // The state decides whether the selected track may be removed; without one, no modal is made.
  // The track is kept until confirm or cancel, so the answer concerns the track that was asked
  // about even if the selection moves on.
  m_trackPendingRemoval = m_state.removableSelectedTrack();
  if (!m_trackPendingRemoval) return;
  VornFoundation::VornConfirmationModalOptions options;
  options.title = trackRemovalTitle(*m_trackPendingRemoval);
  options.message = trackRemovalMessage(*m_trackPendingRemoval);
  options.confirmLabel = QStringLiteral("Remove Track");
  options.cancelLabel = QStringLiteral("Cancel");
  options.style = VornFoundation::VornConfirmationModalOptions::Style::destructive;
  options.onConfirm = [this] { confirmTrackRemoval(); };
  options.onCancel = [this] { cancelTrackRemoval(); };
  m_removal = new VornFoundation::VornConfirmationModal(options, this);
  m_removal->setObjectName(QStringLiteral("timeline-remove-track-confirmation-modal"));
  m_removal->setAccessibleName(QStringLiteral("Remove track confirmation"));
  // Covers the whole panel, and is raised after being shown so that it lies over the other
  // children.
  m_removal->setGeometry(rect());
  m_removal->show();
  m_removal->raise();
}

VornFoundation::VornConfirmationModal* TimelineView::removalConfirmation() const { return m_removal.data(); }

void TimelineView::confirmTrackRemoval() {
  // Takes the pending track and clears it in one step, so a repeated confirm finds nothing to
  // remove. Removal goes by ID, not by the stored copy.
  const std::optional<Track> pending = std::exchange(m_trackPendingRemoval, std::nullopt);
  if (pending) m_state.removeTrack(pending->id);
  closeRemovalConfirmation();
}

void TimelineView::closeRemovalConfirmation() {
  // The modal fades out on its own; a new request may open another meanwhile.
  if (VornFoundation::VornConfirmationModal* modal = m_removal.data()) {
    // Let go of before the dismissal, as the one-at-a-time check would otherwise refuse requests
    // for as long as the old modal is fading.
    m_removal = nullptr;
    modal->dismiss();
  }
}

void TimelineView::cancelTrackRemoval() {
  m_trackPendingRemoval.reset();
  closeRemovalConfirmation();
}

// ---- Marquee -------------------------------------------------------------------------------------------------

void TimelineView::marqueeDragChanged(QPointF startLocation, QPointF location, Qt::KeyboardModifiers modifiers) {
  // The grid starts where the rows end, so adding their height turns a grid y into a content y.
  // With rows of 250, a y of 40 becomes 290, and dragging upwards gives a negative y that reaches
  // back over the rows.
  const double rows = rowsHeight();
  const TimelineLayoutState& layout = m_state.layout();
  // At offset 5 and 50 pixels per second, an x of 100 is 7 s. Storing times instead of pixels lets
  // the marquee stay on the same content if the view scrolls during the drag.
  const auto timeAt = [&layout](double x) { return layout.scrollOffset() + x / layout.pixelsPerSecond(); };
  // Works on a copy and sets it back, so the change goes through the state's setter. Once a
  // marquee exists the threshold no longer applies, and it may shrink back to nothing.
  if (std::optional<MarqueeSelection> marquee = m_state.marqueeState()) {
    marquee->currentTime = timeAt(location.x());
    marquee->currentContentY = rows + location.y();
    m_state.setMarqueeState(std::move(marquee));
  } else {
    const QPointF translation = location - startLocation;
    if (std::hypot(translation.x(), translation.y()) <= kMarqueeThreshold) return;
    MarqueeSelection started;
    // Starts from the press, not from the point where the threshold was passed, so the rectangle
    // includes the first few pixels of the drag.
    started.startTime = timeAt(startLocation.x());
    started.startContentY = rows + startLocation.y();
    started.currentTime = timeAt(location.x());
    started.currentContentY = rows + location.y();
    // Control stands in for Command here; only the keys held as the marquee begins choose the baseline.
    if (modifiers & Qt::ControlModifier) started.baseline = m_state.selectedClipIDs();
    m_state.setMarqueeState(std::move(started));
  }
  // Reached on each move of a running marquee, so the selection follows the rectangle during the
  // drag and needs no work on release.
  m_state.applyMarqueeSelection();
}

void TimelineView::marqueeDragEnded(QPointF translation, Qt::KeyboardModifiers modifiers) {
  // Ending a marquee leaves the selection it made. Without one, a release within the threshold is
  // a plain click on empty space and clears the selection, while Control keeps it so that more can
  // be added.
  if (m_state.marqueeState()) {
    m_state.setMarqueeState(std::nullopt);
    return;
  }
  if (std::hypot(translation.x(), translation.y()) <= kMarqueeThreshold && !(modifiers & Qt::ControlModifier))
    m_state.clearSelection();
}

void TimelineView::setVoiceOverSession(TimelineVoiceOverSession* session) {
  if (m_voiceOverSession == session) return;
  // Without this, the phase changes of the earlier session would go on refreshing the panel.
  if (m_voiceOverSession) disconnect(m_voiceOverSession, nullptr, this, nullptr);
  m_voiceOverSession = session;
  if (session) connect(session, &TimelineVoiceOverSession::phaseChanged, this, &TimelineView::refreshRecordHUD);
  refreshRecordHUD();
}

void TimelineView::setRecordVoiceOverAnchor(const QRectF& anchor) {
  if (m_recordVoiceOverAnchor == anchor) return;
  m_recordVoiceOverAnchor = anchor;
  refreshRecordHUD();
}

bool TimelineView::isRecordHUDShown() const {
  // Derived from the session's phase rather than from a flag, so the panel appears and goes with
  // the take; no session counts as idle.
  return m_voiceOverSession && m_voiceOverSession->phase() != TimelineVoiceOverSession::Phase::idle;
}

// Called when the overlay asks to close. Counting in and a denied permission can be dropped, so
// the session is cancelled; in other phases the request has no effect and the binding goes on
// reporting the panel as shown.
void TimelineView::closeRecordHUD() {
  if (!m_voiceOverSession) return;
  // A running or finishing take ends through Stop or Escape only; the panel stays until it is idle.
  const TimelineVoiceOverSession::Phase phase = m_voiceOverSession->phase();
  if (phase == TimelineVoiceOverSession::Phase::countingIn ||
      phase == TimelineVoiceOverSession::Phase::permissionDenied) {
    m_voiceOverSession->cancel();
  }
}

// Runs for a new session, a new anchor and each phase change, and hands over a complete set of
// options every time.
void TimelineView::refreshRecordHUD() {
  VornFoundation::OverlayAttachment::Options options;
  options.isPresented = VornFoundation::Binding<bool>([this] { return isRecordHUDShown(); },
                                                      [this](const bool& shown) {
                                                        if (!shown) closeRecordHUD();
                                                      });
  options.anchor = m_recordVoiceOverAnchor;
  options.placement = VornFoundation::OverlayPlacement::belowLeading;
  options.gap = 8;
  // Escape belongs to the timeline's own commands, which cancel the take.
  options.dismissal = {VornFoundation::OverlayInteractionMode::transient, false};
  // A guarded pointer is captured by both callbacks, as either may run after the session has been
  // deleted. The content is then an empty widget, and the finish action does nothing.
  QPointer<TimelineVoiceOverSession> session = m_voiceOverSession;
  options.content = [session]() -> QWidget* {
    if (!session) return new QWidget;
    return new VoiceOverRecordHUD(*session, [session] {
      if (session) session->finish({});
    });
  };
  m_recordHUD->setOptions(std::move(options));
}

}  // namespace vorn
