// Adjustment faces, text labels and chips of timeline clips.
#include "design/SymbolImage.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "modifiers/ModifierRegistry.h"
#include "timeline/TimelineClipDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vorn::TimelineClipDrawing {
namespace {

using Palette::withOpacity;

constexpr double kChipHeight = 14;
constexpr double kChipGap = 4;

QPainterPath roundedPath(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// Tests for NaN and infinity alone. Zero and negative sizes pass, so callers test width and height
// separately.
bool usable(const QRectF& r) {
  return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

void drawLeadingText(QPainter& painter, const QString& text, const QFont& font, const QColor& color, double x,
                     double centreY, double width) {
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(QRectF(x, centreY - 8, std::max(width, 0.0), 16), Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace

// Titles keep the order of clip.modifiers with disabled ones left out, and chipFrames lays chips
// out in that same order.
QStringList chipTitles(const Clip& clip) {
  QStringList titles;
  for (const Modifier& modifier : clip.modifiers) {
    if (!modifier.isEnabled) continue;
    const ModifierDescriptor* descriptor = ModifierRegistry::descriptor(modifier.kindID);
    titles.append(descriptor ? descriptor->displayName() : modifier.kindID);
  }
  return titles;
}

// In clips up to 26 high the chips sit 5 below the top, on the row of the name. In taller clips
// they are centred between m and the bottom edge. With top 0, height 60 and chips 14 high, m is 30
// + 4.8 = 34.8, half the space below is 12.6, and the row starts at 40.4.
double chipRowY(const QRectF& r, double chipHeight) {
  if (r.height() <= 26) return r.top() + 5;
  const double m = r.center().y() + std::min(0.08 * r.height(), 6.0);
  return m + std::max(r.bottom() - m, 0.0) / 2 - chipHeight / 2;
}

QList<QRectF> chipFrames(const QStringList& titles, const QRectF& r) {
  QList<QRectF> frames;
  // The negated comparisons also turn away NaN sizes, which a plain <= test would let through.
  if (titles.isEmpty() || !(r.width() > 112) || !(r.height() > 18)) return frames;
  QList<double> widths;
  for (const QString& title : titles.mid(0, 3)) {
    const double measured = std::ceil(textWidth(middleTruncated(title, 62, 8), 8));
    // The 12 is padding around the text. A measured width of 10 gives the minimum of 30, 40 gives
    // 52, and 62 gives 74, which is cut to 70.
    widths.append(std::clamp(measured + 12, 30.0, 70.0));
  }
  const QRectF area = r.adjusted(12, 0, -12, 0);
  const double y = chipRowY(r, kChipHeight);
  double x = area.left();
  // Short clips share one row between name and chips, so the chips are pushed to the right end. In
  // a clip from 0 to 200, chips of 50 and 40 plus one gap total 94, and the first starts at 188 -
  // 94 = 94. The max keeps the row from starting left of the area when the total is too wide.
  if (r.height() <= 26) {
    double total = kChipGap * (widths.size() - 1);
    for (double w : widths) total += w;
    x = std::max(area.left(), area.right() - total);
  }
  for (double w : widths) {
    // Stopping at the first chip that doesn't fit, rather than skipping it, keeps the frames a
    // prefix of the titles. drawAdjustmentClip relies on this when it pairs chips[i] with
    // titles[i].
    if (x + w > area.right()) break;
    frames.append(QRectF(x, y, w, kChipHeight));
    x += w + kChipGap;
  }
  return frames;
}

// The inset shrinks to half the width in clips narrower than 10, so the rectangle collapses to
// zero width instead of turning inside out.
QRectF labelRect(const QRectF& r, double reserve) {
  const double inset = std::min(r.width() / 2, 5.0);
  QRectF rect = r.adjusted(inset, 0, -inset, 0);
  if (reserve > 0 && rect.width() > 0) {
    // The end is held at the left edge when the reserve is larger than the label. For a clip from
    // 0 to 200 with a reserve of 94, the label ends at 195 - 94 - 8 = 93, just before
    // right-aligned chips that start at 94.
    const double end = std::max(rect.right() - reserve - 8, rect.left());
    rect.setWidth(std::max(end - rect.left(), 0.0));
  }
  return rect;
}

void drawAdjustmentClip(QPainter& painter, const Clip& clip, bool isSelected, const QRectF& r) {
  if (!usable(r) || !(r.width() > 0) || !(r.height() > 0)) return;
  const TimelineClipColors set = TimelineClipPalette::colors(TimelineClipPalette::adjustmentAccent());
  const double w = r.width();
  const double h = r.height();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(roundedPath(r, 5), set.fill);
  // The clip is intersected with the one already on the painter and stays until restore(). It also
  // cuts away the outer half of the border strokes below, so they stay inside the clip's rounded
  // outline.
  painter.setClipPath(roundedPath(r, 5), Qt::IntersectClip);
  if (w > 48 && h > 28) {
    // This is the same height as m in chipRowY. Change both together, or the chips no longer sit
    // centred below the line.
    const double y = r.center().y() + std::min(0.08 * h, 6.0);
    QPen pen(withOpacity(set.waveform, isSelected ? 0.28 : 0.18), 0.75);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(r.left() + 12, y), QPointF(r.right() - 12, y));
  }
  painter.fillRect(QRectF(r.left() + 2, r.bottom() - 1.75, std::max(w - 4, 0.0), 0.75), withOpacity(set.shade, 0.4));

  const QStringList titles = chipTitles(clip);
  const QList<QRectF> chips = chipFrames(titles, r);
  if (w > 18 && h > 14) {
    // Room is reserved only in short clips, where the chips are on the name's row. The span from
    // first to last chip includes the gaps between them. In taller clips the chips are lower down
    // and the name may use the full width.
    const double reserve = (h <= 26 && !chips.isEmpty()) ? chips.back().right() - chips.front().left() : 0;
    const QRectF label = labelRect(r, reserve);
    const double centreY = r.top() + 10;
    double textX = label.left();
    if (w > 44) {
      SymbolImage::draw(painter, QStringLiteral("slider.horizontal.3"), QRectF(label.left(), centreY - 5, 10, 10),
                        withOpacity(set.waveform, 0.82));
      // The icon takes 10 and the space after it 4.
      textX += 14;
    }
    const double available = std::max(label.right() - (label.left() + 14), 0.0);
    drawLeadingText(painter, middleTruncated(clip.name, available, 9), VornTypography::technicalEmphasis.font(),
                    set.label, textX, centreY, available);
  }
  for (qsizetype i = 0; i < chips.size(); ++i) {
    const QRectF& chip = chips[i];
    painter.fillPath(roundedPath(chip, 4), set.shade);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(set.waveform, isSelected ? 0.46 : 0.3), 0.6));
    painter.drawPath(roundedPath(chip, 4));
    painter.setFont(VornTypography::system8Medium.font());
    painter.setPen(withOpacity(set.label, 0.82));
    // The limits 62 and 8 match those chipFrames measured with, so the text drawn is the text the
    // chip was sized for.
    painter.drawText(chip, Qt::AlignCenter, middleTruncated(titles[i], 62, 8));
  }
  // The outlines come last so that they lie over the fill, text and chips. When selected, the blue
  // stroke is the widest and covers the two before it.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(withOpacity(Palette::timelineGround(), 0.46), 0.75));
  painter.drawPath(roundedPath(r, 5));
  painter.setPen(QPen(withOpacity(TimelineClipPalette::adjustmentAccent(), isSelected ? 0.74 : 0.38),
                      isSelected ? 1.1 : 0.65));
  painter.drawPath(roundedPath(r, 5));
  if (isSelected) {
    painter.setPen(QPen(withOpacity(Palette::playheadBlue(), 0.92), 1.75));
    painter.drawPath(roundedPath(r, 5));
    painter.fillRect(QRectF(r.left(), r.top() + 2, 1, std::max(h - 4, 0.0)),
                     withOpacity(Palette::selectionAccent(), 0.55));
  }
  painter.restore();
}

// A text overlay takes precedence over a caption transcript even when its string is empty. In that
// case the clip's name is shown, not the transcript.
QString displayText(const Clip& clip) {
  QString text;
  if (clip.textOverlay) {
    text = clip.textOverlay->string;
  } else if (clip.captionTranscript) {
    text = clip.captionTranscript->text();
  } else {
    return clip.name;
  }
  return text.isEmpty() ? clip.name : text;
}

void drawTextLabel(QPainter& painter, const QString& text, const QColor& iconColor, const QColor& textColor,
                   const QRectF& r) {
  if (!usable(r) || !(r.width() > 18) || !(r.height() > 10)) return;
  static const QRegularExpression whitespace(QStringLiteral("\\s+"));
  // Splitting on runs of whitespace and joining with single spaces turns multi-line text into one
  // line, so "Hello", a line break and "world" become "Hello world". Text of whitespace alone ends
  // up empty and draws nothing.
  const QString single = text.split(whitespace, Qt::SkipEmptyParts).join(QLatin1Char(' '));
  if (single.isEmpty()) return;
  const QRectF inset = r.adjusted(std::min(r.width() / 2, 5.0), 0, -std::min(r.width() / 2, 5.0), 0);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(roundedPath(r, 5), Qt::IntersectClip);
  double start = inset.left();
  if (r.width() > 44) {
    SymbolImage::draw(painter, QStringLiteral("textformat"), QRectF(inset.left(), r.center().y() - 5, 10, 10),
                      withOpacity(iconColor, 0.82));
    start += 17;
  }
  // In a clip 100 wide starting at 0, the inset runs from 5 to 95 and the icon moves the start to
  // 22, which leaves 73 for the text. The max keeps the width from going negative.
  const double available = std::max(inset.right() - start, 0.0);
  drawLeadingText(painter, middleTruncated(single, available, 9), VornTypography::technicalEmphasis.font(), textColor,
                  start, r.center().y(), available);
  painter.restore();
}

}  // namespace vorn::TimelineClipDrawing
