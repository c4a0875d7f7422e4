/*
 * Draws the animated placeholder of a generating card by splitting it into a still picture and
 * turning gradients. The sparkle, prompt and credit pill are painted once into an image, which
 * configure() remakes only when its key changes. The constructor builds a fixed layer tree, and
 * layoutSublayers() fits that tree to the current bounds, so the bounds must be set before it
 * runs. Two endless rotations turn the wash inside the clipped background and the gradient behind
 * the ring mask.
 */
#include "canvas/layers/GenerationCardLayer.h"

#include "canvas/cards/CardFaceText.h"
#include "canvas/cards/GenerationFaces.h"
#include "design/foundation/VornIcon.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

constexpr double kGenerationSparkleSize = 20;
constexpr double kGenerationSparkleOpacity = 0.85;
constexpr double kGenerationStackSpacing = 6;
constexpr double kGenerationOuterPadding = 8;
// Comes on top of the outer padding, for the prompt alone: a card 200 points wide leaves 200 - 2 ×
// 8 - 2 × 6 = 172 points for its text.
constexpr double kGenerationPromptPadding = 6;
constexpr int kGenerationPromptMaxLines = 3;

const QColor& generationSurfaceColor() {
  static const QColor color = QColor::fromRgbF(0.176f, 0.169f, 0.161f);
  return color;
}

const QColor& generationGlowColor() {
  static const QColor color = QColor::fromRgbF(0.706f, 0.416f, 0.796f);
  return color;
}

const QColor& generationPromptColor() {
  static const QColor color = QColor::fromRgbF(0.51f, 0.478f, 0.447f);
  return color;
}

// The sparkle symbol filled with the violet-to-amber gradient from its top-left to its bottom-right corner.
void paintGenerationSparkle(QPainter& painter, const QPointF& centre) {
  const QSizeF box = VornIcon::boxSize(kGenerationSparkleSize);
  // Twice the target's pixel density, at least 2, so the symbol is scaled down rather than up when
  // drawn: a target ratio of 2 gives 4 symbol pixels per point.
  const double ratio = std::max(1.0, painter.device()->devicePixelRatioF()) * 2;
  QImage symbol((box * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and the SourceIn step below depends on zero alpha
  // everywhere outside the symbol.
  symbol.fill(Qt::transparent);
  {
    // The inner block ends this painter before the image it paints on is drawn into the card.
    QPainter symbolPainter(&symbol);
    symbolPainter.scale(ratio, ratio);
    VornIcon(QStringLiteral("sparkle"), kGenerationSparkleSize, Qt::white)
        .paint(symbolPainter, QPointF(box.width() / 2, box.height() / 2));
    QLinearGradient gradient(QPointF(0, 0), QPointF(box.width(), box.height()));
    gradient.setColorAt(0, QColor::fromRgbF(0.55f, 0.4f, 0.9f));
    gradient.setColorAt(0.5, QColor::fromRgbF(0.8f, 0.35f, 0.75f));
    gradient.setColorAt(1, QColor::fromRgbF(0.95f, 0.55f, 0.25f));
    // SourceIn keeps the gradient only where the symbol already has alpha, so the white of the
    // icon serves as a stencil and doesn't show.
    symbolPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    symbolPainter.fillRect(QRectF(QPointF(0, 0), box), gradient);
  }
  painter.save();
  painter.setOpacity(painter.opacity() * kGenerationSparkleOpacity);
  painter.drawImage(QRectF(centre - QPointF(box.width() / 2, box.height() / 2), box), symbol);
  painter.restore();
}

// A full turn at linear speed ends at the angle where it began, so the endless repeats join
// without a jump or a change of pace.
LayerAnimation generationRotation(double period) {
  LayerAnimation rotation;
  rotation.keyPath = QStringLiteral("transform.rotation.z");
  rotation.from = 0.0;
  rotation.to = 2 * std::numbers::pi;
  rotation.duration = period;
  rotation.repeatCount = LayerAnimation::kRepeatForever;
  rotation.timing = LayerTimingFunction::linear();
  return rotation;
}

}  // namespace

QImage GenerationCardLayer::renderContent(const std::optional<QString>& prompt, const std::optional<qint64>& credits,
                                          const QSizeF& size, double scale) {
  const double pixelsPerPoint = std::max(scale, 1.0);
  // Rounding up keeps a fractional last pixel: 100.25 points at scale 2 are 200.5 pixels and
  // become 201.
  const QSize pixels(static_cast<int>(std::ceil(size.width() * pixelsPerPoint)),
                     static_cast<int>(std::ceil(size.height() * pixelsPerPoint)));
  if (pixels.isEmpty()) return {};
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  // Set before the painter opens, so that everything below is laid out in points; the sparkle also
  // reads this ratio to choose its own resolution.
  image.setDevicePixelRatio(pixelsPerPoint);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  const QRectF area = QRectF(QPointF(0, 0), size)
                          .adjusted(kGenerationOuterPadding, kGenerationOuterPadding, -kGenerationOuterPadding,
                                    -kGenerationOuterPadding);
  const QSizeF sparkleBox = VornIcon::boxSize(kGenerationSparkleSize);
  const QFont promptFont = cardFaceFont(8, VornTypography::Weight::medium, true);
  const QFontMetricsF promptMetrics(promptFont);
  const QRectF promptArea = area.adjusted(kGenerationPromptPadding, 0, -kGenerationPromptPadding, 0);
  const int promptFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
  double promptHeight = 0;
  if (prompt) {
    const QRectF measured =
        promptMetrics.boundingRect(QRectF(0, 0, std::max(promptArea.width(), 1.0), 1e6), promptFlags, *prompt);
    // The text is measured with practically unlimited height and then capped at three lines. A
    // longer prompt is cut by the clip rectangle when it is drawn, without an ellipsis.
    promptHeight = std::min(measured.height(), kGenerationPromptMaxLines * promptMetrics.lineSpacing());
  }
  const QString creditLabel = credits ? generationCreditLabel(*credits) : QString();
  const QSizeF pillSize = credits ? generationCreditPillSize(creditLabel, 1) : QSizeF();

  double total = sparkleBox.height();
  if (prompt) total += kGenerationStackSpacing + promptHeight;
  if (credits) total += kGenerationStackSpacing + pillSize.height();
  // The stack is centred as a whole, so the total must add up the same parts and gaps as the
  // drawing below. With a 20-point sparkle box, a 30-point prompt and no credits it is 56; around
  // a centre of 100 it starts at 72, the prompt at 98, and it ends at 128.
  double y = area.center().y() - total / 2;
  paintGenerationSparkle(painter, QPointF(area.center().x(), y + sparkleBox.height() / 2));
  y += sparkleBox.height();
  if (prompt) {
    y += kGenerationStackSpacing;
    painter.save();
    painter.setFont(promptFont);
    painter.setPen(generationPromptColor());
    const QRectF box(promptArea.left(), y, promptArea.width(), promptHeight);
    painter.setClipRect(box);
    painter.drawText(box, promptFlags, *prompt);
    painter.restore();
    y += promptHeight;
  }
  if (credits) {
    y += kGenerationStackSpacing;
    paintGenerationCreditPill(painter, QPointF(area.center().x(), y + pillSize.height() / 2), creditLabel, 1);
  }
  return image;
}

GenerationCardLayer::GenerationCardLayer()
    : m_backgroundLayer(std::make_shared<Layer>()),
      m_washGradientLayer(std::make_shared<GradientLayer>()),
      m_contentLayer(std::make_shared<Layer>()),
      m_borderClipLayer(std::make_shared<Layer>()),
      m_borderGradientLayer(std::make_shared<GradientLayer>()),
      m_borderMaskLayer(std::make_shared<ShapeLayer>()) {
  setAllowsEdgeAntialiasing(true);
  setMasksToBounds(false);  // the glow lies outside the card

  m_backgroundLayer->setAllowsEdgeAntialiasing(true);
  m_backgroundLayer->setBackgroundColor(generationSurfaceColor());
  // Clips the wash, whose turning square is larger than the card, to the rounded corners. The clip
  // sits here and not on the outer layer, which would lose its glow.
  m_backgroundLayer->setMasksToBounds(true);
  addSublayer(m_backgroundLayer);

  for (GradientLayer* gradient : {m_washGradientLayer.get(), m_borderGradientLayer.get()}) {
    gradient->setColors(generationRainbow());
    gradient->setStartPoint(QPointF(0.5, 0.5));
    gradient->setEndPoint(QPointF(1, 0.5));
    gradient->setAllowsEdgeAntialiasing(true);
  }
  m_washGradientLayer->setOpacity(0.04);
  m_backgroundLayer->addSublayer(m_washGradientLayer);

  m_contentLayer->setContentsGravity(ContentsGravity::resizeAspect);
  m_contentLayer->setAllowsEdgeAntialiasing(true);
  addSublayer(m_contentLayer);

  m_borderClipLayer->setAllowsEdgeAntialiasing(true);
  m_borderClipLayer->setOpacity(0.7);
  // An invalid colour means no fill, so the mask covers only the stroked ring and leaves the
  // middle of the card uncovered by the rainbow.
  m_borderMaskLayer->setFillColor(QColor());
  m_borderMaskLayer->setStrokeColor(Qt::black);
  m_borderMaskLayer->setLineWidth(kRingWidth);
  m_borderMaskLayer->setAllowsEdgeAntialiasing(true);
  m_borderClipLayer->addSublayer(m_borderGradientLayer);
  // The mask belongs to the still parent and not to the gradient, so the ring keeps its shape
  // while the colours turn beneath it.
  m_borderClipLayer->setMask(m_borderMaskLayer);
  addSublayer(m_borderClipLayer);

  setShadowColor(generationGlowColor());
  setShadowOpacity(0.16);
  setShadowRadius(10);
  setShadowOffset(QPointF(0, 0));
  ensureRotations();
}

// Runs from the constructor and again on each configure(), which puts back a rotation that is no
// longer present.
void GenerationCardLayer::ensureRotations() {
  // Present animations are left alone, so configuring never stacks or restarts the turning.
  if (!m_washGradientLayer->animation(kWashRotationKey)) {
    m_washGradientLayer->addAnimation(generationRotation(kWashPeriod), kWashRotationKey);
  }
  if (!m_borderGradientLayer->animation(kRingRotationKey)) {
    m_borderGradientLayer->addAnimation(generationRotation(kRingPeriod), kRingRotationKey);
  }
}

void GenerationCardLayer::layoutSublayers() {
  const QRectF own = bounds();
  const double w = own.width();
  const double h = own.height();
  // Written as a negation so that a NaN side returns here too; the previous layout then stays as
  // it is.
  if (!(w > 0 && h > 0)) return;
  // A square of the diagonal turned about the centre covers the card at every angle.
  const double d = std::hypot(w, h);
  const QPointF centre(w / 2, h / 2);
  m_backgroundLayer->setFrame(QRectF(0, 0, w, h));
  m_backgroundLayer->setCornerRadius(kCornerRadius);
  // For a 300 × 400 card the side is 500, and the square's inner circle has a radius of 250,
  // exactly the distance from the centre to a corner. A smaller square would leave corners bare at
  // some angles.
  m_washGradientLayer->setBounds(QRectF(0, 0, d, d));
  m_washGradientLayer->setPosition(centre);
  m_contentLayer->setFrame(QRectF(0, 0, w, h));
  m_borderClipLayer->setFrame(QRectF(0, 0, w, h));
  m_borderGradientLayer->setBounds(QRectF(0, 0, d, d));
  m_borderGradientLayer->setPosition(centre);
  m_borderMaskLayer->setFrame(QRectF(0, 0, w, h));
  // Stroked 1.5 wide, a path inset by 0.75 covers a ring exactly 1.5 wide inside the edge.
  const double inset = kRingWidth / 2;
  QPainterPath ring;
  ring.addRoundedRect(QRectF(0, 0, w, h).adjusted(inset, inset, -inset, -inset), kCornerRadius, kCornerRadius);
  m_borderMaskLayer->setPath(ring);
  // The glow follows the full card outline, not the inset ring path, and is given in the layer's
  // own coordinates, like the bounds that start at 0, 0.
  QPainterPath glow;
  glow.addRoundedRect(QRectF(0, 0, w, h), kCornerRadius, kCornerRadius);
  setShadowPath(glow);
}

void GenerationCardLayer::configure(const CanvasCard& card, const std::optional<QRectF>& frame, double scale) {
  const QRectF rect = frame.value_or(QRectF(card.worldPosition.x - card.worldSize.width * 0.5,
                                            card.worldPosition.y - card.worldSize.height * 0.5, card.worldSize.width,
                                            card.worldSize.height));
  // Position is the centre of the rectangle, so a move alone changes only this and leaves the
  // content key untouched.
  setBounds(QRectF(0, 0, rect.width(), rect.height()));
  setPosition(rect.center());
  // Everything renderContent() draws from must be part of this key; an input left out would keep a
  // stale picture on screen when it changes.
  ContentKey key{card.metadata.prompt, card.metadata.estimatedGenerationCredits, rect.size(), scale};
  if (!m_contentKey || !(*m_contentKey == key)) {
    m_contentKey = key;
    m_contentLayer->setContentsScale(scale);
    if (rect.width() > 0 && rect.height() > 0) {
      m_contentLayer->setContents(renderContent(key.prompt, key.credits, key.size, scale));
    } else {
      // A card without area gets a null image, which drops the picture made for an earlier size.
      m_contentLayer->setContents(QImage());
    }
  }
  ensureRotations();
  // Called directly so that the gradient squares, ring and glow match the new bounds by the time
  // configure() returns.
  layoutSublayers();
}

}  // namespace vorn
