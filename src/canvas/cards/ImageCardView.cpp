/*
 * Draws an image card as a Qt widget. The constructor hands the face options on as the inputs of a
 * media surface, which loads and draws the picture, and creates a fade that follows the canvas's
 * captions setting. Showing and painting both sync the fade and refresh the surface, so a change
 * in the canvas environment is picked up at the next paint. The drawing itself sits in a const
 * routine that reads this state and can fill a rectangle other than the widget's own.
 */
#include "canvas/cards/ImageCardView.h"

#include "canvas/cards/CardChrome.h"
#include "canvas/cards/CardFaceText.h"
#include "canvas/cards/CardLayoutFade.h"
#include "editor/CanvasEnvironment.h"

#include <QPainter>

#include <algorithm>

namespace vorn {

namespace {

const QColor& imageCardAccent() {
  static const QColor color = QColor::fromRgbF(0.706f, 0.918f, 0.749f);
  return color;
}
const QColor& imageCardFill() {
  static const QColor color = QColor::fromRgbF(0.145f, 0.318f, 0.204f);
  return color;
}
const QColor& imageCardHoverFill() {
  static const QColor color = QColor::fromRgbF(0.176f, 0.392f, 0.251f);
  return color;
}

}  // namespace

ImageCardView::Metrics ImageCardView::Metrics::at(double s) {
  Metrics metrics;
  metrics.headerHeight = 48 * s;
  metrics.symbolSize = 16 * s;
  metrics.symbolFrame = 20 * s;
  metrics.titleSize = 14 * s;
  metrics.cornerRadius = 16 * s;
  // The lines shrink with the card but stop at 0.5: at scale 0.5 the product is 0.25 and 0.5 is
  // used, while at scale 2 the product 1 stands.
  metrics.ruleHeight = std::max(0.5 * s, 0.5);
  metrics.hairlineWidth = std::max(0.5 * s, 0.5);
  return metrics;
}

ImageCardView::ImageCardView(ImageCardFaceOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  ImageCardMediaInputs inputs;
  inputs.card = m_options.card;
  inputs.snapshotThumbnail = m_options.snapshotThumbnail;
  inputs.snapshotModifierPreviewThumbnail = m_options.snapshotModifierPreviewThumbnail;
  inputs.onNaturalSize = m_options.onNaturalSize;
  inputs.rendersMediaPixels = true;
  m_surface = new ImageCardMediaSurface(this, std::move(inputs));
  m_fade = new CardLayoutFade(this);
}

QString ImageCardView::title() const {
  if (!m_options.card.label.isEmpty()) return m_options.card.label;
  if (const auto asset = CanvasEnvironment::of(this).assetResolver(m_options.card.assetID)) return asset->name;
  return QString();
}

void ImageCardView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_fade->sync(CanvasEnvironment::of(this).canvasShowCaptions);
  m_surface->refresh();
}

void ImageCardView::paintEvent(QPaintEvent*) {
  // Synced before the drawing because paintFace is const and merely reads the fade's opacity.
  m_fade->sync(CanvasEnvironment::of(this).canvasShowCaptions);
  // A hidden widget can still be rendered into an image; it then draws what the surface already
  // holds and starts no load.
  if (isVisible()) m_surface->refresh();
  QPainter painter(this);
  paintFace(painter, QRectF(rect()));
}

void ImageCardView::paintFace(QPainter& painter, const QRectF& card) const {
  static const QColor titleColor = QColor::fromRgbF(0.969f, 0.961f, 0.949f, 0.94f);
  const CanvasEnvironment environment = CanvasEnvironment::of(this);
  const double s = environment.canvasCardRenderScale;
  const Metrics metrics = Metrics::at(s);
  const QString titleText = title();

  CardChromeStyle style;
  style.isSelected = m_options.isSelected;
  style.isHovered = m_options.isHovered;
  style.drawsSelectionChrome = m_options.drawsSelectionChrome;
  style.cornerRadius = 16;
  style.selectionColor = m_options.selectionColor;
  style.hoverColor = imageCardAccent();
  style.fill = imageCardFill();
  style.hoverFill = imageCardHoverFill();
  style.ringInside = false;

  const auto content = [&](QPainter& p) {
    p.fillRect(card, imageCardFill());
    const QRectF header(card.left(), card.top(), card.width(), metrics.headerHeight);
    QColor tint = imageCardFill();
    tint.setAlphaF(0.78f);
    p.fillRect(header, tint);
    const QRectF symbolFrame(header.left() + 11 * s, header.center().y() - metrics.symbolFrame / 2, metrics.symbolFrame,
                             metrics.symbolFrame);
    drawCardSymbol(p, QStringLiteral("photo"), metrics.symbolSize, imageCardAccent(), symbolFrame.center());
    // The title begins 40 units in at scale 1 (11 margin, 20 symbol frame, 9 gap) and ends 11
    // before the right edge, so a card 100 wide leaves it 49. On a narrower card the width stops
    // at 0 instead of going negative.
    const double titleLeft = symbolFrame.right() + 9 * s;
    drawMiddleElidedText(
        p, QRectF(titleLeft, header.top(), std::max(0.0, header.right() - 11 * s - titleLeft), header.height()),
        titleText, cardFaceFont(metrics.titleSize, VornTypography::Weight::semibold), titleColor);
    const QRectF media(card.left(), header.bottom(), card.width(), std::max(0.0, card.bottom() - header.bottom()));
    p.save();
    // Intersected, not replaced, so that a clip already set on the painter keeps holding while the
    // picture is drawn.
    p.setClipRect(media, Qt::IntersectClip);
    p.fillRect(media, QColor(0, 0, 0, static_cast<int>(0.18 * 255)));
    m_surface->paint(p, media);
    p.restore();
    // Drawn after the clip is restored, since this rule lies on the header's bottom edge, outside
    // the media rectangle.
    p.fillRect(QRectF(header.left(), header.bottom() - metrics.ruleHeight, header.width(), metrics.ruleHeight),
               QColor(0, 0, 0, static_cast<int>(0.2 * 255)));
  };
  paintCardChrome(painter, card, style, s, environment.canvasSuppressSnapshotChrome, content,
                  m_fade->opacity(environment.canvasShowCaptions));
}

}  // namespace vorn
