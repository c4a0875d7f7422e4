#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/property/PropertySupport.h"
#include "design/property/SliderKeys.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn::VornFoundation::Playback {

// A time as "MM:SS", or "HH:MM:SS" from an hour on or when `forcesHours`. Negative times read as 0; a time that is
// not a finite number reads "--:--".
QString formattedSeekTime(double seconds, bool forcesHours);

// Fields of a SeekBar, in order. Callers fill every field. Positions are fractions of the media (0 start, 1 end).
struct SeekBarOptions {
  Binding<double> progress;  // drawn clamped to 0…1 (not a finite number: 0); written while scrubbing
  double buffered = 0.0;     // drawn clamped to 0…1
  double duration = 0.0;     // seconds; 0 or less: unknown
  double keyboardStep = 0.02;
  QString accessibilityLabel;
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-playback-seek-bar-" + slug of label
  std::function<void(double)> onScrubChanged;
  std::function<void()> onScrubEnded;
};

// The horizontal scrubber of the playback controls: capsule track, buffered and progress fills, a knob at the
// playhead and, while hovered, a floating time label. It never seeks: it reports chosen fractions. The whole
// 28-point-tall rectangle takes presses, and a press scrubs at once.
//
// The time label floats 26 points above the bar's middle, outside the bar, so it is a floating tag in the bar's
// window (a bar that is its own window shows none).
//
// The keyboard reaches it by Tab (a click takes no focus) and moves it with the slider keys: the arrows by the
// keyboard step, Page Up and Page Down by five, Home and End to the ends; each key is one finished scrub. A screen
// reader reads and sets its position in seconds (in percent while the duration is unknown).
class SeekBar final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)
  Q_PROPERTY(bool accessibilityAdjustable READ accessibilityAdjustable CONSTANT)
  Q_PROPERTY(double accessibilityNumericValue READ accessibilityNumericValue NOTIFY accessibilityChanged)
  Q_PROPERTY(double accessibilityMinimum READ accessibilityMinimum CONSTANT)
  Q_PROPERTY(double accessibilityMaximum READ accessibilityMaximum NOTIFY accessibilityChanged)
  Q_PROPERTY(double accessibilityStep READ accessibilityStep NOTIFY accessibilityChanged)

 public:
  static constexpr double kTrackHeight = 6.0;
  static constexpr double kKnobSize = 14.0;
  static constexpr double kHitHeight = 28.0;

  explicit SeekBar(SeekBarOptions options, QWidget* parent = nullptr);
  ~SeekBar() override;

  const SeekBarOptions& options() const { return m_options; }
  void setOptions(SeekBarOptions options);
  // Re-reads the progress binding.
  void refresh();

  // The usable track length max(W − knob, 1), W being the width (1 when not positive).
  double usableLength() const;
  // The fraction under a horizontal position in the bar's coordinates, clamped to 0…1.
  double fractionAt(double x) const;
  // The progress as drawn: clamped to 0…1, and 0 when it is not a finite number.
  double shownProgress() const;

  bool isHovered() const { return m_hovered; }
  bool isDragging() const { return m_dragging; }
  std::optional<double> hoverFraction() const { return m_hoverFraction; }
  // Whether the time label is shown, its text, and its rectangle in the bar's coordinates (it reaches above).
  bool showsHoverLabel() const;
  QString hoverLabelText() const;
  QRectF hoverLabelRect() const;
  QWidget* hoverLabelWidget() const;

  QString accessibilityValue() const;
  bool accessibilityAdjustable() const { return true; }
  Q_INVOKABLE void accessibilityIncrement();
  Q_INVOKABLE void accessibilityDecrement();
  double accessibilityNumericValue() const;
  double accessibilityMinimum() const { return 0.0; }
  double accessibilityMaximum() const;
  double accessibilityStep() const;
  Q_INVOKABLE void setAccessibilityNumericValue(double value);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void scrubTo(double x);
  // The pointer is over the bar at x, or (nothing) has left it.
  void hover(std::optional<double> x);
  void adjust(double delta);
  // Moves to a fraction as one finished scrub.
  void moveTo(double fraction);
  SliderKeys::Range keyRange() const;
  void changed();
  void placeHoverLabel();
  const QImage& knobSprite(double scale, double blur, const QPainter& painter);

  SeekBarOptions m_options;
  bool m_hovered = false;
  bool m_dragging = false;
  bool m_pressed = false;
  std::optional<double> m_hoverFraction;
  QPointer<PropertySupport::FloatingTag> m_label;
  PropertySupport::EasedState m_hoverLook{this, false};
  PropertySupport::EasedState m_dragLook{this, false};
  QImage m_knobSprite;
  double m_knobSpriteScale = 0;
  double m_knobSpriteBlur = 0;
};

}  // namespace vorn::VornFoundation::Playback
