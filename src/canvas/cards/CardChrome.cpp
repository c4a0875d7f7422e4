/*
 * Paints the frame around canvas cards and derives the labels and colours used on them.
 * paintCardChrome() works from back to front: an ambient shadow, a glow if the card is selected,
 * the fill and the caller's content clipped to the rounded outline, then the ring and a hairline.
 * Both shadows come from paintRoundedShadow(), which blurs and tints a rounded mask and caches the
 * result. CardChrome::paint() takes another route and hands its state to CanvasCardSurface. The
 * text helpers paint nothing and work from a card, its asset or a model identifier.
 */
#include "canvas/cards/CardChrome.h"

#include "design/editor/CanvasCardSurface.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vorn {

namespace {

QColor bytesColor(int red, int green, int blue) {
  return QColor::fromRgbF(red / 255.0f, green / 255.0f, blue / 255.0f);
}

// Scales the colour's own alpha rather than replacing it: a colour at 0.5 with opacity 0.72 ends
// at 0.36.
QColor withAlpha(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

bool isAllNumeric(QStringView text) {
  for (const QChar c : text) {
    if (!c.isNumber()) return false;
  }
  return true;
}

// One horizontal or vertical box pass over the alpha bytes; `stride` steps along the line, `step` across lines.
void boxPass(std::vector<int>& alpha, int length, int lines, int lineStride, int step, int radius) {
  // Results go to a separate line first, because the sliding sum still has to subtract original
  // values from positions already passed.
  std::vector<int> line(static_cast<std::size_t>(length));
  const int window = 2 * radius + 1;
  for (int l = 0; l < lines; ++l) {
    const int base = l * lineStride;
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? alpha[base + i * step] : 0;
    for (int i = 0; i < length; ++i) {
      line[static_cast<std::size_t>(i)] = sum / window;
      // Dropping the value that leaves and adding the one that enters moves the window one step
      // on, so the cost does not grow with the radius.
      const int out = i - radius;
      const int in = i + radius + 1;
      if (out >= 0) sum -= alpha[base + out * step];
      if (in < length) sum += alpha[base + in * step];
    }
    for (int i = 0; i < length; ++i) alpha[base + i * step] = line[static_cast<std::size_t>(i)];
  }
}

}  // namespace

const QColor& layerAccentColor(CardKind kind) {
  // The colours are static because the function returns a reference, which has to stay valid after
  // the call.
  static const QColor video = bytesColor(138, 120, 184);
  static const QColor image = bytesColor(93, 173, 117);
  static const QColor audio = bytesColor(90, 138, 181);
  static const QColor music = bytesColor(212, 135, 58);
  static const QColor text = bytesColor(237, 232, 224);
  static const QColor stickyNote = bytesColor(245, 207, 68);
  switch (kind) {
    case CardKind::video:
      return video;
    case CardKind::image:
      return image;
    case CardKind::audio:
      return audio;
    case CardKind::music:
      return music;
    case CardKind::text:
      return text;
    case CardKind::stickyNote:
      return stickyNote;
  }
  return video;
}

const QColor& fallbackCardSelectionColor() {
  static const QColor color = QColor::fromRgbF(0.353f, 0.541f, 0.71f);
  return color;
}

QList<CanvasCardDetail> CanvasCardDetail::rows(const CanvasCard& card, const std::optional<Asset>& asset) {
  QList<CanvasCardDetail> rows;
  // A missing, zero, negative, infinite or NaN duration leaves the row out, so callers must not
  // count on its presence.
  if (asset && asset->duration && std::isfinite(*asset->duration) && *asset->duration > 0) {
    rows.append({QStringLiteral("Duration"), formattedCardDuration(*asset->duration)});
  }
  rows.append({QStringLiteral("Model"), modelDisplayLabel(card)});
  return rows;
}

QString modelDisplayLabel(const CanvasCard& card) {
  // A card with no pending request, or one whose model name is blank, is labelled as imported.
  if (card.metadata.pendingRequest) {
    const QString model = card.metadata.pendingRequest->model.trimmed();
    if (!model.isEmpty()) return modelDisplayName(model);
  }
  return QStringLiteral("Imported");
}

// Builds a readable name from the last part of an identifier. For "vendor/gpt-sample-v2-preview"
// the slash becomes a colon, the last piece is "gpt-sample-v2-preview", and its tokens give "GPT",
// "Sample" and "2", with "preview" dropped: "GPT Sample 2".
QString modelDisplayName(const QString& identifier) {
  QString text = identifier.trimmed();
  text.replace(QLatin1Char('/'), QLatin1Char(':'));
  const QStringList pieces = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  const QString last = pieces.isEmpty() ? text : pieces.last();
  QStringList tokens;
  for (const QString& token : last.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
    const QString lower = token.toLower();
    if (lower == QLatin1String("low") || lower == QLatin1String("preview")) continue;
    if (lower == QLatin1String("gpt")) {
      tokens.append(QStringLiteral("GPT"));
    } else if (lower.startsWith(QLatin1Char('v')) && isAllNumeric(QStringView(lower).mid(1))) {
      tokens.append(lower.mid(1));
    } else {
      tokens.append(lower.left(1).toUpper() + lower.mid(1));
    }
  }
  // If every token was dropped, as for "low-preview", the identifier is returned as it came, so
  // the label is not blank.
  return tokens.isEmpty() ? identifier : tokens.join(QLatin1Char(' '));
}

QString formattedCardDuration(double seconds) {
  // Rounding comes before the split into units, so 59.6 seconds reads "1:00" and not "0:60". NaN
  // and negative values end as zero, "0:00".
  const double rounded = std::round(seconds);
  const long long n = rounded > 0 ? static_cast<long long>(rounded) : 0;
  const long long hours = n / 3600;
  const long long minutes = (n - 3600 * hours) / 60;
  const long long secs = n % 60;
  // Hours appear from 3600 seconds on: 3725 gives 1 hour, 125 / 60 = 2 minutes and 5 seconds,
  // "1:02:05".
  if (n < 3600) return QString::asprintf("%lld:%02lld", minutes, secs);
  return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, secs);
}

// Joins a fixed prefix, the card's ID in upper case without braces, and the region's name, with
// dots between them. Code that looks regions up by this text depends on the exact spelling.
QString canvasLiveRegionIdentifier(const QUuid& cardID, LiveRegionKind kind) {
  QString name;
  switch (kind) {
    case LiveRegionKind::imageMedia:
      name = QStringLiteral("imageMedia");
      break;
    case LiveRegionKind::videoMedia:
      name = QStringLiteral("videoMedia");
      break;
    case LiveRegionKind::audioMedia:
      name = QStringLiteral("audioMedia");
      break;
  }
  return QStringLiteral("canvas.liveRegion.") + cardID.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') +
         name;
}

// Selection wins over hover, and hover over the idle look. A selected card whose selection chrome
// is turned off falls through to the hover or idle ring.
CardChromeRing cardChromeRing(const CardChromeStyle& style) {
  static const QColor idle = QColor::fromRgbF(0.275f, 0.255f, 0.239f);
  if (style.drawsSelectionChrome && style.isSelected) {
    return {style.selectionColor.value_or(fallbackCardSelectionColor()), 3};
  }
  if (style.isHovered) return {withAlpha(style.hoverColor, 0.72), 2.25};
  return {withAlpha(idle, 0.85), 1.5};
}

// Blurs the alpha channel and discards the colours: the result is white at the blurred alpha, so
// the caller has to tint it.
void boxBlurAlpha(QImage& image, int radius) {
  if (radius <= 0 || image.isNull()) return;
  // The rows are read and written as QRgb below, which needs a 32-bit format; premultiplied also
  // makes equal values in all four channels a valid white.
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int width = image.width();
  const int height = image.height();
  std::vector<int> alpha(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) alpha[static_cast<std::size_t>(y) * width + x] = qAlpha(row[x]);
  }
  // Each round blurs along the rows, then along the columns by swapping the length with the line
  // count and the stride with the step. Three rounds spread an edge by up to three times the
  // radius.
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(alpha, width, height, width, 1, radius);
    boxPass(alpha, height, width, 1, width, radius);
  }
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int a = alpha[static_cast<std::size_t>(y) * width + x];
      row[x] = qRgba(a, a, a, a);
    }
  }
}

void paintRoundedShadow(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& color, double radius,
                        const QPointF& offset) {
  if (color.alpha() == 0 || rect.isEmpty()) return;
  const double deviceScale = std::max(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
  const int margin = static_cast<int>(std::ceil(radius * 2));
  const QSize size((rect.size() * deviceScale).toSize() + QSize(2 * margin, 2 * margin));
  // The product is taken in 64 bits so that it cannot overflow int. Above 64 Mi pixels, such as
  // 8192 by 8192, no shadow is drawn at all.
  if (size.width() * static_cast<qint64>(size.height()) > 64LL * 1024 * 1024) return;
  // Cards repaint far more often than they change size, so the blurred shapes of recent sizes are kept (per
  // thread, as snapshot rendering may paint elsewhere).
  const QString cacheKey = QStringLiteral("%1x%2/%3/%4/%5")
                               .arg(size.width())
                               .arg(size.height())
                               .arg(cornerRadius * deviceScale)
                               .arg(radius * deviceScale)
                               .arg(color.rgba64().toArgb32(), 0, 16);
  // The limit is in bytes, as the cost below is the image's size. The key names what shapes the
  // pixels: size, corner radius, blur radius and colour. The offset is left out because it just
  // moves the finished image; anything new that alters the pixels must join the key.
  thread_local QCache<QString, QImage> shadows(64LL * 1024 * 1024);
  QImage* cached = shadows.object(cacheKey);
  std::unique_ptr<QImage> uncached;
  if (!cached) {
    auto mask = std::make_unique<QImage>(size, QImage::Format_ARGB32_Premultiplied);
    mask->fill(Qt::transparent);
    {
      // The inner scope ends this painter before boxBlurAlpha() replaces the image, which must not
      // happen while a painter is active on it.
      QPainter maskPainter(mask.get());
      maskPainter.setRenderHint(QPainter::Antialiasing);
      maskPainter.setPen(Qt::NoPen);
      maskPainter.setBrush(Qt::black);
      maskPainter.drawRoundedRect(QRectF(margin, margin, rect.width() * deviceScale, rect.height() * deviceScale),
                                  cornerRadius * deviceScale, cornerRadius * deviceScale);
    }
    // Three box passes of radius r/2 come close to a Gaussian of the shadow's radius.
    boxBlurAlpha(*mask, std::max(1, static_cast<int>(std::lround(radius * deviceScale / 2))));
    {
      QPainter tint(mask.get());
      // SourceIn keeps the blurred shape and takes the new colour, multiplying the alphas: a mask
      // value of 0.5 under a colour at 0.22 gives 0.11.
      tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tint.fillRect(mask->rect(), color);
    }
    const auto cost = static_cast<qsizetype>(mask->sizeInBytes());
    // The plain pointer is taken before ownership moves to the cache or to uncached.
    cached = mask.get();
    // A shape larger than the whole cache is drawn once and dropped.
    if (cost <= shadows.maxCost()) {
      // QCache takes ownership and deletes at once an object that costs more than its limit. The
      // check above rules that out, so the pointer stays valid for the drawing below.
      shadows.insert(cacheKey, mask.release(), cost);
    } else {
      // Keeps the oversized image alive until the function returns, after it has been drawn.
      uncached = std::move(mask);
    }
  }
  const QImage& mask = *cached;
  // The mask is in device pixels, margin included, so both are divided by the scale; the shape
  // inside it then lies exactly on the rectangle moved by the offset.
  const QRectF target(rect.topLeft() + offset - QPointF(margin, margin) / deviceScale, QSizeF(size) / deviceScale);
  painter.drawImage(target, mask);
}

QColor CardChrome::effectiveSelectionColor() const { return selectionColor.value_or(fallbackCardSelectionColor()); }

void CardChrome::paint(QPainter& painter, const QRectF& card, double renderScale, bool suppressRing,
                       std::optional<double> ringTime, const std::function<void(QPainter&)>& content) const {
  using Surface = VornFoundation::Editor::CanvasCardSurface;
  // Filled by position, so the order must follow the fields of Options; two swapped flags would
  // still compile.
  const Surface::Options options{isSelected, isHovered, isGenerating, cornerRadius, effectiveSelectionColor(),
                                 hoverColor};
  Surface::CanvasContext canvas;
  canvas.renderScale = renderScale;
  canvas.suppressSnapshotChrome = suppressRing;
  Surface::paint(painter, card, options, canvas, ringTime, content);
}

void paintCardChrome(QPainter& painter, const QRectF& card, const CardChromeStyle& style, double renderScale,
                     bool suppressRing, const std::function<void(QPainter&)>& content, double contentOpacity) {
  static const QColor hairline = QColor::fromRgbF(0.639f, 0.227f, 0.322f);
  static const QColor ambient = QColor::fromRgbF(0.094f, 0.09f, 0.086f);
  // The corner radius follows the render scale, 16 at scale 0.5 giving 8, while the shadow radii
  // and the ring width are used as given.
  const double radius = style.cornerRadius * renderScale;
  const bool selected = style.drawsSelectionChrome && style.isSelected;

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Shadows are painted before the clip is set, as they fall mostly outside the card's outline.
  paintRoundedShadow(painter, card, radius, withAlpha(ambient, 0.22), 6, QPointF(0, 2));
  if (selected) {
    paintRoundedShadow(painter, card, radius,
                       withAlpha(style.selectionColor.value_or(fallbackCardSelectionColor()), style.glowOpacity), 12,
                       QPointF(0, 0));
  }

  QPainterPath outline;
  outline.addRoundedRect(card, radius, radius);
  painter.save();
  painter.setClipPath(outline);
  painter.fillRect(card, style.isHovered ? style.hoverFill : style.fill);
  if (content) {
    // Multiplying keeps an opacity the caller has already set on the painter. It is applied after
    // the fill, so the content fades while the card's background stays.
    painter.setOpacity(painter.opacity() * contentOpacity);
    content(painter);
  }
  // Ends the clip and the content's opacity, along with painter state the content left behind. A
  // ring centred on the edge would otherwise lose its outer half.
  painter.restore();

  // Suppressing the ring also leaves out the hairline; the shadow, glow, fill and content are
  // still painted.
  if (!suppressRing) {
    const CardChromeRing ring = cardChromeRing(style);
    QPen pen(ring.color, ring.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    // Without this, a brush set on the caller's painter would fill the rounded rectangles below
    // and cover the content.
    painter.setBrush(Qt::NoBrush);
    // An inner ring moves in by half its width: at width 3 the inset is 1.5, so its outer edge
    // meets the card's edge, and the radius shrinks by the same 1.5 to keep the corners
    // concentric. Otherwise the ring straddles the edge.
    const double ringInset = style.ringInside ? ring.width / 2 : 0;
    const QRectF ringRect = card.adjusted(ringInset, ringInset, -ringInset, -ringInset);
    const double ringRadius = std::max(0.0, radius - ringInset);
    painter.drawRoundedRect(ringRect, ringRadius, ringRadius);

    // Never thinner than 0.5, so it stays visible on small cards. It is painted over the ring, and
    // half its width of inset keeps it within the card.
    const double hairlineWidth = std::max(0.5 * renderScale, 0.5);
    painter.setPen(QPen(withAlpha(hairline, 0.14), hairlineWidth));
    const double h = hairlineWidth / 2;
    painter.drawRoundedRect(card.adjusted(h, h, -h, -h), std::max(0.0, radius - h), std::max(0.0, radius - h));
  }
  painter.restore();
}

}  // namespace vorn
