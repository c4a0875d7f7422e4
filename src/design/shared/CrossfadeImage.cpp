/*
 * Shows one image at a time and fades each new one in over the last. A new image first updates a
 * small state of back layer, front layer and front opacity, and the outcome decides whether the
 * animation starts, stops or is left alone. The animation then drives only the front opacity and
 * drops the back layer at its end, and painting reads nothing but that state and the options.
 */
#include "design/shared/CrossfadeImage.h"

#include "design/foundation/PresenceTransition.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace vorn::VornFoundation {

namespace {

// Compares identity, not pixels: copies sharing their data match, while the same file decoded
// twice does not.
bool sameCrossfadeImage(const std::optional<QImage>& a, const std::optional<QImage>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || a->cacheKey() == b->cacheKey();
}

}  // namespace

QRectF contentModeRect(const QSizeF& imageSize, const QRectF& bounds, ImageContentMode mode) {
  if (imageSize.isEmpty() || bounds.isEmpty()) return {};
  const double sx = bounds.width() / imageSize.width();
  const double sy = bounds.height() / imageSize.height();
  const double scale = mode == ImageContentMode::Fit ? std::min(sx, sy) : std::max(sx, sy);
  const QSizeF size = imageSize * scale;
  return QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

bool CrossfadeLayerState::operator==(const CrossfadeLayerState& other) const {
  return sameCrossfadeImage(back, other.back) && sameCrossfadeImage(front, other.front) &&
         frontOpacity == other.frontOpacity;
}

CrossfadeImage::CrossfadeImage(Options options, QWidget* parent)
    : QWidget(parent), m_options(options), m_fade(new QVariantAnimation(this)) {
  m_fade->setStartValue(0.0);
  m_fade->setEndValue(1.0);
  m_fade->setEasingCurve(QEasingCurve::OutCubic);
  connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_state.frontOpacity = value.toDouble();
    update();
  });
  connect(m_fade, &QVariantAnimation::finished, this, [this] {
    m_state.frontOpacity = 1.0;
    // The old picture is hidden once the front is opaque; dropping it releases its memory.
    m_state.back.reset();
    update();
  });
}

// Works only on its arguments. If C arrives while B fades in over A, B becomes the back layer and
// A is dropped.
CrossfadeImage::Outcome CrossfadeImage::present(CrossfadeLayerState& state, const QImage& image, Delivery delivery) {
  if (state.front && state.front->cacheKey() == image.cacheKey()) return Outcome::Unchanged;
  if (delivery == Delivery::Continuous) {
    state = {std::nullopt, image, 1.0};
    return Outcome::Immediate;
  }
  state = {state.front, image, 0.0};
  return Outcome::CrossFade;
}

void CrossfadeImage::setImage(const QImage& image) {
  if (!m_appeared) {
    // The first image fades in from nothing, whatever the delivery.
    m_appeared = true;
    m_state = {std::nullopt, image, 0.0};
    startFade();
    return;
  }
  switch (present(m_state, image, m_options.delivery)) {
    case Outcome::Unchanged:
      return;
    case Outcome::Immediate:
      // A stream frame must not inherit a fade that was running for the previous one.
      m_fade->stop();
      update();
      return;
    case Outcome::CrossFade:
      startFade();
      return;
  }
}

void CrossfadeImage::startFade() {
  // The state already holds the new layers here. Stopping midway does not emit finished(), so the
  // back layer just set survives.
  m_fade->stop();
  // Less motion asked for: the new picture takes the old one's place at once.
  m_fade->setDuration(motionMilliseconds(m_options.durationSeconds));
  m_fade->start();
  update();
}

void CrossfadeImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setClipRect(rect());
  const auto drawLayer = [&](const QImage& image) {
    painter.drawImage(contentModeRect(image.size(), rect(), m_options.contentMode), image);
  };
  // The back stays fully opaque and is drawn before the opacity is set, so the widget's background
  // does not show through opaque pictures of equal extent during a fade.
  if (m_state.back) drawLayer(*m_state.back);
  if (m_state.front) {
    painter.setOpacity(m_state.frontOpacity);
    drawLayer(*m_state.front);
  }
}

}  // namespace vorn::VornFoundation
