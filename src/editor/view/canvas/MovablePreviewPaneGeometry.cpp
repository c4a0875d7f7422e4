/*
 * Works out where a pane may stand in its host and how large it may be, as plain arithmetic on the
 * struct's fields. The room is the host minus a margin on both sides and the insets, and both
 * placement and sizing start from it. Sizes that must keep the content's shape end in fittedSize,
 * which settles the width and derives the height from it. A resize drag keeps the session from
 * beginResize and passes resized the whole translation since the start, so rounding and clamping
 * don't add up from step to step.
 */
#include "editor/view/canvas/MovablePreviewPaneGeometry.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// Other white space, such as a line break, stays in the text, so readResolutionNumber then rejects
// it.
QString stripResolutionBlanks(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (start < end && isBlank(text.at(start))) ++start;
  while (end > start && isBlank(text.at(end - 1))) --end;
  return text.mid(start, end - start);
}

std::optional<double> readResolutionNumber(const QString& text) {
  // toDouble skips every kind of surrounding white space; only spaces and tabs may surround the number.
  if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return std::nullopt;
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

double MovablePreviewPaneGeometry::roomTrailingInset() const { return std::max(trailingInset, 0.0); }

// Caps the inset so that the pane stops at the leading margin. With a host 800 wide, a pane of 320
// and an inset of 500, the room is 456, and paneRect puts the left edge at 800 - 320 - 12 - 456 =
// 12.
double MovablePreviewPaneGeometry::placementTrailingInset() const {
  const double room = std::max(host.width() - 2 * kMargin - paneWidth, 0.0);
  return std::min(roomTrailingInset(), room);
}

double MovablePreviewPaneGeometry::availableWidth() const { return host.width() - 2 * kMargin - roomTrailingInset(); }

double MovablePreviewPaneGeometry::availableHeight() const {
  return host.height() - 2 * kMargin - std::max(bottomInset, 0.0);
}

// With a host 1000 wide, no inset and a pane of 320, the offset may go to -656, which leaves the
// left edge at 12. When the pane is wider than the room the range shrinks to 0, so the pane can't
// be dragged sideways; the same holds downwards.
QSizeF MovablePreviewPaneGeometry::clampedPosition(const QSizeF& offset) const {
  const double room = availableWidth() - paneWidth;
  const double minX = room >= 0 ? -room : 0;
  const double maxY = std::max(availableHeight() - paneHeight(), 0.0);
  return {std::min(std::max(offset.width(), minX), 0.0), std::min(std::max(offset.height(), 0.0), maxY)};
}

QRectF MovablePreviewPaneGeometry::paneRect(const QSizeF& offset) const {
  return {offset.width() + host.width() - paneWidth - kMargin - placementTrailingInset(), offset.height() + kMargin,
          paneWidth, paneHeight()};
}

// For 16:9, chrome 82 and 976 by 576 of room, the widest is 16/9 * (576 - 82), about 878, so a
// request for 1000 returns about 878 by 576. The width never drops below kSmallWidth, even where
// the room is smaller. If the minimum height asks for more width than the maximum allows, the
// maximum wins.
MovablePreviewPaneGeometry::Size MovablePreviewPaneGeometry::fittedSize(double width, double aspectRatio,
                                                                        double chromeHeight,
                                                                        double minimumHeight) const {
  const double availW = availableWidth();
  const double availH = availableHeight();
  const double cap = availW >= kSmallWidth ? std::min(availW, kLargestWidth) : kSmallWidth;
  const double maxW = std::min(std::max(aspectRatio * std::max(availH - chromeHeight, 1.0), kSmallWidth), cap);
  const double minW = std::max(aspectRatio * std::max(std::max(minimumHeight, 0.0) - chromeHeight, 1.0), kSmallWidth);
  const double fitted = minW > maxW ? maxW : std::min(std::max(width, minW), maxW);
  return {fitted, chromeHeight + fitted / aspectRatio};
}

MovablePreviewPaneGeometry::Size MovablePreviewPaneGeometry::clampedFreeSize(double width, double height,
                                                                             double minimumHeight) const {
  const double availW = availableWidth();
  const double floor = std::max(minimumHeight, 0.0);
  const double largestWidth = availW >= kSmallWidth ? std::min(availW, kLargestWidth) : kSmallWidth;
  // The minimum height wins over the room, which keeps the upper bound from falling below the
  // lower one.
  const double largestHeight = std::max(availableHeight(), floor);
  return {std::min(std::max(width, kSmallWidth), largestWidth), std::min(std::max(height, floor), largestHeight)};
}

MovablePreviewPaneGeometry::Size MovablePreviewPaneGeometry::largePreset(double aspectRatio,
                                                                         double chromeHeight) const {
  const double availW = availableWidth();
  const double availH = availableHeight();
  // Starts from the width that fills the available height, or the large minimum if that is higher;
  // fittedSize then applies the limits.
  const double start =
      std::min(std::max(aspectRatio * std::max(std::max(availH, kLargeMinimumHeight) - chromeHeight, 1.0), kSmallWidth),
               std::max(availW, kSmallWidth));
  return fittedSize(start, aspectRatio, chromeHeight, kLargeMinimumHeight);
}

MovablePreviewPaneGeometry::ResizeSession MovablePreviewPaneGeometry::beginResize(const QSizeF& startSize,
                                                                                  bool hasExplicitHeight,
                                                                                  double aspectRatio,
                                                                                  double chromeHeight) {
  ResizeSession session;
  session.startSize = startSize;
  // A 16:9 image pane of 320 by 216 without an explicit height gets 216 as its minimum. With an
  // explicit height it gets 240.
  session.minimumHeight =
      startSize.height() < kLargeMinimumHeight && !hasExplicitHeight ? startSize.height() : kLargeMinimumHeight;
  session.aspectRatio = aspectRatio;
  session.chromeHeight = chromeHeight;
  return session;
}

MovablePreviewPaneGeometry::Size MovablePreviewPaneGeometry::resized(const ResizeSession& session,
                                                                     const QSizeF& translation) const {
  const double startWidth = session.startSize.width();
  // The trailing edge is fixed, so a drag to the left widens.
  const double byWidth = startWidth - translation.width();
  // The height change is turned into a width so that both axes can be compared. From 320 by 216 at
  // 16:9 with chrome 36, a translation of (-80, 10) gives 400 by width and about 338 by height, so
  // 400 is taken.
  const double byHeight =
      session.aspectRatio * std::max(session.startSize.height() + translation.height() - session.chromeHeight, 1.0);
  const double candidate = std::abs(byWidth - startWidth) < std::abs(byHeight - startWidth) ? byHeight : byWidth;
  return fittedSize(candidate, session.aspectRatio, session.chromeHeight, session.minimumHeight);
}

double MovablePreviewPaneGeometry::contentAspectRatio(const std::optional<CanvasCard>& card,
                                                      const ProjectResolution& project) {
  if (card && (card->kind == CardKind::audio || card->kind == CardKind::music)) return kAudioAspectRatio;
  if (card && card->metadata.resolution) {
    // Text that can't be read falls through to the project's resolution.
    if (const auto ratio = resolutionTextAspectRatio(*card->metadata.resolution)) return *ratio;
  }
  if (project.width <= 0 || project.height <= 0) return 16.0 / 9.0;
  return double(project.width) / double(project.height);
}

std::optional<double> MovablePreviewPaneGeometry::resolutionTextAspectRatio(const QString& text) {
  // The separator includes its spaces, so "1920×1080" stays in one part and gives none, while
  // extra blanks around the numbers are stripped below.
  const QStringList parts = text.split(QStringLiteral(" \u00D7 "));
  if (parts.size() != 2) return std::nullopt;
  const auto width = readResolutionNumber(stripResolutionBlanks(parts.at(0)));
  const auto height = readResolutionNumber(stripResolutionBlanks(parts.at(1)));
  if (!width || !height || *height <= 0) return std::nullopt;
  return *width / *height;
}

double MovablePreviewPaneGeometry::chromeHeight(const std::optional<CanvasCard>& card) {
  if (!card || card->kind == CardKind::image) return kImageChromeHeight;
  return kPlayerChromeHeight;
}

}  // namespace vorn
