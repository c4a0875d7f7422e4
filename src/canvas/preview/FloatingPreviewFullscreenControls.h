#pragma once

#include "design/property/SliderKeys.h"
#include "model/CanvasCard.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace vorn {

class FloatingPreviewCardSession;
class FloatingPreviewIconButton;
class PlayerController;
class TimelineState;

// What the full-screen seek bar and transport row drive: the card session for a card, else the
// timeline (through its editing state) and the timeline's player for mute.
struct FloatingPreviewFullscreenTarget {
  std::optional<CanvasCard> card;
  QPointer<FloatingPreviewCardSession> session;
  QPointer<TimelineState> timelineState;
  QPointer<PlayerController> playerController;

  bool isCardMode() const { return card.has_value(); }
  double currentTime() const;
  double duration() const;
  // currentTime / duration within [0, 1]; 0 without a duration.
  double progress() const;
  bool isPlaying() const;
};

// The full-screen preview's seek bar: a 6-point track with the played part and a round knob (larger
// while the pointer is over the stage). Every drag movement seeks; releasing ends the scrub. For
// assistive technologies it is a slider over the media's seconds whose value also reads as the current time.
//
// The keyboard reaches it by Tab and moves it with the slider keys (the arrows by a fiftieth, Page Up and Page Down
// by a tenth, Home and End to the ends), each key one whole scrub.
class FloatingPreviewFullscreenSeekBar : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)
  Q_PROPERTY(bool accessibilityAdjustable READ accessibilityAdjustable CONSTANT)
  Q_PROPERTY(double accessibilityNumericValue READ accessibilityNumericValue)
  Q_PROPERTY(double accessibilityMinimum READ accessibilityMinimum)
  Q_PROPERTY(double accessibilityMaximum READ accessibilityMaximum)
  Q_PROPERTY(double accessibilityStep READ accessibilityStep)

 public:
  // A key step, as a fraction of the media.
  static constexpr double kKeyStep = 0.02;

  static constexpr double kTrackInset = 7;

  FloatingPreviewFullscreenSeekBar(FloatingPreviewFullscreenTarget target, QWidget* parent = nullptr);

  void setHovered(bool hovered);
  bool isHovered() const { return m_hovered; }
  double knobDiameter() const { return m_hovered ? 14 : 10; }
  double trackWidth() const;
  // The knob's centre along the bar.
  double knobCentre() const;
  // One movement of a drag at `x`, and its end.
  void scrubTo(double x);
  void endScrub();
  // An assistive adjustment: one whole scrub to the fraction at once.
  void adjust(double fraction);
  QString accessibilityValue() const;
  bool accessibilityAdjustable() const { return true; }
  double accessibilityNumericValue() const;
  double accessibilityMinimum() const { return 0.0; }
  double accessibilityMaximum() const;
  double accessibilityStep() const { return kKeyStep * accessibilityMaximum(); }
  Q_INVOKABLE void accessibilityIncrement();
  Q_INVOKABLE void accessibilityDecrement();
  Q_INVOKABLE void setAccessibilityNumericValue(double seconds);

  QSize sizeHint() const override { return {400, 28}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void seekToFraction(double fraction);
  VornFoundation::SliderKeys::Range keyRange() const { return {0.0, 1.0, kKeyStep}; }

  FloatingPreviewFullscreenTarget m_target;
  bool m_hovered = false;
  bool m_dragging = false;
};

// The round play/pause face of the transport row: an accent disc with the play or pause symbol.
class FloatingPreviewFullscreenPlayButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit FloatingPreviewFullscreenPlayButton(QWidget* parent = nullptr);
  void setPlaying(bool playing);
  bool isPlaying() const { return m_playing; }
  QString symbol() const;
  QSize sizeHint() const override { return {46, 46}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_playing = false;
};

// The row under the seek bar: current time, frame steps, 5-second skips and play/pause in the middle,
// loop, mute and the duration at the end.
class FloatingPreviewFullscreenTransportControls : public QWidget {
  Q_OBJECT

 public:
  FloatingPreviewFullscreenTransportControls(FloatingPreviewFullscreenTarget target, QWidget* parent = nullptr);

  FloatingPreviewIconButton* button(const QString& objectName) const;
  FloatingPreviewFullscreenPlayButton* playButton() const { return m_play; }
  QString currentTimeText() const;
  QString durationText() const;
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FloatingPreviewIconButton* addButton(const QString& symbol, const QString& name, const QString& help);

  FloatingPreviewFullscreenTarget m_target;
  QLabel* m_current = nullptr;
  QLabel* m_duration = nullptr;
  FloatingPreviewFullscreenPlayButton* m_play = nullptr;
  FloatingPreviewIconButton* m_loop = nullptr;
  FloatingPreviewIconButton* m_mute = nullptr;
};

// The round button in the overlay's top-right corner that leaves full screen.
class FloatingPreviewFullscreenCloseButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit FloatingPreviewFullscreenCloseButton(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {34, 34}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vorn
