/*
 * Paints the faces of timeline clips and the marks laid over them: filmstrip, waveform, label,
 * borders, hatches, selection glow and transition band. For a media clip, faceBands splits the
 * rectangle, filmstripTiles picks the frames and waveformColumn turns stored peaks into bar
 * heights, all without touching the painter; the drawing helpers then paint the results. Layers go
 * from back to front, with the fill first and selection marks last, so the order of calls is part
 * of the look. Each public draw function turns away non-finite or empty rectangles and restores
 * the painter before it returns.
 */
#include "timeline/TimelineClipDrawing.h"

#include "design/SymbolImage.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "modifiers/ModifierParameterReading.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace vorn::TimelineClipDrawing {
namespace {

using Palette::withOpacity;

// A size test alone lets infinity through, and the stripe loop would then never reach its end.
bool isFinite(const QRectF& r) {
  return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

QPainterPath rounded(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// Leaves its pen and an empty brush on the painter, so callers set their own before drawing
// anything else. The stroke is centred on the outline, half inside and half outside.
void strokeRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width) {
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, width));
  painter.drawPath(rounded(rect, radius));
}

void fillLine(QPainter& painter, const QRectF& rect, const QColor& color) { painter.fillRect(rect, color); }

void strokeLine(QPainter& painter, QPointF from, QPointF to, const QColor& color, double width,
                Qt::PenCapStyle cap = Qt::FlatCap) {
  QPen pen(color, width);
  pen.setCapStyle(cap);
  painter.setPen(pen);
  painter.drawLine(from, to);
}

// Whole part of a double as an int, with absurd values pinned so no cast is undefined.
int wholePart(double value) {
  // std::clamp would pass NaN straight through, and casting NaN to int is undefined.
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(std::trunc(value), -1e9, 1e9));
}

// Pulls each channel towards the pixel's brightness and returns a new image, leaving the source as
// it was. With a saturation of 0.25, an opaque pixel of 200, 100, 50 has a luma of 117.65 and
// becomes 138, 113, 101.
QImage desaturated(const QImage& image, double saturation) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb c = row[x];
      const double luma = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
      // Channels are premultiplied here, so none may exceed the pixel's alpha; the upper limit is
      // therefore qAlpha and not 255.
      auto channel = [&](int v) { return std::clamp(int(std::lround(luma + saturation * (v - luma))), 0, qAlpha(c)); };
      row[x] = qRgba(channel(qRed(c)), channel(qGreen(c)), channel(qBlue(c)), qAlpha(c));
    }
  }
  return out;
}

void drawTiles(QPainter& painter, const QList<TimelineFilmstripFrameTile>& tiles, const ClipFrames& frames,
               bool isMediaMissing) {
  // The lowered opacity is not undone in this function; the caller's save and restore around it
  // keeps it off the waveform and label.
  if (isMediaMissing) painter.setOpacity(painter.opacity() * 0.48);
  for (const TimelineFilmstripFrameTile& tile : tiles) {
    // An index without an image yields a null image, for which nothing is painted, so the clip's
    // fill shows through.
    QImage image = frames.images.value(tile.imageIndex);
    if (isMediaMissing && !image.isNull()) image = desaturated(image, 0.25);
    painter.save();
    painter.setClipRect(tile.rect, Qt::IntersectClip);
    if (image.isNull() || image.width() == 0 || image.height() == 0) {
      painter.drawImage(tile.rect, image);
    } else {
      // The larger of the two scales fills the tile completely, and the clip above cuts off the
      // excess. A 160 by 90 frame in a 40 by 40 tile is drawn about 71 by 40 and loses its sides.
      const double s = std::max(tile.rect.width() / image.width(), tile.rect.height() / image.height());
      const QSizeF size(image.width() * s, image.height() * s);
      const QRectF target(tile.rect.center().x() - size.width() / 2, tile.rect.center().y() - size.height() / 2,
                          size.width(), size.height());
      painter.drawImage(target, image);
    }
    painter.restore();
  }
}

// Draws one bar per whole point of band width, and only for the visible part. The clip pointer is
// used unchecked, so callers must have tested it.
void drawWaveformColumns(QPainter& painter, const QRectF& band, const QRectF& clipRect, const TimelineClipColors& set,
                         const MediaFaceInput& input) {
  // Half the height available to bars, with 2 points kept free at top and bottom: a 22 point band
  // gives 9.
  const double a = std::max((band.height() - 4) / 2, 0.0);
  const double midY = band.center().y();
  painter.save();
  painter.setClipPath(rounded(clipRect, 5), Qt::IntersectClip);
  strokeLine(painter, {band.left(), midY}, {band.right(), midY}, withOpacity(set.waveform, 0.22), 0.5);
  // Without peaks, a stronger centre line stands in for the waveform, so the band does not look
  // empty.
  if (!input.envelope || !input.envelope->hasPeaks()) {
    strokeLine(painter, {band.left(), midY}, {band.right(), midY}, withOpacity(set.waveform, 0.34), 1);
    painter.restore();
    return;
  }
  // A band too small for readable bars keeps just the faint centre line drawn above.
  if (!(band.width() > 8) || !(a > 0.5)) {
    painter.restore();
    return;
  }
  const int columns = std::max(wholePart(band.width()), 1);
  auto [first, end] = visibleColumns(band, input.visibleMinX, input.visibleMaxX);
  // visibleColumns rounds the width up while columns rounds it down. A band 100.5 wide yields an
  // end of 101 for 100 columns, and this stops the loop from asking for a column past the last.
  end = std::min(end, columns);
  const FadeShape fade = fadeShape(*input.clip);
  const QColor tone = withOpacity(set.waveform, input.isSelected ? 0.6 : 0.46);
  for (int i = first; i < end; ++i) {
    const WaveformColumn column = waveformColumn(*input.envelope, i, columns, a, input.sourceStart,
                                                 input.sourceDuration, input.clip->duration, fade);
    const double top = std::max(column.top, 0.0);
    const double bottom = std::max(column.bottom, 0.0);
    // Near-silent columns are left to the centre line rather than drawn as slivers.
    if (top + bottom <= 0.5) continue;
    painter.fillRect(QRectF(band.left() + i, midY - column.top, 1, column.top + column.bottom), tone);
  }
  painter.restore();
}

void drawClipLabel(QPainter& painter, const MediaFaceInput& input, const TimelineClipColors& set) {
  const QRectF& r = input.clipRect;
  // On a smaller face the label is left out altogether.
  if (!(r.width() > 18 && r.height() > 14)) return;
  // The margin is 5 points a side but never more than half the width, so a narrow label rectangle
  // shrinks to nothing instead of turning inside out.
  const QRectF inset = input.labelRect.adjusted(std::min(input.labelRect.width() / 2, 5.0), 0,
                                                -std::min(input.labelRect.width() / 2, 5.0), 0);
  const QString text = middleTruncated(input.clip->name, inset.width(), 9);
  if (text.isEmpty()) return;
  painter.save();
  painter.setClipPath(rounded(r, 5), Qt::IntersectClip);
  painter.setFont(VornTypography::technical9.font());
  painter.setPen(input.isMediaMissing ? withOpacity(Palette::selectionAccent(), 0.85) : set.label);
  // The horizontal position comes from labelRect while the vertical one comes from the clip, so
  // the two rectangles may differ in width without moving the text up or down.
  painter.drawText(QRectF(inset.left(), r.top() + 5, std::max(inset.width(), 0.0), 14), Qt::AlignLeft | Qt::AlignTop,
                   text);
  painter.restore();
}

void drawSelectedExtras(QPainter& painter, const QRectF& r) {
  strokeRounded(painter, r, 5, withOpacity(Palette::playheadBlue(), 0.92), 1.75);
  painter.fillRect(QRectF(r.left(), r.top() + 2, 1, std::max(r.height() - 4, 0.0)),
                   withOpacity(Palette::selectionAccent(), 0.55));
}

void drawStripes(QPainter& painter, const QRectF& r, const QColor& color) {
  QPen pen(color, 1);
  painter.setPen(pen);
  // Each stripe leans right by the full height, so the first starts one height left of the
  // rectangle to cover the top left corner. The ends stick out on both sides, so the caller has to
  // set a clip first.
  for (double offset = -r.height(); offset < r.width(); offset += 6)
    painter.drawLine(QPointF(r.left() + offset, r.bottom()), QPointF(r.left() + offset + r.height(), r.top()));
}

}  // namespace

// Splits a clip face into a strip left free at the top, a filmstrip and, when tall enough, a
// waveform along the bottom. With its top at 0, a height of 64 gives a filmstrip from 18 to 44 and
// a waveform from 48 to 64; a height of 40 gives a filmstrip from 18 to 38 and an empty waveform.
// The third value is the filmstrip's lower edge, or the top for an empty face.
FaceBands faceBands(const QRectF& r) {
  const double w = r.width();
  const double h = r.height();
  if (!(w > 0) || !(h > 0)) return {QRectF(r.topLeft(), QSizeF(0, 0)), QRectF(r.topLeft(), QSizeF(0, 0)), r.top()};
  // The top strip shrinks on low clips: a height of 20 leaves 8 points for it, and at 12 or less
  // it disappears.
  const double s = std::clamp(h - 12, 0.0, 18.0);
  const double g = std::clamp(std::floor(h * 0.14), 16.0, 22.0);
  if (h >= 64 && h >= s + 4 + g + 10) {
    return {QRectF(r.left(), r.top() + s, w, std::max(0.0, (r.bottom() - g - 4) - (r.top() + s))),
            QRectF(r.left(), r.bottom() - g, w, g), r.bottom() - g - 4};
  }
  return {QRectF(r.left(), r.top() + s, w, std::max(0.0, r.bottom() - 2 - (r.top() + s))),
          QRectF(r.topLeft(), QSizeF(0, 0)), r.bottom() - 2};
}

QRectF filmstripRect(const FaceBands& bands, const QRectF& clipRect) {
  const QRectF band = bands.filmstrip;
  // Limits the side margin to half the width, so a very narrow band ends up with zero width and
  // not a negative one.
  const double inset = std::min(band.width() / 2, 2.0);
  QRectF rect = band.adjusted(inset, 0, -inset, 0);
  if (bands.waveform.isEmpty()) {
    // With no waveform below, the frames must stop short of the clip's bottom edge by up to 2
    // points. The max in the next line keeps the rectangle from ending above its own top.
    const double lowest = clipRect.bottom() - std::min(band.height(), 2.0);
    if (rect.bottom() > lowest) rect.setBottom(std::max(lowest, rect.top()));
  }
  return rect;
}

// Lays square tiles, as wide as the filmstrip is high, over the visible part of the strip. The
// grid starts at the clip's left edge and not at the visible edge, so frames keep their places
// while the timeline scrolls.
QList<TimelineFilmstripFrameTile> filmstripTiles(const QRectF& filmstrip, const QRectF& clipRect,
                                                 const ClipFrames& frames, double pixelsPerSecond,
                                                 double visibleMinX, double visibleMaxX) {
  QList<TimelineFilmstripFrameTile> tiles;
  // Besides faces too small to show a frame, this rejects the zero rate and zero scale that the
  // index calculation divides by.
  if (frames.images.isEmpty() || !(clipRect.width() > 16) || !(filmstrip.height() > 8) || !(frames.fps > 0) ||
      !(pixelsPerSecond > 0) || !isFinite(filmstrip) || !isFinite(clipRect))
    return tiles;
  const double t = std::max(filmstrip.height(), 1.0);
  const double start = std::max(filmstrip.left(), visibleMinX);
  const double end = std::min(visibleMaxX, filmstrip.right());
  if (!(start < end)) return tiles;
  const qsizetype count = frames.images.size();
  // Begins with the tile that contains the visible start, which may therefore stick out to the
  // left; the clip set by the caller trims it.
  for (double k = std::floor((start - clipRect.left()) / t);; k += 1) {
    const double x = clipRect.left() + k * t;
    if (!(x < end)) break;
    qsizetype index = 0;
    if (count > 1) {
      // Picks the frame nearest the time at the tile's centre. With 40 point tiles, a clip at x =
      // 0, 100 pixels per second, 2 frames per second and a local start of 0, the tile at x = 80
      // is centred on 1 second and gets frame 2.
      const double u = (x + t / 2 - clipRect.left()) / pixelsPerSecond - frames.localStartTime;
      const double position = std::round(u / (1.0 / frames.fps));
      // Tiles outside the span of the loaded frames repeat the first or last one instead of
      // staying blank.
      index = static_cast<qsizetype>(std::clamp(position, 0.0, double(count - 1)));
    }
    tiles.append({QRectF(x, filmstrip.top(), t, t), index});
  }
  return tiles;
}

// The first enabled fade modifier decides and later ones are not looked at; disabled ones are
// passed over. Negative lengths count as no fade, and a clip without such a modifier gets a
// default FadeShape.
FadeShape fadeShape(const Clip& clip) {
  FadeShape shape;
  for (const Modifier& modifier : clip.modifiers) {
    if (modifier.kindID != QLatin1String("transition.fade") || !modifier.isEnabled) continue;
    shape.fadeIn = std::max(readDouble(modifier.parameters, QStringLiteral("fadeIn"), 0), 0.0);
    shape.fadeOut = std::max(readDouble(modifier.parameters, QStringLiteral("fadeOut"), 0), 0.0);
    shape.curve = readString(modifier.parameters, QStringLiteral("fadeCurve"), QStringLiteral("linear"));
    break;
  }
  return shape;
}

// Expects x from 0 to 1, which waveformColumn makes sure of. Halfway through, easeIn gives 0.25,
// easeOut 0.75 and easeInOut 0.5. Any other name, "linear" included, returns x unchanged.
double shapedFade(const QString& curve, double x) {
  if (curve == QLatin1String("easeIn")) return x * x;
  if (curve == QLatin1String("easeOut")) return 1 - (1 - x) * (1 - x);
  if (curve == QLatin1String("easeInOut")) return x < 0.5 ? 4 * x * x * x : 1 - std::pow(2 - 2 * x, 3) / 2;
  return x;
}

// Returns a half-open range of one-point columns, with {0, 0} when nothing is visible. A rectangle
// at 100 that is 50.5 wide, seen from 110 to 400, gives {10, 51}. Rounding outwards keeps partly
// visible columns, and wholePart keeps unbounded view limits castable.
std::pair<int, int> visibleColumns(const QRectF& rect, double visibleMinX, double visibleMaxX) {
  if (!(rect.width() > 0)) return {0, 0};
  const int first = std::max(wholePart(std::floor(visibleMinX - rect.left())), 0);
  const int end = std::min(wholePart(std::ceil(visibleMaxX - rect.left())), wholePart(std::ceil(rect.width())));
  if (first >= end) return {0, 0};
  return {first, end};
}

// Finds the peaks that fall under column i of n and returns how far its bar reaches above and
// below the centre line, at most 0.94 of a. Columns are placed in source time to choose the peaks,
// but in clip time to apply the fades.
WaveformColumn waveformColumn(const WaveformEnvelope& envelope, int i, int n, double a, double sourceStart,
                              double sourceDuration, double clipDuration, const FadeShape& fade) {
  const qsizetype peaks = envelope.maxPeaks.size();
  if (peaks == 0 || n <= 0) return {};
  // When the envelope has no duration of its own, its peaks are taken to span everything up to the
  // end of the used source. The next line's floor prevents a division by zero.
  double mapping = envelope.duration > 0 ? envelope.duration : std::max(sourceStart + sourceDuration, 0.0001);
  mapping = std::max(mapping, 0.0001);
  // With 1024 peaks over 8 seconds, a source start of 2, a source duration of 4 and 128 columns,
  // column 64 starts at 4 seconds, peak 512. The next column starts at peak 516, so this one
  // covers 512 to 515.
  const int i0 = wholePart((sourceStart + sourceDuration * i / n) / mapping * double(peaks));
  const int i1 = wholePart((sourceStart + sourceDuration * (i + 1) / n) / mapping * double(peaks));
  const int lo = std::clamp(i0, 0, int(peaks - 1));
  // At least one peak is read even when zoomed in so far that several columns share it; otherwise
  // those columns would show gaps.
  const int hi = std::max(std::min(i1, int(peaks)), lo + 1);
  float up = 0;
  float down = 0;
  for (int k = lo; k < hi; ++k) {
    up = std::max(up, envelope.maxPeaks[k]);
    // The lower peaks are read as positive sizes, like the upper ones, and their list may be
    // shorter; missing entries add nothing.
    if (k < envelope.minPeaks.size()) down = std::max(down, envelope.minPeaks[k]);
  }
  // Time at the middle of the column, counted from the start of the clip, which is where the fade
  // lengths are measured from.
  const double c = clipDuration * (i + 0.5) / n;
  double gainIn = 1;
  double gainOut = 1;
  // With a linear fade-in of 2 seconds, a column at 0.5 seconds is drawn at a quarter of its gain.
  if (fade.fadeIn > 0 && c < fade.fadeIn) gainIn = shapedFade(fade.curve, std::clamp(c / fade.fadeIn, 0.0, 1.0));
  if (fade.fadeOut > 0 && c > clipDuration - fade.fadeOut)
    gainOut = shapedFade(fade.curve, std::clamp((clipDuration - c) / fade.fadeOut, 0.0, 1.0));
  // Where a fade-in and a fade-out overlap, the quieter one wins; they are not multiplied.
  const double gain = std::clamp(std::min(gainIn, gainOut), 0.0, 1.0);
  auto extent = [&](float peak) { return a * gain * 0.94 * std::pow(std::clamp(double(peak), 0.0, 1.0), 1.05); };
  return {extent(up), extent(down)};
}

double textWidth(const QString& text, double fontSize) {
  // Rounded up, so a text reported to fit is not a fraction of a point too wide.
  return std::ceil(QFontMetricsF(VornTypography::technical.font(fontSize)).horizontalAdvance(text));
}

QString middleTruncated(const QString& text, double width, double fontSize) {
  if (text.isEmpty() || !(width > 0)) return QString();
  // No visible grapheme is narrower than a point, so no more of them than this fit either side of the ellipsis.
  // Starting the search there keeps a label of a very long text (a title of hundreds of thousands of
  // characters) from being measured once per character it is too long by.
  const qsizetype fitting = qsizetype(std::ceil(width)) + 1;
  // A text with far more characters than could fit is taken as too long without being measured.
  if (text.size() <= 4 * fitting && textWidth(text, fontSize) <= width) return text;
  static const QString ellipsis = QStringLiteral("\u2026");
  // When even the ellipsis is too wide, the result is empty, and drawClipLabel then draws nothing.
  if (textWidth(ellipsis, fontSize) > width) return QString();
  // Cut only between grapheme clusters.
  QList<qsizetype> bounds;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  // Collects the end position of each grapheme cluster, so bounds[k - 1] is where the first k
  // clusters end. prefix and suffix cut only at these positions and cannot split an emoji or an
  // accented letter.
  for (qsizetype p = finder.toNextBoundary(); p != -1; p = finder.toNextBoundary()) bounds.append(p);
  auto prefix = [&](int count) { return count == 0 ? QString() : text.left(bounds[count - 1]); };
  auto suffix = [&](int count) {
    const int n = int(bounds.size());
    return count == 0 ? QString() : text.mid(n - count == 0 ? 0 : bounds[n - count - 1]);
  };
  const int n = int(bounds.size());
  // The search starts from an even split, with the odd cluster going to the tail, and each side is
  // capped at what could fit.
  int head = int(std::min<qsizetype>(n / 2, fitting));
  int tail = int(std::min<qsizetype>(n - n / 2, fitting));
  for (;;) {
    const QString candidate = prefix(head) + ellipsis + suffix(tail);
    if (textWidth(candidate, fontSize) <= width) return candidate;
    // Takes one cluster at a time from the longer side, and from the head when both are equal: 4
    // and 4 becomes 3 and 4, then 3 and 3. Both sides stop at one cluster, after which the bare
    // ellipsis is the answer, so the loop always ends.
    if ((head < 2 || head < tail) && tail > 1) {
      --tail;
    } else if (head > 1) {
      --head;
    } else {
      return ellipsis;
    }
  }
}

void drawMediaClip(QPainter& painter, const MediaFaceInput& input) {
  const QRectF r = input.clipRect;
  if (!input.clip || !isFinite(r) || !(r.width() > 0) || !(r.height() > 0)) return;
  const TimelineClipColors set =
      TimelineClipPalette::colors(input.baseColor, TimelineClipPalette::colors(TimelineClipPalette::videoAccent()));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(rounded(r, 5), set.fill);
  // This clip stays in force until the final restore, so the frames, waveform and borders all keep
  // to the rounded outline.
  painter.setClipPath(rounded(r, 5), Qt::IntersectClip);
  fillLine(painter, QRectF(r.left() + 1, r.top() + 1, std::max(r.width() - 2, 0.0), 0.75),
           withOpacity(set.highlight, input.isSelected ? 0.28 : 0.18));

  const FaceBands bands = faceBands(r);
  const QRectF film = filmstripRect(bands, r);
  if (input.frames) {
    const auto tiles = filmstripTiles(film, r, *input.frames, input.pixelsPerSecond, input.visibleMinX,
                                      input.visibleMaxX);
    if (!tiles.isEmpty()) {
      painter.save();
      // With a waveform underneath, the filmstrip ends in a straight edge. Without one it has its
      // own rounded corners, whose radius shrinks with a strip under 10 points wide.
      if (!bands.waveform.isEmpty()) {
        painter.setClipRect(film, Qt::IntersectClip);
      } else {
        const double radius = film.width() < 10 ? std::min(film.height() / 2, film.width() / 2)
                                                : std::min(film.height() / 2, 5.0);
        painter.setClipPath(rounded(film, radius), Qt::IntersectClip);
      }
      drawTiles(painter, tiles, *input.frames, input.isMediaMissing);
      painter.restore();
    }
  }
  // faceBands gives a waveform of 16 to 22 points or an empty one, so low clips skip this part.
  if (bands.waveform.height() >= 8) {
    // Muted clips get a flat line in place of bars, which also spares the work of reading the
    // envelope.
    if (input.clip->audioMuted) {
      const double midY = bands.waveform.center().y();
      strokeLine(painter, {bands.waveform.left(), midY}, {bands.waveform.right(), midY},
                 withOpacity(set.waveform, 0.45), 0.75);
    } else {
      drawWaveformColumns(painter, bands.waveform, r, set, input);
    }
  }
  // Drawn after the frames and waveform so that neither can cover the name.
  drawClipLabel(painter, input, set);
  if (input.clip->audioMuted && r.width() > 28) {
    // The symbol sits 12 points in from the right edge: on a clip 100 wide starting at 0, it runs
    // from 79 to 88.
    const double inset = std::min(12.0, r.width() / 2);
    const QRectF area = r.adjusted(inset, 0, -inset, 0);
    painter.save();
    painter.setClipPath(rounded(area, 5), Qt::IntersectClip);
    SymbolImage::draw(painter, QStringLiteral("speaker.slash.fill"), QRectF(area.right() - 9, r.top() + 4, 9, 9),
                      withOpacity(set.label, 0.75));
    painter.restore();
  }
  // The outlines share one path and are layered dark, clip colour, then a faint accent. The clip
  // hides the outer half of each, so about half the pen width is visible.
  strokeRounded(painter, r, 5, withOpacity(Palette::timelineGround(), 0.82), 1);
  strokeRounded(painter, r, 5, withOpacity(input.baseColor, input.isSelected ? 0.95 : 0.66),
                input.isSelected ? 1.35 : 0.75);
  strokeRounded(painter, r, 5, withOpacity(Palette::selectionAccent(), 0.1), 0.5);
  if (input.isSelected) drawSelectedExtras(painter, r);
  painter.restore();
}

void drawAudioClip(QPainter& painter, const MediaFaceInput& input) {
  const QRectF r = input.clipRect;
  if (!input.clip || !isFinite(r) || !(r.width() > 0) || !(r.height() > 0)) return;
  const TimelineClipColors set =
      TimelineClipPalette::colors(input.baseColor, TimelineClipPalette::colors(TimelineClipPalette::audioAccent()));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(rounded(r, 5), set.fill);
  painter.setClipPath(rounded(r, 5), Qt::IntersectClip);
  fillLine(painter, QRectF(r.left() + 1, r.top() + 1, std::max(r.width() - 2, 0.0), 0.75),
           withOpacity(set.highlight, input.isSelected ? 0.3 : 0.18));
  fillLine(painter, QRectF(r.left() + 1, r.bottom() - 1.75, std::max(r.width() - 2, 0.0), 0.75),
           withOpacity(set.shade, 0.4));
  // Shade and guide lines go in before the waveform so the bars lie over them. Each guide entry
  // holds a fraction of the height, then the opacity and thickness; the centre line is the
  // strongest of the three.
  if (r.width() > 8 && r.height() > 8) {
    painter.fillPath(rounded(r, 3), withOpacity(set.shade, input.isSelected ? 0.34 : 0.28));
    const std::pair<double, std::pair<double, double>> guides[] = {{0.28, {0.15, 0.5}}, {0.5, {0.24, 0.75}},
                                                                   {0.72, {0.15, 0.5}}};
    for (const auto& [fraction, style] : guides) {
      const double y = r.top() + r.height() * fraction;
      strokeLine(painter, {r.left(), y}, {r.right(), y}, withOpacity(set.waveform, style.first), style.second);
    }
  }
  // The whole clip serves as the band here, so the bars run behind the label, which is drawn next.
  drawWaveformColumns(painter, r, r, set, input);
  drawClipLabel(painter, input, set);
  strokeRounded(painter, r, 5, withOpacity(Palette::timelineGround(), 0.7), 1);
  strokeRounded(painter, r, 5, withOpacity(input.baseColor, input.isSelected ? 0.82 : 0.46),
                input.isSelected ? 1.15 : 0.65);
  if (input.isSelected) drawSelectedExtras(painter, r);
  painter.restore();
}

void drawDisabledHatch(QPainter& painter, const QRectF& r) {
  if (!isFinite(r) || !(r.width() > 1) || !(r.height() > 1)) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(rounded(r, 5), Qt::IntersectClip);
  // Goes over a face that is already painted; the stripes are translucent, so the content stays
  // visible underneath.
  drawStripes(painter, r, Palette::withOpacity(Palette::textQuaternary(), 0.22));
  painter.restore();
}

void drawMissingMediaMark(QPainter& painter, const QRectF& r) {
  // The red bar alone is 4 points wide, so anything narrower would be covered completely.
  if (!isFinite(r) || !(r.width() > 4) || !(r.height() > 4)) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(rounded(r, 5), Qt::IntersectClip);
  drawStripes(painter, r, withOpacity(Palette::danger(), 0.22));
  painter.fillRect(QRectF(r.left(), r.top(), 4, r.height()), withOpacity(Palette::danger(), 0.86));
  // The 14 point badge starts 4 points in, beside the bar, and reaches 18; smaller clips show just
  // the stripes and the bar.
  if (r.width() > 22 && r.height() > 18) {
    const QRectF circle(r.left() + 4, r.top() + 4, 14, 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Palette::danger(), 0.92));
    painter.drawEllipse(circle);
    SymbolImage::draw(painter, QStringLiteral("exclamationmark"), circle.adjusted(3, 3, -3, -3),
                      Palette::textPrimary());
  }
  painter.restore();
}

// Reaches 10 points beyond the clip on all sides, so the painter must not be clipped to the clip's
// rectangle. It also fills the inside, which tints whatever was painted there before.
void drawSelectionGlow(QPainter& painter, const QRectF& r) {
  if (!isFinite(r) || r.isEmpty()) return;
  // A blur of radius 10 approximated by concentric translucent rounded rects around the clip.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  constexpr int kSteps = 5;
  // Goes from the widest shape to the narrowest, growing by 10, 8, 6, 4 and 2 points. Each adds an
  // opacity of 0.04, so the layers build up towards the clip: one at the outer rim, five next to
  // its edge.
  for (int step = kSteps; step >= 1; --step) {
    const double grow = 10.0 * step / kSteps;
    painter.setBrush(withOpacity(Palette::playheadBlue(), 0.2 / kSteps));
    // The radius grows by the same amount as the rectangle, which keeps the rounded corners
    // concentric.
    painter.drawPath(rounded(r.adjusted(-grow, -grow, grow, grow), 5 + grow));
  }
  painter.setBrush(withOpacity(Palette::playheadBlue(), 0.2));
  painter.drawPath(rounded(r, 5));
  painter.restore();
}

void drawTransitionBand(QPainter& painter, bool isEditing, const QRectF& band) {
  if (!isFinite(band) || !(band.width() > 0) || !(band.height() > 0)) return;
  const TimelineClipColors neutral = TimelineClipPalette::colors(TimelineClipPalette::neutralAccent());
  // Half the height at most, so a thin band becomes a pill shape and its corners do not overlap.
  const double radius = std::min(band.height() / 2, 4.0);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(rounded(band, radius), neutral.fill);
  painter.setClipPath(rounded(band, radius), Qt::IntersectClip);
  painter.fillRect(QRectF(band.left() + 1, band.top() + 1, std::max(band.width() - 2, 0.0), 0.75),
                   withOpacity(neutral.highlight, isEditing ? 0.22 : 0.12));
  strokeRounded(painter, band, radius, withOpacity(Palette::timelineGround(), 0.52), 0.6);
  strokeRounded(painter, band, radius, withOpacity(TimelineClipPalette::neutralAccent(), isEditing ? 0.38 : 0.16),
                isEditing ? 0.85 : 0.5);
  // The blue outline comes last, on top of the neutral ones, and marks the band being edited.
  if (isEditing) strokeRounded(painter, band, radius, withOpacity(Palette::playheadBlue(), 0.88), 1.1);
  painter.restore();
}

}  // namespace vorn::TimelineClipDrawing
