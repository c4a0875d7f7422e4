/*
 * Places a pill-shaped button with a glyph and a label in the lower right corner of one card, in
 * view coordinates. The three layers are made once at construction and reused; apply either hides
 * them together or gives them new frames and colours. An unchanged input fingerprint ends the call
 * early. The pill keeps its size at every zoom, so it is shown only while the card is large enough
 * on screen.
 */
#include "canvas/layers/CanvasTextCardActionReconciler.h"

#include "canvas/layers/CanvasLayerInputHash.h"
#include "editor/TextStudioButtonGeometry.h"
#include "platform/MainThread.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr double kActionMinCardWidth = 190;
constexpr double kActionMinCardHeight = 120;
// Everything in the pill's width except the label: the inset before the glyph, the glyph, the gap
// and what remains at the right end. A change to one of those parts needs a matching change here.
constexpr double kActionPillPadding = 39;
constexpr double kActionGlyphInset = 11;
constexpr double kActionLabelGap = 6;

QColor actionColor(double r, double g, double b, double a) {
  return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a));
}

// The text layer and the height measurement in apply share this font, so the frame fits the text
// that is drawn.
const QFont& actionLabelFont() {
  static const QFont font = textStudioButtonFont();
  return font;
}

}  // namespace

const QColor& CanvasTextCardActionReconciler::inkColor() {
  static const QColor color = actionColor(0.929, 0.910, 0.878, 1);
  return color;
}

CanvasTextCardActionReconciler::PillColors CanvasTextCardActionReconciler::pillColors(bool isHovered, bool isPressed) {
  static const QColor idle = actionColor(0.078, 0.071, 0.063, 0.86);
  static const QColor hovered = actionColor(0.145, 0.133, 0.122, 0.96);
  static const QColor pressed = actionColor(0.055, 0.051, 0.047, 0.98);
  static const QColor brightBorder = actionColor(0.929, 0.910, 0.878, 0.42);
  static const QColor dimBorder = actionColor(0.929, 0.910, 0.878, 0.2);
  // Pressed wins over hovered for the background, but the border follows the hover alone: a press
  // with the pointer off the button has the pressed fill and the dim border.
  if (isPressed) return {pressed, isHovered ? brightBorder : dimBorder};
  if (isHovered) return {hovered, brightBorder};
  return {idle, dimBorder};
}

// Draws two corner brackets, upper left and lower right, of two bars each. With side 10 the margin
// is 0.8, the arm 4.2 and the bar 1.6 thick, so one bracket spans 0.8 to 5 and the other 5 to 9.2.
// Below side 7.5 the thickness stays at 1.2.
QPainterPath CanvasTextCardActionReconciler::expandGlyphPath(double side) {
  const double m = 0.08 * side;
  const double a = 0.42 * side;
  const double t = std::max(0.16 * side, 1.2);
  QPainterPath path;
  path.addRect(QRectF(m, m, a, t));
  path.addRect(QRectF(m, m, t, a));
  path.addRect(QRectF(side - m - a, side - m - t, a, t));
  path.addRect(QRectF(side - m - t, side - m - a, t, a));
  // The two bars of a bracket overlap in its corner; the default odd-even rule would leave a hole
  // there.
  path.setFillRule(Qt::WindingFill);
  return path;
}

CanvasTextCardActionReconciler::CanvasTextCardActionReconciler(std::shared_ptr<Layer> hostLayer)
    : m_hostLayer(std::move(hostLayer)),
      m_buttonLayer(std::make_shared<Layer>()),
      m_iconLayer(std::make_shared<ShapeLayer>()),
      m_textLayer(std::make_shared<TextLayer>()) {
  // A radius of half the height makes the ends of the pill round.
  m_buttonLayer->setCornerRadius(kPillHeight / 2);
  m_buttonLayer->setBorderWidth(1);
  m_buttonLayer->setMasksToBounds(true);
  m_buttonLayer->setHidden(true);
  m_iconLayer->setFillColor(inkColor());
  m_iconLayer->setStrokeColor(QColor());
  m_textLayer->setString(QStringLiteral("Open in Text Studio"));
  m_textLayer->setFont(actionLabelFont());
  m_textLayer->setForegroundColor(inkColor());
  m_textLayer->setAlignment(TextLayer::Alignment::left);
  m_textLayer->setWrapped(false);
  // The three layers are siblings, so each frame is in the host's coordinates and not relative to
  // the pill. The background is added first to lie beneath the glyph and the label.
  m_hostLayer->addSublayer(m_buttonLayer);
  m_hostLayer->addSublayer(m_iconLayer);
  m_hostLayer->addSublayer(m_textLayer);
}

std::size_t CanvasTextCardActionReconciler::inputHash(const Input& input) {
  Hasher hasher = canvaslayerhash::start();
  if (input.card) {
    canvaslayerhash::addCardPlacement(hasher, *input.card);
  } else {
    hasher.addInt64(0);
  }
  hasher.addDouble(input.zoom);
  hasher.addDouble(input.viewportOffset.x());
  hasher.addDouble(input.viewportOffset.y());
  hasher.addBool(input.isHovered);
  hasher.addBool(input.isPressed);
  hasher.addDouble(input.contentsScale);
  return hasher.finalize();
}

void CanvasTextCardActionReconciler::setHidden(bool hidden) {
  m_buttonLayer->setHidden(hidden);
  m_iconLayer->setHidden(hidden);
  m_textLayer->setHidden(hidden);
}

void CanvasTextCardActionReconciler::apply(const Input& input) {
  assertMainThread();
  const std::size_t hash = inputHash(input);
  if (hash == m_lastInputHash) return;
  m_lastInputHash = hash;
  LayerTransaction transaction;
  if (!input.card) {
    // Old frames and colours may stay on the hidden layers, because a pass that shows them again
    // sets them all.
    setHidden(true);
    return;
  }
  const CanvasCard& card = *input.card;
  const double zoom = input.zoom;
  const QRectF cardRect(input.viewportOffset.x() + zoom * (card.worldPosition.x - card.worldSize.width / 2),
                        input.viewportOffset.y() + zoom * (card.worldPosition.y - card.worldSize.height / 2),
                        zoom * card.worldSize.width, zoom * card.worldSize.height);
  // The limits apply to the size on screen: a card 380 wide is exactly 190 at zoom 0.5 and passes,
  // while at 0.49 it is 186.2 and the button is hidden.
  if (cardRect.width() < kActionMinCardWidth || cardRect.height() < kActionMinCardHeight) {
    setHidden(true);
    return;
  }
  setHidden(false);
  // The casts give the braced list a single element type, without which the loop would not
  // compile.
  for (Layer* layer :
       {m_buttonLayer.get(), static_cast<Layer*>(m_iconLayer.get()), static_cast<Layer*>(m_textLayer.get())}) {
    layer->setContentsScale(input.contentsScale);
  }

  const double labelWidth = textStudioButtonLabelWidth();
  const double width = labelWidth + kActionPillPadding;
  const QRectF pill(cardRect.right() - kPillInset - width, cardRect.bottom() - kPillInset - kPillHeight, width,
                    kPillHeight);
  m_buttonLayer->setFrame(pill);
  const PillColors colors = pillColors(input.isHovered, input.isPressed);
  m_buttonLayer->setBackgroundColor(colors.background);
  m_buttonLayer->setBorderColor(colors.border);

  m_iconLayer->setFrame(
      QRectF(pill.left() + kActionGlyphInset, pill.center().y() - kGlyphSide / 2, kGlyphSide, kGlyphSide));
  m_iconLayer->setPath(expandGlyphPath(kGlyphSide));

  const QFontMetricsF metrics(actionLabelFont());
  // Rounding up keeps the text from being cut off: 11.2 plus 3.1 gives a height of 15.
  const double labelHeight = std::ceil(metrics.ascent() + metrics.descent());
  m_textLayer->setFrame(QRectF(pill.left() + kActionGlyphInset + kGlyphSide + kActionLabelGap,
                               pill.center().y() - labelHeight / 2, labelWidth, labelHeight));
}

}  // namespace vorn
