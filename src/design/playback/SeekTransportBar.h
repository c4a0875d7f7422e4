#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace vorn::VornFoundation {
class GlyphButton;
}

namespace vorn::VornFoundation::Playback {

class PlayPauseButton;
class SeekBar;

// Padding variants of SeekTransportBar.
enum class SeekTransportStyle { exportDialog, floatingPreview };

// A transport readout: "MM:SS" below an hour, "H:MM:SS" from an hour on (hours unpadded). Negative times read as 0;
// a time that is not a finite number reads "--:--".
QString formattedTransportTime(double seconds);

// Fields of a SeekTransportBar, in order. Callers fill every field and pass the playback state again on every
// change (setOptions); the bar holds none of its own.
struct SeekTransportBarOptions {
  SeekTransportStyle style = SeekTransportStyle::floatingPreview;
  double currentTime = 0.0;  // seconds
  double duration = 0.0;     // seconds; 0 or less: unknown
  bool isPlaying = false;
  QString accessibilityPrefix;  // every identifier of the bar starts with it
  std::function<void(double)> onSeek;
  std::function<void()> onScrubBegan;  // before every seek of a scrub, not only the first
  std::function<void()> onScrubEnded;
  std::function<void()> onPlayPause;
  std::function<void()> onSkipBack;
  std::function<void()> onSkipForward;
  // Builds the caller's extra controls, shown at the right end of the controls row; may be empty.
  std::function<QWidget*()> secondaryControls;
};

// The media transport strip: a full-width seek bar above a centred row of current time, skip back, play/pause,
// skip forward and duration, with the caller's extra controls at the row's right end. It only reports: seeks,
// scrub begin and end, play/pause and the skips are the caller's to perform.
class SeekTransportBar final : public QWidget {
  Q_OBJECT

 public:
  explicit SeekTransportBar(SeekTransportBarOptions options, QWidget* parent = nullptr);

  const SeekTransportBarOptions& options() const { return m_options; }
  // Takes the new playback state; the extra controls are built once, at construction.
  void setOptions(SeekTransportBarOptions options);

  SeekBar* seekBar() const { return m_seekBar; }
  GlyphButton* skipBackButton() const { return m_skipBack; }
  PlayPauseButton* playPauseButton() const { return m_playPause; }
  GlyphButton* skipForwardButton() const { return m_skipForward; }
  QWidget* secondaryControls() const { return m_secondary; }
  QString currentTimeText() const;
  QString durationText() const;
  // The padding of the current style: left and right, then top and bottom.
  QSizeF padding() const;
  // Where the two readouts are drawn.
  QRectF currentTimeRect() const;
  QRectF durationRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply();
  void layoutChildren();
  double rowHeight() const;
  QSize secondarySize() const;
  double readoutWidth(const QString& text) const;

  SeekTransportBarOptions m_options;
  SeekBar* m_seekBar;
  GlyphButton* m_skipBack;
  PlayPauseButton* m_playPause;
  GlyphButton* m_skipForward;
  QWidget* m_secondary = nullptr;
};

}  // namespace vorn::VornFoundation::Playback
