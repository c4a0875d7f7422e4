#pragma once

#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace vorn::VornFoundation::Surface {

// Fields of a MeterBar, in order. Callers fill every field.
struct MeterBarOptions {
  double value = 0.0;  // fraction done; clamped to 0…1 when drawn, not-a-number as 0
  bool indeterminate = false;
  double height = 4.0;
};

// The thin horizontal progress bar: a capsule track, filled from the leading edge for a known fraction, or crossed
// again and again by a segment 0.35 of the track wide (one sweep every 1.1 s, eased in and out, not scaled by the
// effects intensity) while the amount done is unknown. It takes the offered width and its own height.
//
// One accessibility element labelled "Progress" with the value "In progress" or "<n> percent".
class MeterBar : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)

 public:
  explicit MeterBar(const MeterBarOptions& options, QWidget* parent = nullptr);

  const MeterBarOptions& options() const { return m_options; }
  void setOptions(const MeterBarOptions& options);

  QString accessibilityValue() const;
  // The sweep's position: 0 just before the leading end, 1 just past the trailing end.
  double phase() const { return m_phase; }
  bool isSweeping() const;
  const QVariantAnimation* sweepAnimation() const { return m_sweep; }

  // The track's width for laying out the fill and the sweep: the widget's width, or 1 when that is not positive.
  double trackWidth() const;
  // The fill (determinate) or the segment (indeterminate) as drawn now, before clipping to the track.
  QRectF barRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr int kSweepMilliseconds = 1100;
  static constexpr double kSegmentFraction = 0.35;

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void restartAnimation();

  MeterBarOptions m_options;
  double m_phase = 0.0;
  QVariantAnimation* m_sweep;
  QVariantAnimation* m_settle;
};

}  // namespace vorn::VornFoundation::Surface
