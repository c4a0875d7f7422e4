#pragma once

#include "model/Asset.h"
#include "model/CanvasCard.h"
#include "model/CardKind.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QImage;
class QPainter;

namespace vorn {

// The colour a card kind's layer strokes its selection outline with (at reduced alpha).
const QColor& layerAccentColor(CardKind kind);

// The selection colour of card chrome when the caller gives none.
const QColor& fallbackCardSelectionColor();

// One label-and-value row on a card's detail side.
struct CanvasCardDetail {
  QString label;
  QString value;

  // "Duration" (only for an asset with a positive, finite duration), then always "Model".
  static QList<CanvasCardDetail> rows(const CanvasCard& card, const std::optional<Asset>& asset);

  friend bool operator==(const CanvasCardDetail&, const CanvasCardDetail&) = default;
};

// The display name of the card's pending generation model, or "Imported" when it has none.
QString modelDisplayLabel(const CanvasCard& card);
// "studio/gpt-image-1" reads "GPT Image 1": the last path piece, tier words dropped, version prefixes cut.
QString modelDisplayName(const QString& identifier);
// m:ss below an hour, h:mm:ss from an hour on, rounded to the nearest second.
QString formattedCardDuration(double seconds);

// The kinds of live media region the canvas lays over a card layer.
enum class LiveRegionKind { imageMedia, videoMedia, audioMedia };
QString canvasLiveRegionIdentifier(const QUuid& cardID, LiveRegionKind kind);

// How a card face's own chrome looks: the body fill, the ring by state and the two shadows. Sizes are face points
// before the render scale; the ring widths are not scaled.
struct CardChromeStyle {
  bool isSelected = false;
  bool isHovered = false;
  bool drawsSelectionChrome = true;
  double cornerRadius = 16;
  std::optional<QColor> selectionColor;
  QColor hoverColor;
  QColor fill;
  QColor hoverFill;
  // True strokes the ring wholly inside the outline; false centres it on the outline (half lies outside).
  bool ringInside = true;
  // Opacity of the selection glow in the selection colour.
  double glowOpacity = 0.3;
};

// The ring that applies: colour (with its opacity) and width.
struct CardChromeRing {
  QColor color;
  double width = 0;
};
CardChromeRing cardChromeRing(const CardChromeStyle& style);

// Paints a card face into `card`: shadows outside it, the body fill, `content` clipped to the rounded outline, then
// (unless `suppressRing`) the ring and the inner hairline. `contentOpacity` applies to the content only.
void paintCardChrome(QPainter& painter, const QRectF& card, const CardChromeStyle& style, double renderScale,
                     bool suppressRing, const std::function<void(QPainter&)>& content, double contentOpacity = 1.0);

// The design system's canvas card surface around a face that has no chrome of its own (the generating and failed
// faces), with the canvas's fallback selection colour; the surface does all the drawing.
struct CardChrome {
  bool isSelected = false;
  bool isHovered = false;
  bool isGenerating = false;
  double cornerRadius = 16;
  std::optional<QColor> selectionColor;
  QColor hoverColor;

  // The chrome's selection colour, or the fallback when it has none.
  QColor effectiveSelectionColor() const;
  // `suppressRing` leaves the chrome out (a snapshot without chrome); `ringTime` (seconds since the epoch) turns the
  // generating ring once every 2 s, absent draws it still.
  void paint(QPainter& painter, const QRectF& card, double renderScale, bool suppressRing,
             std::optional<double> ringTime, const std::function<void(QPainter&)>& content) const;
};

// A soft shadow of a rounded rectangle: its alpha blurred with three box passes, tinted `color`, drawn shifted by
// `offset`. QPainter has no shadows of its own.
void paintRoundedShadow(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& color, double radius,
                        const QPointF& offset);

// Blurs the alpha channel of a premultiplied ARGB image in place with three box passes of the given radius.
void boxBlurAlpha(QImage& image, int radius);

}  // namespace vorn
