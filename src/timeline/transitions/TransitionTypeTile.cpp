/*
 * Draws a tile for one transition kind: a miniature of the transition above its title. Hovering
 * starts a timer that only asks for repaints; each repaint asks progress() for the current
 * position, which comes from the clock, so a late frame never slows the animation. The miniature
 * is composed in an off-screen image from two cached sample pictures, a mask that uncovers the
 * incoming one, and an extra effect layer for some kinds. The options are fixed at construction,
 * so a tile does not change its own selected look after a click; it only calls the action.
 */
#include "timeline/transitions/TransitionTypeTile.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/property/PropertySupport.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/MainThread.h"
#include "render/preview/TransitionFrameRenderer.h"
#include "timeline/transitions/TransitionJunctions.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

// Kept outside the namespace because Q_INIT_RESOURCE declares an external function and does not
// work inside one.
static void initTransitionSampleResources() { Q_INIT_RESOURCE(transition_samples); }

namespace vorn {
namespace {

constexpr double kPreviewHeight = 40;
constexpr double kTilePadding = 8;

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

QColor tileColor(const QColor& base, double alpha) {
  QColor color = base;
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// The sample picture rendered once per pixel size, scaled to cover the size.
QImage samplePicture(const QString& name, const QSize& size) {
  // Entries stay until the program ends. QImage shares its pixels until written to, so a caller
  // may paint on the returned picture and the cached one stays as it was.
  static QHash<QString, QImage> cache;
  const QString key =
      name + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  initTransitionSampleResources();
  QSvgRenderer renderer(QStringLiteral(":/transition-samples/%1.svg").arg(name));
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  // A picture without a usable default size is treated as 16 by 9, which also keeps the divisions
  // below away from zero.
  const QSizeF natural = renderer.defaultSize().isEmpty() ? QSizeF(16, 9) : QSizeF(renderer.defaultSize());
  // The larger ratio covers the whole size and lets the rest be cropped. For a 16 by 9 picture in
  // 100 by 40, the ratios are 6.25 and 4.44, so it is drawn 100 by 56.25 with 8.125 cut off at the
  // top and at the bottom.
  const double scale = std::max(size.width() / natural.width(), size.height() / natural.height());
  const QSizeF drawn = natural * scale;
  QPainter painter(&image);
  renderer.render(&painter,
                  QRectF(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn));
  // The painter has to let go of the image before it is shared with the cache and the caller.
  painter.end();
  cache.insert(key, image);
  return image;
}

// Stop locations are fractions of the width of the bounds, 0 at the left edge and 1 at the right;
// beyond the outermost stops their colours simply continue.
QLinearGradient horizontal(const QRectF& bounds) {
  QLinearGradient gradient(bounds.topLeft(), bounds.topRight());
  gradient.setSpread(QGradient::PadSpread);
  return gradient;
}

// A mask gradient: (location, alpha) stops, locations clamped; shared locations make a hard step.
QLinearGradient mask(const QRectF& bounds, std::initializer_list<std::pair<double, double>> stops) {
  // QGradient keeps one stop per location, so stops that meet are pulled a hair apart, inwards from
  // whichever end they crowd against.
  constexpr double kApart = 1e-6;
  std::vector<std::pair<double, double>> placed;
  for (const auto& [location, alpha] : stops) placed.emplace_back(clamp01(location), alpha);
  // The forward pass moves a stop that meets its predecessor to the right: two stops at 0.5 become
  // 0.5 and 0.500001, which draws as a hard step.
  for (std::size_t i = 1; i < placed.size(); ++i) {
    placed[i].first = std::max(placed[i].first, placed[i - 1].first + kApart);
  }
  // The backward pass brings back what the forward pass pushed past the right edge: two stops at 1
  // became 1 and 1.000001, and now end at 0.999999 and 1.
  for (std::size_t i = placed.size(); i-- > 0;) {
    const double ceiling = i + 1 < placed.size() ? placed[i + 1].first - kApart : 1.0;
    placed[i].first = std::min(placed[i].first, ceiling);
  }
  QLinearGradient gradient = horizontal(bounds);
  for (const auto& [location, alpha] : placed) {
    // Subtracting the gap may leave a rounding error just below zero, a location QGradient would
    // reject. The black is irrelevant, since the mask is used for its alpha alone.
    gradient.setColorAt(std::max(location, 0.0), QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha)));
  }
  return gradient;
}

// DestinationIn multiplies the layer by the gradient's alpha, so the layer keeps its colours and
// turns transparent where the mask is 0.
void applyMask(QImage& layer, const QLinearGradient& gradient) {
  QPainter painter(&layer);
  painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  painter.fillRect(layer.rect(), gradient);
}

// A soft stripe centred on c that reaches zero at distance w. With c = 0.5 and w = 0.26 it rises
// from 0.24 to 0.409, is full up to 0.591 and is gone at 0.76.
QLinearGradient band(const QRectF& bounds, double c, double w) {
  return mask(bounds, {{c - w, 0}, {c - 0.35 * w, 1}, {c + 0.35 * w, 1}, {c + w, 0}});
}

}  // namespace

namespace TransitionEffectPreview {

// A triangle wave: 0.6 s gives 0.5, 1.2 s gives 1, 1.8 s gives 0.5 again, and 2.4 s starts over at
// 0.
double hoveredProgress(double secondsSinceReference) {
  const double t = std::fmod(secondsSinceReference, 2.4) / 2.4;
  return t < 0.5 ? 2 * t : 2 * (1 - t);
}

// The seam c travels from the right edge to the left as progress grows, with the incoming picture
// on its right. All positions are fractions of the width, so the look does not depend on the size.
void paint(QPainter& painter, const QRectF& bounds, TimelineTransitionKind kind, double progress) {
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Composing in device pixels keeps the miniature sharp on dense screens, and the minimum of 1
  // avoids an empty image that could not be painted on.
  const QSize pixels(std::max(1, static_cast<int>(std::ceil(bounds.width() * dpr))),
                     std::max(1, static_cast<int>(std::ceil(bounds.height() * dpr))));
  const QRectF local(0, 0, pixels.width(), pixels.height());
  const double c = 1 - progress;

  QImage group = samplePicture(QStringLiteral("transition-sample-start"), pixels);
  QImage incoming = samplePicture(QStringLiteral("transition-sample-end"), pixels);
  double a = c - 0.16;
  double b = c + 0.16;
  switch (kind) {
    case TimelineTransitionKind::crossDissolve:
      break;
    case TimelineTransitionKind::filmDissolve:
      a = c - 0.22, b = c + 0.22;
      break;
    case TimelineTransitionKind::additiveDissolve:
      a = c - 0.12, b = c + 0.12;
      break;
    case TimelineTransitionKind::dipToBlack:
    case TimelineTransitionKind::dipToWhite:
      // The incoming picture starts to appear right of the seam, at c + 0.06, where the dip's
      // colour band is still opaque (up to c + 0.091), so the pictures do not visibly blend at the
      // seam.
      a = c + 0.06, b = c + 0.12;
      break;
    case TimelineTransitionKind::wipe:
      // Equal locations make the mask a hard edge.
      a = c, b = c;
      break;
  }
  applyMask(incoming, mask(local, {{a, 0}, {b, 1}}));
  {
    // This painter lives in its own block so that it has finished with the group image before that
    // image is drawn below.
    QPainter composer(&group);
    composer.drawImage(0, 0, incoming);
    // Opacity and composition mode stay set on the composer afterwards, so a kind that needs a
    // second layer must set both again.
    auto effect = [&](const QColor& fill, double opacity, double w, QPainter::CompositionMode mode) {
      QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
      layer.fill(fill);
      applyMask(layer, band(local, c, w));
      composer.setOpacity(opacity);
      composer.setCompositionMode(mode);
      composer.drawImage(0, 0, layer);
    };
    switch (kind) {
      case TimelineTransitionKind::crossDissolve:
        break;
      case TimelineTransitionKind::filmDissolve:
        effect(QColor::fromRgbF(0.87f, 0.55f, 0.3f), 0.5, 0.26, QPainter::CompositionMode_SoftLight);
        break;
      case TimelineTransitionKind::additiveDissolve:
        effect(Qt::white, 0.7, 0.2, QPainter::CompositionMode_Plus);
        break;
      case TimelineTransitionKind::dipToBlack:
        effect(Qt::black, 1, 0.26, QPainter::CompositionMode_SourceOver);
        break;
      case TimelineTransitionKind::dipToWhite:
        effect(Qt::white, 1, 0.26, QPainter::CompositionMode_SourceOver);
        break;
      case TimelineTransitionKind::wipe: {
        QLinearGradient line = horizontal(local);
        // A thin bright line over the hard edge: at c = 0.5 it runs from 0.488 to 0.512 and peaks
        // at 70 percent white.
        line.setColorAt(clamp01(c - 0.012), QColor::fromRgbF(1, 1, 1, 0));
        line.setColorAt(clamp01(c), QColor::fromRgbF(1, 1, 1, 0.7f));
        line.setColorAt(std::min(clamp01(c + 0.012), 1.0), QColor::fromRgbF(1, 1, 1, 0));
        composer.fillRect(local, line);
        break;
      }
    }
  }
  painter.save();
  painter.fillRect(bounds, Qt::black);
  painter.drawImage(bounds, group);
  painter.restore();
}

}  // namespace TransitionEffectPreview

TransitionTypeTile::TransitionTypeTile(TransitionTypeTileOptions options, QWidget* parent)
    : QAbstractButton(parent), m_options(std::move(options)), m_frames(new QTimer(this)) {
  VornFoundation::installAccessibilityFactory();
  m_hoverLook = std::make_unique<VornFoundation::PropertySupport::EasedState>(this, false);
  setObjectName(QStringLiteral("transition-editor-type-") + toStoredText(m_options.kind));
  setAccessibleName(transitionKindTitle(m_options.kind));
  setToolTip(TransitionJunctions::kindDescription(m_options.kind));
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(static_cast<int>(std::ceil(sizeHint().height())));
  connect(this, &QAbstractButton::clicked, this, &TransitionTypeTile::choose);
  m_frames->setInterval(1000 / 30);
  // QWidget::update has several overloads; this picks the one without arguments, which repaints
  // the whole tile.
  connect(m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  m_clock = [] {
    // The fixed reference is the same for all tiles, so tiles using this clock agree on the phase
    // whenever each was entered.
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference.msecsTo(QDateTime::currentDateTimeUtc()) / 1000.0;
  };
}

// Defined here because the header only forward-declares EasedState, and unique_ptr needs the
// complete type to delete it.
TransitionTypeTile::~TransitionTypeTile() = default;

// The clock must be callable: progress() calls it without a check while the tile is hovered.
void TransitionTypeTile::setClock(Clock clock) { m_clock = std::move(clock); }

bool TransitionTypeTile::isAnimating() const { return m_frames->isActive(); }

double TransitionTypeTile::progress() const {
  return m_hovered ? TransitionEffectPreview::hoveredProgress(m_clock()) : 0.5;
}

QSize TransitionTypeTile::sizeHint() const {
  // Measured with the medium weight that paintEvent uses for a selected tile. The height adds
  // padding, miniature, a gap of 3 and one text line: a line of 12.4 gives 71.4, rounded up to 72.
  const QFontMetricsF metrics(VornTypography::Role{VornTypography::Family::system, 10, VornTypography::Weight::medium,
                                                   VornTypography::TextStyle::caption2, false, false}
                                  .font());
  return {120, static_cast<int>(std::ceil(2 * kTilePadding + kPreviewHeight + 3 + metrics.height()))};
}

QSize TransitionTypeTile::minimumSizeHint() const { return {40, sizeHint().height()}; }

void TransitionTypeTile::setHovered(bool hovered) {
  // Returning early keeps a repeated event from restarting the frame timer.
  if (m_hovered == hovered) return;
  m_hovered = hovered;
  m_hoverLook->set(hovered);
  if (hovered) {
    m_frames->start();
  } else {
    m_frames->stop();
  }
  update();
}

void TransitionTypeTile::enterEvent(QEnterEvent* event) {
  setHovered(true);
  QAbstractButton::enterEvent(event);
}

void TransitionTypeTile::leaveEvent(QEvent* event) {
  setHovered(false);
  QAbstractButton::leaveEvent(event);
}

void TransitionTypeTile::choose() {
  assertMainThread();
  // Clicking the selected tile does nothing at all, not even the haptic.
  if (m_options.isSelected) return;
  if (m_options.action) m_options.action();
  VornFoundation::HapticFeedback::perform(VornFoundation::HapticFeedback::Pattern::alignment);
}

void TransitionTypeTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool selected = m_options.isSelected;
  const QRectF bounds = QRectF(rect());
  QPainterPath shape;
  shape.addRoundedRect(bounds, 8, 8);
  painter.fillPath(
      shape, selected ? tileColor(Palette::accent(), 0.12) : tileColor(Palette::background(), m_hovered ? 0.9 : 0.5));
  const double line = selected ? 1.0 : 0.75;
  QPainterPath border;
  // A stroke is centred on its path, so the path is inset by half the line and its radius reduced
  // to match; a line of 1 gives an inset of 0.5 and a radius of 7.5, keeping the border inside the
  // tile.
  border.addRoundedRect(bounds.adjusted(line / 2, line / 2, -line / 2, -line / 2), 8 - line / 2, 8 - line / 2);
  painter.strokePath(
      border,
      QPen(selected ? tileColor(Palette::accent(), 0.85) : tileColor(Palette::border(), m_hovered ? 0.7 : 0.42), line));

  const QRectF preview(kTilePadding, kTilePadding, std::max(bounds.width() - 2 * kTilePadding, 1.0), kPreviewHeight);
  QPainterPath previewShape;
  previewShape.addRoundedRect(preview, 5, 5);
  // The rounded clip and the reduced opacity apply to the miniature only; restoring drops both
  // before its border and the title are drawn.
  painter.save();
  painter.setClipPath(previewShape);
  painter.setOpacity(selected ? 1.0 : 0.92);
  TransitionEffectPreview::paint(painter, preview, m_options.kind, progress());
  painter.restore();
  QPainterPath previewBorder;
  previewBorder.addRoundedRect(preview.adjusted(0.375, 0.375, -0.375, -0.375), 4.625, 4.625);
  painter.strokePath(previewBorder, QPen(QColor::fromRgbF(0, 0, 0, 0.4f), 0.75));

  QFont font = VornTypography::Role{VornTypography::Family::system,
                                    10,
                                    selected ? VornTypography::Weight::medium : VornTypography::Weight::regular,
                                    VornTypography::TextStyle::caption2,
                                    false,
                                    false}
                   .font();
  const QString title = transitionKindTitle(m_options.kind);
  const double available = preview.width();
  const double natural = QFontMetricsF(font).horizontalAdvance(title);
  // Shrinks the title only when at most 15 percent has to go. With 100 available, a title of 110
  // is scaled by 0.909, while one of 120 would still need 102 at the limit, so it keeps its size
  // and is elided below.
  if (natural > available && natural * 0.85 <= available) {
    font.setPointSizeF(font.pointSizeF() * available / natural);
  }
  painter.setFont(font);
  painter.setPen(selected ? Palette::textPrimary() : Palette::textSecondary());
  const QRectF titleRect(kTilePadding, preview.bottom() + 3, available,
                         bounds.height() - preview.bottom() - 3 - kTilePadding);
  painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(title, Qt::ElideRight, available));
}

}  // namespace vorn
