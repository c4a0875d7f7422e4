#pragma once

#include <QColor>
#include <QObject>
#include <QWidget>

class QVariantAnimation;

namespace vorn::VornFoundation {

// Turns a spinning arc: one linear turn every 0.9 s, forever, while spinning. The turn does not scale with the
// effects intensity: a ring that stops turning would read as stalled work.
class RingSpin : public QObject {
 public:
  explicit RingSpin(QWidget* target);
  void setSpinning(bool spinning);
  bool isSpinning() const;
  // How far the arc has turned, 0 to 1.
  double turns() const { return m_turns; }

  static constexpr int kTurnMilliseconds = 900;

 private:
  QWidget* m_target;
  QVariantAnimation* m_animation;
  double m_turns = 0.0;
};

namespace Surface {

// A small circular progress indicator: a faint full track with an arc on top. Determinate, the arc grows clockwise
// from twelve o'clock with `value`; indeterminate, a 0.28 arc turns forever while the ring is shown. An optional pip
// (a dot with a dark rim) sits at ten-thirty. Project cards, glyph buttons, the sync glyph, the work indicator and
// the language chooser show it for running work (typically 14 points with a 1.5-point line).
//
// One accessibility element labelled "Progress" whose value is "In progress" or "<n> percent" (the clamped value
// × 100, truncated).
struct ActivityRingOptions {
  double value = 0.0;  // 0 to 1; clamped, NaN counts as 0; ignored when indeterminate
  bool indeterminate = false;
  double diameter = 14.0;
  double lineWidth = 1.5;
  bool showsPip = false;
};

class ActivityRing : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)

 public:
  explicit ActivityRing(const ActivityRingOptions& options, QWidget* parent = nullptr);

  const ActivityRingOptions& options() const { return m_options; }
  void setOptions(const ActivityRingOptions& options);

  QString accessibilityValue() const;
  bool isSpinning() const { return m_spin->isSpinning(); }

  QSize sizeHint() const override;

  // The value drawn: clamped to 0…1, NaN as 0.
  static double clampedValue(double value);
  // "In progress", or the clamped value as "<n> percent".
  static QString accessibilityValueText(double value, bool indeterminate);

  // Draws a ring into the square `frame` with explicit colours (a spinner tinted like its button uses this);
  // `turns` is the spin position of an indeterminate arc.
  static void paintRing(QPainter& painter, const QRectF& frame, const ActivityRingOptions& options, double turns,
                        const QColor& track, const QColor& arc, const QColor& rim);

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  ActivityRingOptions m_options;
  RingSpin* m_spin;
};

}  // namespace Surface
}  // namespace vorn::VornFoundation
