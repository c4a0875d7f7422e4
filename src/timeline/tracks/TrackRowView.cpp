/*
 * Builds one timeline row from a header, a lane and a separator, and fades its content in together
 * with the other rows. On first show the row registers with the reveal coordinator and reports
 * when its lane is ready; the coordinator's signal then starts the fade. m_appeared keeps a row
 * that was never shown out of this exchange, and m_hasRevealed makes the reveal happen once. The
 * lane holds the row's track, and track() reads it from there.
 */
#include "timeline/tracks/TrackRowView.h"

#include "design/foundation/ControlConventions.h"
#include "editor/TimelineLayoutState.h"
#include "editor/TimelineState.h"
#include "editor/TimelineTrackRevealCoordinator.h"
#include "platform/MainThread.h"
#include "timeline/tracks/TrackHeaderView.h"
#include "timeline/tracks/TrackLaneView.h"
#include "timeline/tracks/TrackRowModel.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace vorn {

namespace {

// The hairline under a row's lane; it lies outside the reveal so the rows' outline shows from the start.
class RowSeparator final : public QWidget {
 public:
  explicit RowSeparator(QWidget* parent) : QWidget(parent) {
    // The line lies on top of the row's content, so mouse events must pass through to the lane
    // below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgbF(0.353, 0.329, 0.310, 0.4), 1, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    // Begins where the label column ends; y 0.5 centres the one-pixel pen in the widget's single
    // pixel row.
    painter.drawLine(QPointF(TimelineLayoutState::kTrackLabelWidth, 0.5), QPointF(width(), 0.5));
  }
};

}  // namespace

TrackRowView::TrackRowView(Track track, int trackIndex, TimelineState& state, TrackRowServices& services,
                           TimelineTrackRevealCoordinator& revealCoordinator, QWidget* parent)
    : QWidget(parent), m_trackIndex(trackIndex), m_state(state), m_reveal(revealCoordinator) {
  assertMainThread();
  setObjectName(QStringLiteral("timeline-track-row-") + TrackRowModel::idText(track.id));
  m_content = new QWidget(this);
  auto* layout = new QHBoxLayout(m_content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_headerSlot = new QWidget(m_content);
  m_headerSlot->setFixedWidth(static_cast<int>(TimelineLayoutState::kTrackLabelWidth));
  auto* headerLayout = new QHBoxLayout(m_headerSlot);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_headerSlot);
  // The header copies the track first, because the next line moves it into the lane and leaves it
  // unfit for use.
  setHeaderWidget(new TrackHeaderView(track, state));
  m_lane = new TrackLaneView(std::move(track), state, services, m_content);
  layout->addWidget(m_lane, 1);

  m_separator = new RowSeparator(this);
  m_opacity = new QGraphicsOpacityEffect(m_content);
  // Content starts invisible but still takes its place in the layout, so the row has its full
  // height before the reveal.
  m_opacity->setOpacity(0);
  m_content->setGraphicsEffect(m_opacity);
  m_fade = VornFoundation::makeEaseOutAnimation(this);
  connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    if (m_opacity) m_opacity->setOpacity(value.toDouble());
  });
  connect(m_fade, &QVariantAnimation::finished, this, [this] {
    // A fully shown row paints straight to the window rather than through the effect's offscreen pass.
    if (m_hasRevealed && m_opacity) {
      // The widget deletes its effect here, so the pointer is cleared with it; contentOpacity then
      // reports 1.
      m_content->setGraphicsEffect(nullptr);
      m_opacity = nullptr;
    }
  });

  connect(&m_reveal, &TimelineTrackRevealCoordinator::shouldRevealChanged, this, [this] {
    if (m_appeared && m_reveal.shouldReveal() && !m_hasRevealed) {
      m_hasRevealed = true;
      applyReveal(true);
    }
  });
  connect(m_lane, &TrackLaneView::initialContentReadyChanged, this, [this](bool ready) {
    // Readiness reached before the first show is not lost: appear() asks the lane again.
    if (m_appeared && ready) m_reveal.markReady(m_lane->track().id);
  });
  connect(&m_state.layout(), &TimelineLayoutState::trackHeightScaleChanged, this, &TrackRowView::applyHeight);
  applyHeight();
}

TrackRowView::~TrackRowView() = default;

const Track& TrackRowView::track() const { return m_lane->track(); }

void TrackRowView::setTrack(Track track, int trackIndex) {
  m_trackIndex = trackIndex;
  // A header of another class put in through setHeaderWidget is left alone. The header must get
  // its copy before the lane takes the track by move.
  if (auto* header = qobject_cast<TrackHeaderView*>(m_header.data())) header->setTrack(track);
  m_lane->setTrack(std::move(track));
  // The new track may have another type or lane role, and rowHeight reads it from the lane, so
  // this has to follow the lane's update.
  applyHeight();
}

void TrackRowView::setContentWidth(double width) { m_lane->setContentWidth(width); }

void TrackRowView::setHeaderWidget(QWidget* header) {
  // Deletion is deferred so that a header can be replaced from within one of its own event
  // handlers.
  if (m_header) m_header->deleteLater();
  m_header = header;
  if (header) m_headerSlot->layout()->addWidget(header);
}

int TrackRowView::rowHeight() const { return static_cast<int>(TrackRowModel::rowHeight(track(), m_state.layout())); }

double TrackRowView::contentOpacity() const { return m_opacity ? m_opacity->opacity() : 1.0; }

void TrackRowView::applyHeight() { setFixedHeight(rowHeight()); }

void TrackRowView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Later shows, such as after hiding the row, must not register the track again.
  if (!m_appeared) appear();
}

void TrackRowView::appear() {
  m_appeared = true;
  const QUuid id = track().id;
  m_reveal.registerTrack(id);
  // Registration comes first, so the coordinator knows the track before it is told that it is
  // ready.
  if (m_lane->isInitialContentReady()) m_reveal.markReady(id);
  // m_hasRevealed is tested because a reveal signalled during markReady would already have started
  // the fade, which this branch would cut short.
  if (m_reveal.shouldReveal() && !m_hasRevealed) {
    m_hasRevealed = true;
    // A row that arrives after the reveal shows at once.
    applyReveal(false);
  }
}

void TrackRowView::applyReveal(bool animated) {
  if (!m_opacity) return;
  if (!animated) {
    m_fade->stop();
    m_content->setGraphicsEffect(nullptr);
    m_opacity = nullptr;
    return;
  }
  m_fade->stop();
  // Starting from the current opacity avoids a jump if a fade was already under way.
  m_fade->setStartValue(m_opacity->opacity());
  m_fade->setEndValue(1.0);
  m_fade->setDuration(kRevealFadeMilliseconds);
  m_fade->start();
}

void TrackRowView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The content is sized by hand because the row itself has no layout, which lets the separator
  // overlap its last pixel row.
  m_content->setGeometry(rect());
  placeSeparator();
}

void TrackRowView::placeSeparator() {
  m_separator->setGeometry(0, height() - 1, width(), 1);
  // Raised so that the content does not cover the line.
  m_separator->raise();
}

}  // namespace vorn
