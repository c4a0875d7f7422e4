#pragma once

#include "editor/EditorState.h"
#include "model/CanvasCard.h"
#include "model/ProjectResolution.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vorn {

// Where the movable preview pane sits in its host area and how large it may be: the pane hangs from the
// host's top-trailing corner, 12 in from the top and from the trailing inset, moves only leftwards and
// downwards from there and keeps the shape of its content (picture plus chrome). Pure values, computed in
// double precision; the pane widget runs them with its current state.
struct MovablePreviewPaneGeometry {
  static constexpr double kMargin = 12;
  static constexpr double kSmallWidth = 320;
  static constexpr double kLargestWidth = 1180;
  static constexpr double kLargeMinimumHeight = 240;
  static constexpr double kUnmeasuredHeight = 263;
  static constexpr double kImageChromeHeight = 36;
  static constexpr double kPlayerChromeHeight = 82;
  static constexpr double kAudioAspectRatio = 16.0 / 9.0;

  // The host and the pane as laid out now.
  QSizeF host;
  double trailingInset = 0;
  double bottomInset = 0;
  double paneWidth = kSmallWidth;
  double measuredHeight = 0;  // the pane's last measured height, 0 before the first measurement

  // Insets as the rules count them. Neither may push the pane out of the host: a negative inset counts as 0,
  // and the trailing inset never pushes a pane that fits in the host past its leading margin.
  double roomTrailingInset() const;
  double placementTrailingInset() const;
  double paneHeight() const { return measuredHeight > 0 ? measuredHeight : kUnmeasuredHeight; }
  double availableWidth() const;
  double availableHeight() const;

  // An offset (dx ≤ 0 leftwards, dy ≥ 0 downwards) moved into the allowed range.
  QSizeF clampedPosition(const QSizeF& offset) const;
  // The pane's rectangle in host coordinates at a displayed offset.
  QRectF paneRect(const QSizeF& offset) const;

  struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
  };
  // Width kept between the content's smallest and largest size; height follows from the aspect ratio.
  Size fittedSize(double width, double aspectRatio, double chromeHeight, double minimumHeight) const;
  // Width and height clamped each on its own.
  Size clampedFreeSize(double width, double height, double minimumHeight) const;
  // The large preset: the largest pane the host affords for the content.
  Size largePreset(double aspectRatio, double chromeHeight) const;

  // A resize drag from the bottom-leading corner: the axis that changes the width more wins, the horizontal
  // one on a tie, and the result keeps the content's shape.
  struct ResizeSession {
    QSizeF startSize;
    double minimumHeight = kLargeMinimumHeight;
    double aspectRatio = 16.0 / 9.0;
    double chromeHeight = kImageChromeHeight;
    friend bool operator==(const ResizeSession&, const ResizeSession&) = default;
  };
  // A pane smaller than the large preset's floor and sized by its own content may shrink back to where it began.
  static ResizeSession beginResize(const QSizeF& startSize, bool hasExplicitHeight, double aspectRatio,
                                   double chromeHeight);
  Size resized(const ResizeSession& session, const QSizeF& translation) const;

  // The content's width over height: 16:9 for audio and music, else the card's resolution text
  // ("1920 × 1080"), else the project's resolution.
  static double contentAspectRatio(const std::optional<CanvasCard>& card, const ProjectResolution& project);
  // The ratio a resolution text gives; none when it does not read as two numbers with a positive height.
  static std::optional<double> resolutionTextAspectRatio(const QString& text);
  // 36 for the composition and image cards, 82 for every card with a transport bar.
  static double chromeHeight(const std::optional<CanvasCard>& card);
};

}  // namespace vorn
