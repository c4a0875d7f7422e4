/*
 * Draws a video card and keeps its poster and caption fade in step with the canvas environment.
 * The constructor copies the card's data into a media surface, which does the loading. Show and
 * paint events sync the fade and refresh that surface, and painting then goes through paintFace,
 * which hands its content to paintCardChrome as a callback. paintFace starts no load itself, so it
 * shows whatever picture the surface holds at that moment.
 */
#include "canvas/cards/VideoCardView.h"

#include "canvas/cards/CardChrome.h"
#include "canvas/cards/CardFaceText.h"
#include "canvas/cards/CardLayoutFade.h"
#include "editor/CanvasEnvironment.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace vorn {

namespace {

const QColor& videoCardAccent() {
  static const QColor color = QColor::fromRgbF(0.82f, 0.78f, 0.957f);
  return color;
}
const QColor& videoCardFill() {
  static const QColor color = QColor::fromRgbF(0.208f, 0.169f, 0.392f);
  return color;
}
const QColor& videoCardHoverFill() {
  static const QColor color = QColor::fromRgbF(0.251f, 0.204f, 0.475f);
  return color;
}

}  // namespace

// The inputs are filled from m_options because the options parameter has already been moved from.
// The surface and the fade get this widget as host or parent.
VideoCardView::VideoCardView(VideoCardFaceOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("videoCard"));
  VideoCardMediaInputs inputs;
  inputs.card = m_options.card;
  inputs.isHovered = m_options.isHovered;
  inputs.snapshotThumbnail = m_options.snapshotThumbnail;
  inputs.snapshotModifierPreviewThumbnail = m_options.snapshotModifierPreviewThumbnail;
  inputs.onNaturalSize = m_options.onNaturalSize;
  inputs.rendersMediaPixels = true;
  m_surface = new VideoCardMediaSurface(this, std::move(inputs));
  m_fade = new CardLayoutFade(this);
}

// The resolver is asked only when the label is empty, so a label of blanks still wins over the
// asset's name.
QString VideoCardView::title() const {
  if (!m_options.card.label.isEmpty()) return m_options.card.label;
  if (const auto asset = CanvasEnvironment::of(this).assetResolver(m_options.card.assetID)) return asset->name;
  return QString();
}

std::optional<QString> VideoCardView::durationText() const {
  const auto asset = CanvasEnvironment::of(this).assetResolver(m_options.card.assetID);
  for (const CanvasCardDetail& detail : CanvasCardDetail::rows(m_options.card, asset)) {
    // The row is found by its label text, so this literal must stay equal to the one
    // CanvasCardDetail::rows produces, or the header loses its duration.
    if (detail.label == QLatin1String("Duration")) return detail.value;
  }
  return std::nullopt;
}

void VideoCardView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_fade->sync(CanvasEnvironment::of(this).canvasShowCaptions);
  m_surface->refresh();
}

void VideoCardView::paintEvent(QPaintEvent*) {
  m_fade->sync(CanvasEnvironment::of(this).canvasShowCaptions);
  // A hidden widget can still be asked to paint, for instance when rendered into an image; the
  // check keeps that from starting a load.
  if (isVisible()) m_surface->refresh();
  QPainter painter(this);
  paintFace(painter, QRectF(rect()));
}

void VideoCardView::paintFace(QPainter& painter, const QRectF& card) const {
  static const QColor titleColor = QColor::fromRgbF(0.969f, 0.961f, 0.949f, 0.94f);
  const CanvasEnvironment environment = CanvasEnvironment::of(this);
  const double s = environment.canvasCardRenderScale;
  // The line scales with the card but never gets thinner than half a unit: scale 2 gives 1, scale
  // 0.5 still gives 0.5.
  const double hairline = std::max(0.5 * s, 0.5);
  const QString titleText = title();
  const std::optional<QString> duration = durationText();

  CardChromeStyle style;
  style.isSelected = m_options.isSelected;
  style.isHovered = m_options.isHovered;
  style.drawsSelectionChrome = m_options.drawsSelectionChrome;
  style.cornerRadius = 16;
  style.selectionColor = m_options.selectionColor;
  style.hoverColor = videoCardAccent();
  style.fill = videoCardFill();
  style.hoverFill = videoCardHoverFill();

  // Captures locals by reference, so it may run only while paintFace is on the stack.
  const auto content = [&](QPainter& p) {
    p.fillRect(card, videoCardFill());
    const QRectF header(card.left(), card.top(), card.width(), 48 * s);
    QColor tint = videoCardFill();
    tint.setAlphaF(0.78f);
    p.fillRect(header, tint);
    const QRectF symbolFrame(header.left() + 11 * s, header.center().y() - 10 * s, 20 * s, 20 * s);
    drawCardSymbol(p, QStringLiteral("video"), 16 * s, videoCardAccent(), symbolFrame.center());
    // The right edge left for the title. On a card 300 wide at scale 1 it starts at 289; a
    // duration 30 wide moves it to 250, and with the title starting at 40 that leaves 210 for the
    // title.
    double trailing = header.right() - 11 * s;
    if (duration) {
      const QFont font = cardFaceFont(12 * s, VornTypography::Weight::bold, true);
      const double width = QFontMetricsF(font).horizontalAdvance(*duration);
      p.setFont(font);
      p.setPen(videoCardAccent());
      p.drawText(QRectF(trailing - width, header.top(), width, header.height()), Qt::AlignRight | Qt::AlignVCenter,
                 *duration);
      trailing -= width + 9 * s;
    }
    const double titleLeft = symbolFrame.right() + 9 * s;
    drawMiddleElidedText(p, QRectF(titleLeft, header.top(), std::max(0.0, trailing - titleLeft), header.height()),
                         titleText, cardFaceFont(14 * s, VornTypography::Weight::semibold), titleColor);
    // A card shorter than its header gets a media area of height zero, not a negative one.
    const QRectF media(card.left(), header.bottom(), card.width(), std::max(0.0, card.bottom() - header.bottom()));
    p.save();
    // Intersecting keeps a clip the caller has already set, and the restore below lifts the media
    // clip so the hairline in the header can be drawn.
    p.setClipRect(media, Qt::IntersectClip);
    p.fillRect(media, QColor(0, 0, 0, static_cast<int>(0.18 * 255)));
    m_surface->paint(p, media);
    p.restore();
    p.fillRect(QRectF(header.left(), header.bottom() - hairline, header.width(), hairline),
               QColor(0, 0, 0, static_cast<int>(0.2 * 255)));
  };
  paintCardChrome(painter, card, style, s, environment.canvasSuppressSnapshotChrome, content,
                  m_fade->opacity(environment.canvasShowCaptions));
}

}  // namespace vorn
