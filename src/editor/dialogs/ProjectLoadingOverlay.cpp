#include "editor/dialogs/ProjectLoadingOverlay.h"

#include "design/controls/ActivityRing.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/MainThread.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

using Phase = EditorState::ProjectLoadPhase;

constexpr double kMinimumFill = 8;
constexpr int kHorizontalPadding = 16;
constexpr int kVerticalPadding = 12;
constexpr int kRowSpacing = 12;
constexpr int kRingDiameter = 14;
constexpr int kRingSpacing = 8;
constexpr int kTrackHeight = 2;
constexpr int kTrackLabelSpacing = 8;
constexpr double kCornerRadius = 8;
// Wider than any screen the card is shown on, in points: the most of a name ever measured when the card has no
// area to fit yet.
constexpr double kLongestMeasuredName = 8192;
constexpr int kTopInset = 12;
// Room around the card for its shadow (radius 14, 6 points down).
constexpr int kShadowSide = 14;
constexpr int kShadowTop = 8;
constexpr int kShadowBottom = 20;

QFont nameFont() { return VornTypography::bodyEmphasis.font(); }
QFont labelFont() { return VornTypography::caption.font(); }

int nameRowHeight() { return std::max(kRingDiameter, int(std::ceil(QFontMetricsF(nameFont()).height()))); }
int labelHeight() { return int(std::ceil(QFontMetricsF(labelFont()).height())); }

}  // namespace

QString projectLoadPhaseLabel(Phase phase) {
  switch (phase) {
    case Phase::preparing:
      return QStringLiteral("Preparing workspace");
    case Phase::readingFile:
      return QStringLiteral("Reading project file");
    case Phase::restoringState:
      return QStringLiteral("Restoring canvas and timeline");
    case Phase::finalizing:
      return QStringLiteral("Finalizing");
  }
  return {};
}

double projectLoadPhaseFraction(Phase phase) {
  switch (phase) {
    case Phase::preparing:
      return 0.15;
    case Phase::readingFile:
      return 0.55;
    case Phase::restoringState:
      return 0.85;
    case Phase::finalizing:
      return 1.0;
  }
  return 0;
}

double projectLoadFillWidth(double trackWidth, Phase phase) {
  const double width = std::isfinite(trackWidth) ? std::max(trackWidth, 0.0) : 0.0;
  return std::max(width * projectLoadPhaseFraction(phase), kMinimumFill);
}

double projectLoadMotionSeconds(double effectsIntensity) {
  return VornFoundation::effectsScaledDuration(0.22, effectsIntensity);
}

ProjectLoadingOverlay::ProjectLoadingOverlay(QString projectName, Phase phase, double trackWidth, QWidget* parent)
    : QWidget(parent),
      m_projectName(std::move(projectName)),
      m_phase(phase),
      m_previousPhase(phase),
      m_trackWidth(trackWidth) {
  assertMainThread();
  setObjectName(QStringLiteral("editor.projectLoading"));
  setAccessibleName(m_projectName);
  setAccessibleDescription(projectLoadPhaseLabel(phase));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_animation = VornFoundation::makeEaseOutAnimation(this);
  m_animation->setStartValue(0.0);
  m_animation->setEndValue(1.0);
  connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_progress = value.toDouble();
    update();
  });
  m_presenceAnimation = VornFoundation::makeEaseOutAnimation(this);
  connect(m_presenceAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_presence = value.toDouble();
    placeRing();
    update();
  });
  connect(m_presenceAnimation, &QVariantAnimation::finished, this, [this] {
    if (m_isLeaving) deleteLater();
  });
  VornFoundation::Surface::ActivityRingOptions ring;
  ring.value = 0;
  ring.indeterminate = true;
  ring.diameter = kRingDiameter;
  ring.lineWidth = 1.5;
  ring.showsPip = false;
  m_ring = new VornFoundation::Surface::ActivityRing(ring, this);
  m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (parent) parent->installEventFilter(this);
  placeInParent();
}

void ProjectLoadingOverlay::setPhase(Phase phase) {
  if (phase == m_phase) return;
  m_fromFill = shownFillWidth();
  m_previousPhase = m_phase;
  m_phase = phase;
  setAccessibleDescription(projectLoadPhaseLabel(phase));
  // A longer phase label may widen the card.
  placeInParent();
  m_animation->stop();
  const int milliseconds = VornFoundation::effectsScaledMilliseconds(0.22);
  if (milliseconds <= 0) {
    m_progress = 1;
    update();
    return;
  }
  m_progress = 0;
  m_animation->setDuration(milliseconds);
  m_animation->start();
}

double ProjectLoadingOverlay::shownFillWidth() const {
  const double target = projectLoadFillWidth(m_trackWidth, m_phase);
  return m_fromFill + (target - m_fromFill) * m_progress;
}

QString ProjectLoadingOverlay::measuredName(double room) const {
  // No visible character is narrower than a point, so no more of them than the room in points can show; a name
  // of millions of characters is measured only that far, not laid out whole at every size asked for.
  const qsizetype shown = qsizetype(std::ceil(std::clamp(room, 0.0, kLongestMeasuredName))) + 1;
  if (m_projectName.size() <= shown) return m_projectName;
  qsizetype cut = shown;
  if (m_projectName.at(cut - 1).isHighSurrogate()) --cut;
  return m_projectName.left(cut) + QChar(0x2026);
}

QSize ProjectLoadingOverlay::cardSize(int availableWidth) const {
  const QFontMetricsF name(nameFont());
  const QFontMetricsF label(labelFont());
  const double nameRoom = availableWidth > 0 ? double(availableWidth) : kLongestMeasuredName;
  double content =
      std::max(m_trackWidth, kRingDiameter + kRingSpacing + name.horizontalAdvance(measuredName(nameRoom)));
  content = std::max(content, label.horizontalAdvance(projectLoadPhaseLabel(m_phase)));
  int width = int(std::ceil(content)) + 2 * kHorizontalPadding;
  // The name gives way first: the card never outgrows the area, but keeps room for its track.
  if (availableWidth > 0) width = std::min(width, std::max(availableWidth, int(m_trackWidth) + 2 * kHorizontalPadding));
  const int height =
      2 * kVerticalPadding + nameRowHeight() + kRowSpacing + kTrackHeight + kTrackLabelSpacing + labelHeight();
  return QSize(width, height);
}

QRect ProjectLoadingOverlay::cardRect() const {
  return QRect(kShadowSide, kShadowTop, width() - 2 * kShadowSide, height() - kShadowTop - kShadowBottom);
}

QSize ProjectLoadingOverlay::sizeHint() const {
  const int available = parentWidget() ? parentWidget()->width() - 2 * kShadowSide : 0;
  return cardSize(available) + QSize(2 * kShadowSide, kShadowTop + kShadowBottom);
}

QString ProjectLoadingOverlay::shownName() const {
  const double room = cardRect().width() - 2 * kHorizontalPadding - kRingDiameter - kRingSpacing;
  return QFontMetricsF(nameFont()).elidedText(measuredName(room), Qt::ElideRight, std::max(room, 0.0));
}

bool ProjectLoadingOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) placeInParent();
  return QWidget::eventFilter(watched, event);
}

void ProjectLoadingOverlay::placeInParent() {
  const QSize size = sizeHint();
  const int parentWidth = parentWidget() ? parentWidget()->width() : size.width();
  setGeometry((parentWidth - size.width()) / 2, kTopInset - kShadowTop, size.width(), size.height());
}

void ProjectLoadingOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeRing();
}

void ProjectLoadingOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_hasAppeared) return;
  m_hasAppeared = true;
  m_presence = 0;
  movePresence(1);
}

void ProjectLoadingOverlay::leave() {
  if (m_isLeaving) return;
  m_isLeaving = true;
  // It goes for good once it has slid away: its ring stopping to show on the way, a screen reader would ask about
  // once the card is gone.
  VornFoundation::letGoAsItLeaves(this);
  movePresence(0);
}

void ProjectLoadingOverlay::movePresence(double to) {
  m_presenceAnimation->stop();
  const int milliseconds = VornFoundation::effectsScaledMilliseconds(0.22);
  // A card not on screen (neither shown nor drawn in a shown window) has nothing to move.
  if (milliseconds <= 0 || !m_hasAppeared || !window()->isVisible()) {
    m_presence = to;
    placeRing();
    update();
    if (m_isLeaving) deleteLater();
    return;
  }
  m_presenceAnimation->setStartValue(m_presence);
  m_presenceAnimation->setEndValue(to);
  m_presenceAnimation->setDuration(milliseconds);
  m_presenceAnimation->start();
}

double ProjectLoadingOverlay::presenceLift() const { return (1 - m_presence) * (cardRect().bottom() + kTopInset); }

void ProjectLoadingOverlay::placeRing() {
  const QRect card = cardRect().translated(0, -qRound(presenceLift()));
  m_ring->setGeometry(card.left() + kHorizontalPadding,
                      card.top() + kVerticalPadding + (nameRowHeight() - kRingDiameter) / 2, kRingDiameter,
                      kRingDiameter);
  // The ring has no opacity of its own; it shows once the card is mostly in.
  m_ring->setVisible(m_presence > 0.5);
}

void ProjectLoadingOverlay::paintEvent(QPaintEvent*) {
  if (!m_hasAppeared && window()->isVisible()) {
    // Drawn on screen before it is shown: into the picture of the editor's screen while that fades in over the
    // window. The card comes in from there, as it does on showing, from the next turn on.
    m_hasAppeared = true;
    m_presence = 0;
    placeRing();
    QTimer::singleShot(0, this, [this] {
      if (!m_isLeaving) movePresence(1);
    });
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(m_presence);
  const QRectF card = QRectF(cardRect()).translated(0, -presenceLift());
  VornFoundation::SoftShadow::paint(painter, card, kCornerRadius, Palette::withOpacity(Palette::backgroundDeep(), 0.42),
                                    14, QPointF(0, 6));
  QPainterPath shape;
  shape.addRoundedRect(card, kCornerRadius, kCornerRadius);
  painter.fillPath(shape, Palette::surface());
  QPainterPath outline;
  outline.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
  painter.strokePath(outline, QPen(Palette::withOpacity(Palette::border(), 0.55), 1));

  const double left = card.left() + kHorizontalPadding;
  double top = card.top() + kVerticalPadding;
  // Row 1: the ring is a child; the name follows it.
  painter.setFont(nameFont());
  painter.setPen(Palette::textPrimary());
  const QRectF nameRect(left + kRingDiameter + kRingSpacing, top, card.right() - kHorizontalPadding - left,
                        nameRowHeight());
  painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, shownName());
  top += nameRowHeight() + kRowSpacing;

  // Row 2: the track, then the phase.
  const QRectF track(left, top, m_trackWidth, kTrackHeight);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::withOpacity(Palette::textTertiary(), 0.22));
  painter.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
  painter.setBrush(Palette::textSecondary());
  painter.drawRoundedRect(QRectF(left, top, shownFillWidth(), kTrackHeight), kTrackHeight / 2.0, kTrackHeight / 2.0);
  top += kTrackHeight + kTrackLabelSpacing;

  painter.setFont(labelFont());
  const QRectF labelRect(left, top, card.width() - 2 * kHorizontalPadding, labelHeight());
  QColor label = Palette::textSecondary();
  if (m_progress < 1 && m_previousPhase != m_phase) {
    painter.setPen(Palette::withOpacity(label, 1 - m_progress));
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, projectLoadPhaseLabel(m_previousPhase));
    label = Palette::withOpacity(label, m_progress);
  }
  painter.setPen(label);
  painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, projectLoadPhaseLabel(m_phase));
}

}  // namespace vorn
